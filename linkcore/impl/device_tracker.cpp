/*
 * Runs a thread that holds one adb connection following the server's device list. Each update is
 * compared with the last list, passed to a ReconnectPolicy, and turned into one listener call per
 * change. When that connection ends, the thread reports an empty list and tries again after a
 * back-off. Between updates it rereads the list while a phone is in its handshake, and it carries
 * out the policy's due actions on the same thread. listed_, policy_ and the two cancellable
 * connections are shared with other threads under lock_.
 */
#include "linkcore/impl/device_tracker.h"

#include "base/log.h"
#include "linkcore/impl/adb_connection.h"
#include "linkcore/impl/device_ops.h"

namespace zum {
namespace linkcore {

// Back-off between server connections: 250, 500, 1000, 2000, then 4000 ms for every later try.
static constexpr DWORD kFirstRetryMs = 250;
static constexpr DWORD kLastRetryMs = 4000;
static constexpr DWORD kStopWaitMs = 60000;
// While a phone is offline the tracker looks at the clock this often between updates.
static constexpr int kPolicyTickMs = 1000;

// Atomic so that SetPacingClock may run while the tracker thread reads the clock.
static std::atomic<PacingClock> g_clock{nullptr};

void SetPacingClock(PacingClock clock) { g_clock = clock; }

static uint64_t Now() {
    // The pointer is read once, so a clock set to null between the test and the call is never
    // called.
    PacingClock clock = g_clock;
    return clock ? clock() : GetTickCount64();
}

// Searches linearly for each entry; with duplicate serials the first match counts. Example: before
// {A offline}, after {A device, B device} gives A listed, then B listed; an empty after gives A
// not listed.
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
        // Only the state is compared: an entry whose other fields change while its state stays the
        // same is not reported.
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
    // Manual reset: once Stop sets it, every later wait in Run returns at once.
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
        // Cancelling both connections unblocks the tracker thread's read or its bring-online
        // request, so it sees stopping_ without waiting out a timeout.
        if (connection_) connection_->Cancel();
        if (action_) action_->Cancel();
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

bool DeviceTracker::ListedState(const std::string& serial, std::string* state) {
    std::vector<DeviceEntry> list;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (thread_.Handle()) list = listed_;
    }
    // An empty tracker list, as when no phone is connected, also falls back to asking the server.
    if (list.empty() && !ListDevices(&list)) return false;
    for (const DeviceEntry& d : list) {
        if (d.serial == serial) {
            *state = d.state;
            return true;
        }
    }
    return false;
}

void DeviceTracker::BringOnLineIfDue(const std::string& serial) {
    std::vector<DeviceEntry> list;
    bool tracking;
    {
        std::lock_guard<std::mutex> hold(lock_);
        tracking = thread_.Handle() != nullptr;
    }
    // Not tracking: the server's list now stands in for the tracker's updates.
    if (!tracking && !ListDevices(&list)) return;
    LinkAction action;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!tracking) policy_.Observe(list, Now());
        // Due records the action as taken, so a repeated call within kActionSpacingMs returns
        // None.
        action = policy_.Due(serial, Now());
    }
    if (action == LinkAction::None) return;
    // This connection is not stored in action_, so Stop does not cancel it.
    AdbConnection c;
    BringOnLine(c, serial, action);
}

void DeviceTracker::Run() {
    DWORD retry = kFirstRetryMs;
    HANDLE stop = stop_event_;
    while (!stopping_) {
        if (TrackOnce()) retry = kFirstRetryMs;  // it was connected: start the back-off afresh
        Report({});  // the server is gone: so is every phone it listed
        // Either the flag or the event ends the loop, so a Stop during the back-off wait needs no
        // timeout to pass.
        if (stopping_ || WaitForSingleObject(stop, retry) == WAIT_OBJECT_0) break;
        retry = retry * 2 > kLastRetryMs ? kLastRetryMs : retry * 2;
    }
}

bool DeviceTracker::TrackOnce() {
    auto c = std::make_shared<AdbConnection>();
    {
        // stopping_ is checked under the same lock Stop holds while cancelling: either Stop sees
        // this connection and cancels it, or this call sees stopping_ and returns.
        std::lock_guard<std::mutex> hold(lock_);
        if (stopping_) return false;
        connection_ = c;
    }
    // Updates come only on changes: a quiet server is no stall.
    c->SetTimeout(INT_MAX);
    bool tracked = c->Connect() && c->Request("host:track-devices-l");
    if (!tracked && c->Error() == AdbError::Refused && !stopping_) {
        // Servers before version 40 have only the short list (serial and state, no model).
        zlog::Info("the adb server has no host:track-devices-l (" + c->FailMessage().substr(0, 200) +
                   "); following host:track-devices");
        tracked = c->Connect() && c->Request("host:track-devices");
    }
    std::string update;
    while (tracked && !stopping_) {
        // Waking at least once a second lets RunDueActions run while the server sends nothing.
        if (c->WaitReadable(kPolicyTickMs)) {
            if (!c->ReadHexString(&update)) break;
            Report(ParseDeviceList(update));
        } else if (AnyInHandshake()) {
            // The server sends no update when a phone goes from "offline" to "authorizing" or
            // "unauthorized": while one is in its handshake, its list is read every second.
            std::vector<DeviceEntry> now;
            if (ListDevices(&now) && !stopping_) Report(now);
        }
        RunDueActions();
    }
    if (tracked) ForgetServerVersion();
    std::lock_guard<std::mutex> hold(lock_);
    connection_.reset();
    // True when the track request was accepted, even if the link broke later; Run then starts its
    // back-off again at 250 ms.
    return tracked;
}

// The diff, the new list and the policy update happen under one lock, so other threads see them
// together. Listener calls run outside that lock, so a listener may call ListedState,
// BringOnLineIfDue or Stop.
void DeviceTracker::Report(const std::vector<DeviceEntry>& now) {
    std::vector<DeviceChange> changes;
    {
        std::lock_guard<std::mutex> hold(lock_);
        changes = DiffDeviceLists(listed_, now);
        listed_ = now;
        policy_.Observe(now, Now());
    }
    for (const DeviceChange& change : changes) {
        if (stopping_) return;
        listener_(change);
    }
}

bool DeviceTracker::AnyInHandshake() {
    std::lock_guard<std::mutex> hold(lock_);
    for (const DeviceEntry& d : listed_) {
        if (d.state == "offline" || d.state == "authorizing" || d.state == "connecting") return true;
    }
    return false;
}

// AllDue records every action as taken under the lock; the actions then run one by one outside it,
// and the first one that finds Stop under way ends the batch.
void DeviceTracker::RunDueActions() {
    std::vector<std::pair<std::string, LinkAction>> due;
    {
        std::lock_guard<std::mutex> hold(lock_);
        due = policy_.AllDue(Now());
    }
    for (const auto& [serial, action] : due) {
        if (!RunAction(serial, action)) return;
    }
}

bool DeviceTracker::RunAction(const std::string& serial, LinkAction action) {
    // Registered in action_ under the same lock as the stopping_ check, so Stop can cancel a
    // request in progress.
    auto c = std::make_shared<AdbConnection>();
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (stopping_) return false;
        action_ = c;
    }
    BringOnLine(*c, serial, action);
    std::lock_guard<std::mutex> hold(lock_);
    action_.reset();
    return !stopping_;
}

}  // namespace linkcore
}  // namespace zum
