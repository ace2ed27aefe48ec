// Follows the adb server's device list (host:track-devices-l) on a thread of its own and reports
// each change of a phone's state. When the server goes away every known phone is reported gone and
// the tracker reconnects with a bounded back-off. Phones that stay "offline" are brought on line
// as ReconnectPolicy says, on the same thread.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/threads.h"
#include "linkcore/impl/adb_parsers.h"
#include "linkcore/impl/reconnect_policy.h"

namespace zum {
namespace linkcore {

class AdbConnection;

// One change: the phone's entry as now listed; `listed` false when it left the list.
struct DeviceChange {
    DeviceEntry entry;
    bool listed = false;
};

// The changes from one list to the next, in the order of the new list, then the phones that left.
// A phone counts as changed when it is new or its state differs.
std::vector<DeviceChange> DiffDeviceLists(const std::vector<DeviceEntry>& before, const std::vector<DeviceEntry>& after);

// The clock the reconnect pacing reads, in milliseconds from any start: the system's tick count
// unless one is set (null sets the system's again).
using PacingClock = unsigned long long (*)();
void SetPacingClock(PacingClock clock);

class DeviceTracker {
  public:
    using Listener = std::function<void(const DeviceChange&)>;

    ~DeviceTracker();
    // False when already running.
    bool Start(Listener listener);
    // Ends the thread; no listener call happens after it returns (called on the listener's own
    // thread it only asks the thread to end).
    void Stop();
    // The state of `serial` in the latest list (the tracker's while it runs, else the server's
    // list asked now); false when it is not listed.
    bool ListedState(const std::string& serial, std::string* state);
    // Brings the phone on line if the policy says it is time (ConnectDevice).
    void BringOnLineIfDue(const std::string& serial);

  private:
    void Run();
    bool TrackOnce();  // one server connection, until it breaks or Stop
    void Report(const std::vector<DeviceEntry>& now);
    bool AnyInHandshake();
    void RunDueActions();
    bool RunAction(const std::string& serial, LinkAction action);  // false when stopping

    std::mutex lock_;
    WorkerThread thread_;
    HANDLE stop_event_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::shared_ptr<AdbConnection> connection_;  // the current tracking connection
    Listener listener_;
    std::vector<DeviceEntry> listed_;  // last reported list (tracker thread; ListedState under lock_)
    ReconnectPolicy policy_;            // under lock_
    std::shared_ptr<AdbConnection> action_;  // a request bringing a phone on line, for Stop to cancel
};

}  // namespace linkcore
}  // namespace zum
