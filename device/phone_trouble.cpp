/*
 * Turns the Facts the monitor gathers into one Trouble, and maps a Trouble to the key the hint and
 * the balloon look up. Decide tests its conditions in a fixed order and returns at the first one
 * that holds. FromValue guards a Trouble's trip through a message's wParam.
 */
#include "device/phone_trouble.h"

namespace phone_trouble {

Trouble FromValue(unsigned long long value) {
    // A value of 9 or more gives None, so a stray wParam shows no hint, while 5 gives Offline.
    return value < (unsigned long long)kTroubleCount ? (Trouble)value : Trouble::None;
}

Trouble Decide(const Facts& facts) {
    if (!facts.adb_found) return Trouble::NoAdb;
    if (!facts.server_answers) return Trouble::NoServer;
    // "no permissions (user in plugdev group; are your udev rules wrong?)": the parser keeps the first two words.
    if (facts.state.rfind("no permissions", 0) == 0) return Trouble::NoPermissions;
    if (facts.state == "unauthorized") return facts.allowed_before ? Trouble::UnauthorizedAgain : Trouble::Unauthorized;
    // A phone "offline" for 4000 ms against a hint time of 10000 is taken as still in its
    // handshake and falls through to the Wi-Fi checks.
    if (facts.state == "offline" && facts.offline_ms >= facts.offline_hint_ms)
        return facts.attached_over_wifi ? Trouble::WifiUnreachable : Trouble::Offline;
    // Only WifiOff and WifiUnreachable are taken from wifi_move. Any other value is passed over.
    if (facts.wifi_move == Trouble::WifiOff || facts.wifi_move == Trouble::WifiUnreachable) return facts.wifi_move;
    if (facts.wifi_unreachable && !facts.phone_present) return Trouble::WifiUnreachable;
    return Trouble::None;
}

const wchar_t* Key(Trouble trouble) {
    switch (trouble) {
        case Trouble::NoAdb: return L"no-adb";
        case Trouble::NoServer: return L"no-server";
        case Trouble::Unauthorized: return L"unauthorized";
        case Trouble::UnauthorizedAgain: return L"unauthorized-again";
        case Trouble::Offline: return L"offline";
        case Trouble::NoPermissions: return L"no-permissions";
        case Trouble::WifiOff: return L"wifi-off";
        case Trouble::WifiUnreachable: return L"wifi-unreachable";
        case Trouble::None: break;
    }
    return L"";
}

}  // namespace phone_trouble
