// Follows the adb server's device list (host:track-devices-l) on a thread of its own and reports
// each change. When the server goes away every known phone is reported gone and the tracker
// reconnects with a bounded back-off.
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

class DeviceTracker {
  public:
    using Listener = std::function<void(const DeviceChange&)>;

    ~DeviceTracker();
    // False when already running.
    bool Start(Listener listener);
    // Ends the thread; no listener call happens after it returns (called on the listener's own
    // thread it only asks the thread to end).
    void Stop();
    // The state last listed for `serial`, empty when not listed.
    std::string KnownState(const std::string& serial);

  private:
    void Run();
    bool TrackOnce();  // one server connection, until it breaks or Stop
    void Report(const std::vector<DeviceEntry>& now);

    std::mutex lock_;
    WorkerThread thread_;
    HANDLE stop_event_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::shared_ptr<AdbConnection> connection_;  // the current tracking connection
    Listener listener_;
    std::vector<DeviceEntry> listed_;  // last reported list (tracker thread; KnownState under lock_)
};

}  // namespace linkcore
}  // namespace zum
