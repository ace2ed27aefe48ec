// Shared by the main and manage window tests: the events the windows report, and a plain
// window standing in for the float window.
#pragma once
#include <windows.h>

#include <json/json.h>

#include <string>
#include <vector>

#include "base/strings.h"
#include "shell/usage_event.h"
#include "ui/ui_events.h"

// Collects the windows' events as "<name> <compact params>" while it exists.
class EventLog {
  public:
    EventLog() {
        ui_events::SetObserver([this](const UsageEvent& e) {
            Json::StreamWriterBuilder b;
            b["indentation"] = "";
            b["emitUTF8"] = true;
            lines.push_back(str::WideToUtf8(e.name()) + " " + Json::writeString(b, e.params()));
        });
    }
    ~EventLog() { ui_events::SetObserver(nullptr); }
    std::vector<std::string> lines;
};

// A visible top-level window at `rect`, in place of the float window.
class StandInWindow {
  public:
    explicit StandInWindow(RECT r) {
        hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"float stand-in", WS_POPUP | WS_VISIBLE, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                               nullptr);
    }
    ~StandInWindow() { DestroyWindow(hwnd); }
    HWND hwnd;
};
