// A usage event: a named set of key/value pairs reported to the statistics server.
// Create, set, send; send hands the event to a thread of its own and returns at once.
#pragma once
#include <json/value.h>
#include <windows.h>

#include <string>

class UsageEvent {
  public:
    static UsageEvent* Create(const std::wstring& name);
    // params[key] = value; a second set of the same key replaces the value.
    void set(const std::wstring& key, const std::wstring& value);
    void set(const std::wstring& key, int value);
    // Takes ownership: the caller must not touch the event afterwards. An event without any
    // pair is dropped unsent.
    static void send(UsageEvent* event);

    // Waits up to `timeoutMs` for uploads still under way; true when none is left. The process
    // calls it before it ends, so that its last events ("exit", "crash") are not cut off.
    static bool WaitForUploads(DWORD timeoutMs);

    // The upload address: the "StatServer" setting + "/pulse/data/sink?profile=minizum".
    static std::wstring SinkUrl();
    // The body this event uploads at `seconds` since 1970, with the header fields read now.
    std::string Body(long long seconds) const;

    const std::wstring& name() const { return name_; }
    const Json::Value& params() const { return params_; }

  private:
    explicit UsageEvent(std::wstring name) : name_(std::move(name)), params_(Json::objectValue) {}
    std::wstring name_;
    Json::Value params_;
};

// How long a process that is about to end waits for its last events.
constexpr DWORD kLastEventsWaitMs = 3000;

// The header fields every body starts with.
struct UsageHeader {
    std::string pcid, version, source, lastSource;  // UTF-8
};
UsageHeader ReadUsageHeader();

// The upload body, two lines:
//   pcid=<id>,version=<v>,source=<s>,lastsource=<l>
//   <name>\t{   "action" : "start"}\t<seconds>000
// The record's JSON is jsoncpp's styled output with every line break removed.
std::string UsageBody(const UsageHeader& header, const std::string& name, const Json::Value& params,
                      long long seconds);
