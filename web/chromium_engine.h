// The page engine of this process: one bridge and one Chromium shared by every Chromium page
// control, started on the first navigation and again on the next one after it was lost. The
// bridge's events are queued per page and the page's window is woken to take them on its own
// thread. With an idle stop set (SetIdleStop), the engine ends when no page has been visible for
// that long, and pages wait until they show before they start it (each page then asks for its
// last address again).
#pragma once
#include <windows.h>

#include <json/json.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "web/chromium_link.h"

// Posted to a page's window when events wait for it in TakeEvents().
constexpr UINT WM_CHROMIUM_EVENTS = WM_APP + 0x3c1;
// Posted to a page's window when its decoder has a finished picture (FrameDecoder::Take).
constexpr UINT WM_CHROMIUM_FRAME = WM_APP + 0x3c2;
// Posted to a page's window by itself when it shows while its engine is stopped: it starts the
// engine and opens its last address.
constexpr UINT WM_CHROMIUM_RESTORE = WM_APP + 0x3c3;

class ChromiumEngine : public ChromiumLink::Listener {
  public:
    static ChromiumEngine& Get();

    // The address whose "pcid" cookie (WinINet's) goes to Chromium whenever the engine starts,
    // asked at each start; none is sent until the engine's user sets it.
    void SetCookieAddress(std::function<std::wstring()> address);

    // From now on the engine stops when none of the pages' windows has been visible for `seconds`
    // (0: never), and hidden pages wait until they show before they start it; never while a
    // DevTools port is asked for (MINIZUM_DEVTOOLS_PORT), where tests drive hidden pages. Pages
    // hear of the stop as a "lost" event with "idle": true.
    void SetIdleStop(int seconds);
    // Whether hidden pages wait until they show (an idle stop is set).
    bool WaitsForShow();

    // A new page whose events wake `window`; its id for Send().
    int AddPage(HWND window);
    void RemovePage(int page);
    std::deque<Json::Value> TakeEvents(int page);

    // The serial of the running engine's link, starting the engine when none runs; 0 when it
    // cannot be started (logged). A page opened on one link is gone when that link is.
    int Ensure();
    // Whether the link `serial` still runs.
    bool Running(int serial);
    // The Linux process id of the running engine's bridge; 0 when none has greeted.
    int BridgePid();
    // Sends `message` for `page` over link `serial`, if that link still runs.
    void Send(int serial, int page, Json::Value message);

    void OnLinkMessage(int serial, const Json::Value& message) override;
    void OnLinkClosed(int serial, const std::string& why) override;

  private:
    ChromiumEngine() = default;
    BridgeCommand Command() const;
    void SendCookies(ChromiumLink& link) const;
    void Deliver(int page, Json::Value event);
    void WatchIdle();
    bool AnyPageVisible();

    struct Page {
        HWND window;
        std::deque<Json::Value> events;
    };
    std::mutex lock_;
    std::function<std::wstring()> cookieAddress_;  // under lock_
    std::shared_ptr<ChromiumLink> link_;
    int nextSerial_ = 1;
    int nextPage_ = 1;
    std::map<int, Page> pages_;
    DWORD idleMs_ = 0;           // 0: never stops for idleness
    HANDLE watchWake_ = nullptr;  // wakes the idle watcher when an engine starts
    DWORD lastVisibleTick_ = 0;  // when a page was last seen visible (or the engine started)
    int idleStopped_ = 0;        // the serial of the link stopped for idleness, until it has closed
    bool resume_ = false;        // the next start follows an idle stop: the bridge gives back the session
};
