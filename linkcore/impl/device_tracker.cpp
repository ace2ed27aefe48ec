#include "linkcore/impl/device_tracker.h"

#include "linkcore/impl/adb_connection.h"

namespace zum {
namespace linkcore {

static constexpr DWORD kFirstRetryMs = 250;
static constexpr DWORD kLastRetryMs = 4000;
static constexpr DWORD kStopWaitMs = 60000;

std::vector<DeviceChange> DiffDeviceLists(const std::vector<DeviceEntry>& before, const std::vector<DeviceEntry>& after) {
    auto find = [](const std::vector<DeviceEntry>& list, const std::string& serial) -> const DeviceEntry* {
        for (const DeviceEntry& d : list) {
            if (d.serial == serial) return &d;
        }
        return nullptr;
    };
    std::vector<DeviceChange> changes;
    for (const DeviceEntry& now : after) {
        const DeviceEntry* was = find(before, now.serial);
        if (!was || was->state != now.state) changes.push_back({now, true});
    }
    for (const DeviceEntry& was : before) {
        if (!find(after, was.serial)) changes.push_back({was, false});
    }
    return changes;
}

DeviceTracker::~DeviceTracker() { Stop(); }

bool DeviceTracker::Start(Listener listener) {
    std::lock_guard<std::mutex> hold(lock_);
    if (thread_.Handle()) return false;
    listener_ = std::move(listener);
    stopping_ = false;
    stop_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!thread_.Start([this] {
            Run();
            return (DWORD)0;
        })) {
        CloseHandle(stop_event_);
        stop_event_ = nullptr;
        return false;
    }
    return true;
}

void DeviceTracker::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!thread_.Handle()) return;
        stopping_ = true;
        SetEvent(stop_event_);
        if (connection_) connection_->Cancel();
        if (thread_.IsCurrent()) return;  // the thread ends after this call
    }
    // A listener call in progress finishes first; stopping_ keeps any later one from starting.
    thread_.Wait(kStopWaitMs);
    std::lock_guard<std::mutex> hold(lock_);
    thread_.Release();
    CloseHandle(stop_event_);
    stop_event_ = nullptr;
    listed_.clear();
}

std::string DeviceTracker::KnownState(const std::string& serial) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const DeviceEntry& d : listed_) {
        if (d.serial == serial) return d.state;
    }
    return {};
}

void DeviceTracker::Run() {
    DWORD retry = kFirstRetryMs;
    HANDLE stop = stop_event_;
    while (!stopping_) {
        if (TrackOnce()) retry = kFirstRetryMs;  // it was connected: start the back-off afresh
        Report({});  // the server is gone: so is every phone it listed
        if (stopping_ || WaitForSingleObject(stop, retry) == WAIT_OBJECT_0) break;
        retry = retry * 2 > kLastRetryMs ? kLastRetryMs : retry * 2;
    }
}

bool DeviceTracker::TrackOnce() {
    auto c = std::make_shared<AdbConnection>();
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (stopping_) return false;
        connection_ = c;
    }
    // Updates come only on changes: a quiet server is no stall.
    c->SetTimeout(INT_MAX);
    bool tracked = c->Connect() && c->Request("host:track-devices-l");
    std::string update;
    while (tracked && !stopping_ && c->ReadHexString(&update)) Report(ParseDeviceList(update));
    std::lock_guard<std::mutex> hold(lock_);
    connection_.reset();
    return tracked;
}

void DeviceTracker::Report(const std::vector<DeviceEntry>& now) {
    std::vector<DeviceChange> changes;
    {
        std::lock_guard<std::mutex> hold(lock_);
        changes = DiffDeviceLists(listed_, now);
        listed_ = now;
    }
    for (const DeviceChange& change : changes) {
        if (stopping_) return;
        listener_(change);
    }
}

}  // namespace linkcore
}  // namespace zum
