// A usage event: a named set of key/value pairs reported to the statistics server.
// Create, set, send; send hands the event to a thread of its own and returns at once.
#pragma once
#include <string>

class UsageEvent {
  public:
    static UsageEvent* Create(const std::wstring& name);
    void set(const std::wstring& key, const std::wstring& value);
    void set(const std::wstring& key, int value);
    // Takes ownership: the caller must not touch the event afterwards.
    static void send(UsageEvent* event);

  private:
    explicit UsageEvent(std::wstring name) : name_(std::move(name)) {}
    std::wstring name_;
};
