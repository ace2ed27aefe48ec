// When the engine asks the adb server to bring a phone on line. Every new connection starts
// "offline" until the phone answers the handshake, so a phone is left alone at first:
//   - a USB phone still "offline" after 10 s is reset (host-serial:<serial>:reconnect), at most
//     once every 30 s;
//   - a network phone (serial host:port) is never reset, which would drop it from the list; if it
//     stays "offline" it is connected again (host:connect:<serial>), at the same pace;
//   - an "unauthorized" phone shows the user a prompt: a reset would withdraw it, so nothing.
// Pure bookkeeping: the caller passes the time and carries out the actions.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "linkcore/impl/adb_parsers.h"

namespace zum {
namespace linkcore {

enum class LinkAction { None, Reset, Connect };

// "192.168.1.5:5555", "127.0.0.1:16140": a phone reached over the network.
bool IsNetworkSerial(const std::string& serial);

class ReconnectPolicy {
  public:
    static constexpr uint64_t kOfflineGraceMs = 10000;
    static constexpr uint64_t kActionSpacingMs = 30000;

    // The server's list at `nowMs`.
    void Observe(const std::vector<DeviceEntry>& list, uint64_t nowMs);
    // The action due for one phone at `nowMs`; recorded as taken when not None.
    LinkAction Due(const std::string& serial, uint64_t nowMs);
    // Every phone with an action due, recorded as taken.
    std::vector<std::pair<std::string, LinkAction>> AllDue(uint64_t nowMs);
    // True while some phone is offline (the caller then looks again every second or so).
    bool AnyOffline() const;

  private:
    struct Phone {
        std::string state;
        uint64_t since = 0;       // when it entered `state`
        bool listed = false;
        bool acted = false;       // `lastAction` holds a time
        uint64_t lastAction = 0;  // kept after the phone leaves: a reset USB phone comes back new
    };
    std::map<std::string, Phone> phones_;
};

}  // namespace linkcore
}  // namespace zum
