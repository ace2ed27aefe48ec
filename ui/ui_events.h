// The windows' usage events go out through here, so that one observer (a test) can see each
// event just before it is sent.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

class UsageEvent;

namespace ui_events {

// A value is a text or, when `isNumber`, an integer.
struct Pair {
    const wchar_t* key;
    std::wstring text;
    int number = 0;
    bool isNumber = false;
    Pair(const wchar_t* k, std::wstring v) : key(k), text(std::move(v)) {}
    Pair(const wchar_t* k, const wchar_t* v) : key(k), text(v) {}
    Pair(const wchar_t* k, int n) : key(k), number(n), isNumber(true) {}
};

// Builds the event and sends it (the upload runs on a thread of its own).
void Report(const wchar_t* name, std::initializer_list<Pair> pairs);

// Sees every event of the windows before it is sent, on the sending thread; null stops it.
using Observer = std::function<void(const UsageEvent&)>;
void SetObserver(Observer observer);

}  // namespace ui_events
