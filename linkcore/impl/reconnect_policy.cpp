/*
 * Keeps, for each serial, its state and when it entered it, and hands out at most one reset or
 * reconnect per offline phone every 30 s. Observe must see each list before Due or AllDue is
 * asked. Entries never leave the map, so the spacing still holds for a USB phone that drops out
 * after a reset and comes back.
 */
#include "linkcore/impl/reconnect_policy.h"

namespace zum {
namespace linkcore {

bool IsNetworkSerial(const std::string& serial) {
    size_t colon = serial.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == serial.size() || serial.size() - colon > 6)
        return false;
    for (size_t i = colon + 1; i < serial.size(); ++i) {
        if (serial[i] < '0' || serial[i] > '9') return false;
    }
    return true;
}

void ReconnectPolicy::Observe(const std::vector<DeviceEntry>& list, uint64_t nowMs) {
    for (auto& [serial, phone] : phones_) phone.listed = false;
    for (const DeviceEntry& entry : list) {
        Phone& phone = phones_[entry.serial];
        // A cleared state differs from any listed one, so a returning phone starts its since time
        // afresh.
        if (phone.state != entry.state) {
            phone.state = entry.state;
            phone.since = nowMs;
        }
        phone.listed = true;
    }
    for (auto& [serial, phone] : phones_) {
        if (!phone.listed) phone.state.clear();  // back later as a new connection
    }
}

LinkAction ReconnectPolicy::Due(const std::string& serial, uint64_t nowMs) {
    auto it = phones_.find(serial);
    if (it == phones_.end()) return LinkAction::None;
    Phone& phone = it->second;
    // Example: offline since 1000 gives nothing at 10999 and an action at 11000, then nothing
    // again until 41000.
    if (!phone.listed || phone.state != "offline" || nowMs - phone.since < kOfflineGraceMs) return LinkAction::None;
    if (phone.acted && nowMs - phone.lastAction < kActionSpacingMs) return LinkAction::None;
    phone.acted = true;
    phone.lastAction = nowMs;
    return IsNetworkSerial(serial) ? LinkAction::Connect : LinkAction::Reset;
}

std::vector<std::pair<std::string, LinkAction>> ReconnectPolicy::AllDue(uint64_t nowMs) {
    std::vector<std::pair<std::string, LinkAction>> due;
    for (auto& [serial, phone] : phones_) {
        LinkAction action = Due(serial, nowMs);
        if (action != LinkAction::None) due.push_back({serial, action});
    }
    return due;
}

bool ReconnectPolicy::AnyOffline() const {
    for (const auto& [serial, phone] : phones_) {
        if (phone.listed && phone.state == "offline") return true;
    }
    return false;
}

}  // namespace linkcore
}  // namespace zum
