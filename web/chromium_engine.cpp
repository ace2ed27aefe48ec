/*
 * Runs the process's single page engine. Ensure starts a ChromiumLink under a new serial, with a
 * bridge command built from the environment and the program's folders, and gives it the pcid
 * cookie. Send passes page messages only to the link with the matching serial. Link messages that
 * name a page are queued by Deliver, which wakes the page's window only when its queue was empty,
 * so the window takes everything at once with TakeEvents. An optional watcher thread closes the
 * link once no page window has been visible for idleMs_, and OnLinkClosed sends every page a
 * "lost" event; all shared state sits under lock_, which is released before a link sends or
 * closes.
 */
#include "web/chromium_engine.h"

#include <wininet.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/folders.h"
#include "base/log.h"
#include "base/strings.h"
#include "base/threads.h"
#include "web/wine_paths.h"

namespace {

// Gives an empty string when the variable is unset, empty or longer than the 1024-character
// buffer, since GetEnvironmentVariableW then returns the size it needs, which is not below
// ARRAYSIZE(buf).
std::wstring EnvironmentText(const wchar_t* name) {
    wchar_t buf[1024] = {};
    DWORD n = GetEnvironmentVariableW(name, buf, ARRAYSIZE(buf));
    return n && n < ARRAYSIZE(buf) ? std::wstring(buf, n) : std::wstring();
}

// The folder of a file path, with its last backslash.
std::wstring FolderOf(const std::wstring& path) {
    // Either slash counts, so "C:\logs\a.log" gives "C:\logs\" and a bare "a.log" gives an empty
    // string.
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool IsFrame(const Json::Value& event) { return event["ev"].asString() == "frame"; }

}  // namespace

ChromiumEngine& ChromiumEngine::Get() {
    // Never destroyed: link threads may still report while the process ends.
    static ChromiumEngine* engine = new ChromiumEngine();
    return *engine;
}

// Page ids start at 1 and only grow, so an id kept after RemovePage finds no entry, and Deliver
// and TakeEvents ignore it.
int ChromiumEngine::AddPage(HWND window) {
    std::lock_guard<std::mutex> hold(lock_);
    int id = nextPage_++;
    pages_[id] = Page{window, {}};
    return id;
}

void ChromiumEngine::RemovePage(int page) {
    std::lock_guard<std::mutex> hold(lock_);
    pages_.erase(page);
}

// Hands over the whole queue and leaves it empty, so the next Deliver for this page posts a fresh
// wake message; an unknown page gets an empty deque.
std::deque<Json::Value> ChromiumEngine::TakeEvents(int page) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = pages_.find(page);
    if (it == pages_.end()) return {};
    return std::exchange(it->second.events, {});
}

// Node comes from MINIZUM_NODE or a fixed path; the script, state folder and log file are turned
// into Unix paths, and the folders are created first. An unset or non-numeric port makes _wtoi
// return 0.
BridgeCommand ChromiumEngine::Command() const {
    BridgeCommand c;
    c.node = EnvironmentText(L"MINIZUM_NODE");
    if (c.node.empty()) c.node = L"Z:\\usr\\bin\\node";
    c.script = wine_paths::UnixPath(folders::ProgramFolder() + L"chromium_bridge\\bridge.js");
    std::wstring state = folders::DataFolder() + L"chromium\\";
    folders::MakeFolders(state);
    c.stateDir = wine_paths::UnixPath(state);
    std::wstring logFolder = FolderOf(zlog::FilePath());
    folders::MakeFolders(logFolder);
    c.logFile = wine_paths::UnixPath(logFolder + L"chromium_bridge.log");
    c.devtoolsPort = _wtoi(EnvironmentText(L"MINIZUM_DEVTOOLS_PORT").c_str());
    return c;
}

void ChromiumEngine::SetCookieAddress(std::function<std::wstring()> address) {
    std::lock_guard<std::mutex> hold(lock_);
    cookieAddress_ = std::move(address);
}

// The "pcid" cookie start-up gave WinINet for the API address goes to Chromium as well, so the
// pages send it there too. Under lock_.
void ChromiumEngine::SendCookies(ChromiumLink& link) const {
    // The callback runs while lock_ is held (Ensure), so it must not call engine methods that take
    // lock_, which is not recursive.
    std::wstring api = cookieAddress_ ? cookieAddress_() : std::wstring();
    if (api.empty()) return;
    wchar_t buf[2048] = {};
    DWORD size = ARRAYSIZE(buf);
    if (!InternetGetCookieW(api.c_str(), L"pcid", buf, &size)) {
        zlog::Info("page engine: no pcid cookie to give Chromium: " + zlog::ErrorText(GetLastError()));
        return;
    }
    // "pcid=5f3c…" (possibly among others: "a=1; pcid=5f3c…")
    for (const std::wstring& pair : str::Split(buf, L';')) {
        std::wstring item = str::Trim(pair);
        if (!str::StartsWith(item, L"pcid=")) continue;
        Json::Value m;
        m["op"] = "cookie";
        m["url"] = str::WideToUtf8(api);
        m["name"] = "pcid";
        // substr(5) drops the "pcid=" prefix, leaving only the value.
        m["value"] = str::WideToUtf8(item.substr(5));
        link.Send(m);
    }
}

// A running link's serial is returned without starting anything. Otherwise the serial is used up
// even if the start fails, so each attempt gets a new number.
int ChromiumEngine::Ensure() {
    std::lock_guard<std::mutex> hold(lock_);
    if (link_ && !link_->Closed()) return link_->Serial();
    int serial = nextSerial_++;
    BridgeCommand command = Command();
    command.resume = resume_;
    link_ = ChromiumLink::Start(command, serial, this);
    // On failure resume_ stays set, so a later attempt after an idle stop still asks for the
    // session back.
    if (!link_) return 0;
    resume_ = false;
    SendCookies(*link_);
    lastVisibleTick_ = GetTickCount();  // a page that starts the engine gets the whole delay to show
    // The watcher sleeps without a timeout while no engine runs; this wakes it to start counting
    // for the new one.
    if (watchWake_) SetEvent(watchWake_);
    return serial;
}

void ChromiumEngine::SetIdleStop(int seconds) {
    // Zero or less keeps the current setting. The cap of 24 hours keeps the product at 86,400,000
    // ms, well inside a DWORD.
    if (seconds <= 0) return;
    if (_wtoi(EnvironmentText(L"MINIZUM_DEVTOOLS_PORT").c_str()) > 0) {
        zlog::Info("page engine: no idle stop while a DevTools port is asked for (MINIZUM_DEVTOOLS_PORT)");
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    idleMs_ = (DWORD)std::min(seconds, 24 * 3600) * 1000;
    // Only the first call starts a watcher; later calls only change idleMs_, which the watcher
    // reads on each round.
    if (watchWake_) return;
    watchWake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    WorkerThread watcher;  // lives as long as the process, like the engine
    if (!watchWake_ || !watcher.Start([this]() -> DWORD {
            WatchIdle();
            return 0;
        })) {
        zlog::Error("page engine: no idle stop: no thread or event for the watcher: " + zlog::ErrorText(GetLastError()));
        idleMs_ = 0;
        return;
    }
    watcher.Release();
}

bool ChromiumEngine::WaitsForShow() {
    std::lock_guard<std::mutex> hold(lock_);
    return idleMs_ > 0;
}

// Whether the window of any page is visible (it and all its parents), as a person could see it.
bool ChromiumEngine::AnyPageVisible() {
    // Windows are copied under lock_ and IsWindowVisible is called after it is released.
    std::vector<HWND> windows;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const auto& p : pages_) windows.push_back(p.second.window);
    }
    return std::any_of(windows.begin(), windows.end(), [](HWND w) { return IsWindowVisible(w) != FALSE; });
}

// The idle watcher's thread: while an engine runs it looks at the pages' windows a few times per
// delay (at most every 10 s); without an engine it sleeps until one starts.
void ChromiumEngine::WatchIdle() {
    for (;;) {
        DWORD wait;
        {
            std::lock_guard<std::mutex> hold(lock_);
            bool running = link_ && !link_->Closed();
            // A 60 s stop gives 15 s, clamped to 10 s; a 400 ms stop gives 100 ms, raised to 200
            // ms.
            wait = running ? std::clamp<DWORD>(idleMs_ / 4, 200, 10000) : INFINITE;
        }
        // The event resets itself, so one SetEvent from Ensure ends one wait.
        WaitForSingleObject(watchWake_, wait);
        bool visible = AnyPageVisible();
        std::shared_ptr<ChromiumLink> stop;
        DWORD idleMs;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // The link may have closed or been replaced while the watcher waited without the lock,
            // so it is checked again.
            if (!link_ || link_->Closed()) continue;
            DWORD now = GetTickCount();
            if (visible) {
                lastVisibleTick_ = now;
                continue;
            }
            // Unsigned subtraction keeps the elapsed time right across GetTickCount's wrap after
            // about 49.7 days.
            if (now - lastVisibleTick_ < idleMs_) continue;
            stop = link_;
            // OnLinkClosed compares this serial to tell the idle stop from a lost engine.
            idleStopped_ = link_->Serial();
            idleMs = idleMs_;
        }
        zlog::Info(str::FormatA("page engine: stopping: no page was shown for %lu s", (unsigned long)(idleMs / 1000)));
        stop->Close();  // the bridge ends Chromium and itself when the link closes
    }
}

bool ChromiumEngine::Running(int serial) {
    std::lock_guard<std::mutex> hold(lock_);
    // Serial 0, which a failed Ensure returns and a page holds while not open, never matches.
    return serial && link_ && link_->Serial() == serial && !link_->Closed();
}

int ChromiumEngine::BridgePid() {
    std::lock_guard<std::mutex> hold(lock_);
    return link_ && !link_->Closed() ? link_->BridgePid() : 0;
}

void ChromiumEngine::Send(int serial, int page, Json::Value message) {
    std::shared_ptr<ChromiumLink> link;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A message for any link other than the current one is dropped.
        if (!link_ || link_->Serial() != serial) return;
        link = link_;
    }
    message["page"] = page;
    link->Send(message);  // outside the lock: the link's reader needs it meanwhile
}

void ChromiumEngine::Deliver(int page, Json::Value event) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = pages_.find(page);
    if (it == pages_.end()) return;
    auto& events = it->second.events;
    // Only the newest picture matters: a busy window skips the ones it had no time for.
    if (IsFrame(event)) {
        for (auto e = events.begin(); e != events.end();) e = IsFrame(*e) ? events.erase(e) : e + 1;
    }
    // Only an event into an empty queue posts WM_CHROMIUM_EVENTS; later ones wait for that post.
    // Frame, load, frame gives one post and the queue load, frame.
    bool wake = events.empty();
    events.push_back(std::move(event));
    if (wake) PostMessageW(it->second.window, WM_CHROMIUM_EVENTS, 0, 0);
}

void ChromiumEngine::OnLinkMessage(int serial, const Json::Value& message) {
    std::string ev = message["ev"].asString();
    // Page events carry the serial of the link they came from; other messages are only logged.
    if (message.isMember("page")) {
        Json::Value event = message;
        event["serial"] = serial;
        Deliver(message["page"].asInt(), std::move(event));
    } else if (ev == "ready") {
        zlog::Info(str::FormatA("page engine ready: Chromium %d, DevTools on 127.0.0.1:%d", message["chromium"].asInt(),
                                message["devtoolsPort"].asInt()));
    } else if (ev == "failed") {
        zlog::Error("page engine failed: " + message["why"].asString());
    }
}

void ChromiumEngine::OnLinkClosed(int serial, const std::string& why) {
    std::vector<int> ids;
    bool idle = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Only the current link is cleared; a closing older link leaves a newer one in place.
        if (link_ && link_->Serial() == serial) link_.reset();
        for (auto& p : pages_) ids.push_back(p.first);
        if (serial == idleStopped_) {
            idle = true;
            idleStopped_ = 0;
            // The next Ensure asks the bridge for the previous session.
            resume_ = true;
        }
    }
    if (idle)
        zlog::Info("page engine stopped; a page that shows starts it again at its last address");
    else
        zlog::Error("page engine lost: " + why + "; pages stay empty until their next navigation");
    // Every page, whatever link it is open on, gets a "lost" event with this serial and the idle
    // flag.
    for (int id : ids) {
        Json::Value lost;
        lost["ev"] = "lost";
        lost["serial"] = serial;
        lost["idle"] = idle;
        Deliver(id, std::move(lost));
    }
}
