// What is wrong with the link to the phone, decided from what the engine and the monitor know.
// Each answer has a key the manage page's hint and the float window's balloon know ("no-adb",
// "offline", ...) and words of its own that say what to do next.
#pragma once
#include <string>

namespace phone_trouble {

// A phone "offline" for this long is stuck rather than in its handshake: the user is told.
constexpr unsigned long long kOfflineHintMs = 10000;

// The values travel as a message's wParam (1 was once "waiting for Allow", and still is).
enum class Trouble {
    None = 0,               // nothing to say (no phone yet, a phone in its handshake, a ready phone)
    Unauthorized = 1,       // the phone waits for the user's Allow
    NoAdb = 2,              // neither a server nor adb.exe was found
    NoServer = 3,           // adb.exe was found but no server answers
    UnauthorizedAgain = 4,  // the same as Unauthorized, for a phone seen allowed before in this run
    Offline = 5,            // the phone has stayed "offline" for kOfflineHintMs or longer
    NoPermissions = 6,      // the server may not open the phone's USB device
    WifiOff = 7,            // a phone to move to Wi-Fi has no Wi-Fi address (Wi-Fi off, or no network joined)
    WifiUnreachable = 8,    // a phone on Wi-Fi cannot be reached at its address (another network, Wi-Fi
                            // off, or adbd left its network mode when the phone restarted)
};
constexpr int kTroubleCount = 9;

// A message's wParam back as a Trouble; None for anything out of range.
Trouble FromValue(unsigned long long value);

struct Facts {
    bool adb_found = true;        // a server answered, or an adb.exe to start one was found
    bool server_answers = true;   // a server answered the last time it was asked
    std::string state;            // the attached phone's word in the server's list; "" when none
    unsigned long long offline_ms = 0;  // how long that phone has been "offline" (0 otherwise)
    bool allowed_before = false;  // that phone has been ready ("device") before in this run
    unsigned long long offline_hint_ms = kOfflineHintMs;  // "offline" this long is told (tests shorten it)
    Trouble wifi_move = Trouble::None;  // a move to Wi-Fi failed a moment ago: WifiOff or WifiUnreachable
    bool wifi_unreachable = false;      // a remembered Wi-Fi phone was not reached on its last try
    bool phone_present = false;         // some phone is connected, or attached and on its way
    bool attached_over_wifi = false;    // the attached phone is a Wi-Fi phone of ours: staying "offline"
                                        // means out of reach, not a cable to plug again
};

// The trouble to show the user for `facts`: the server's troubles come before the phone's, and
// those before Wi-Fi's. A remembered phone out of reach is told only while no other phone is there.
Trouble Decide(const Facts& facts);

// The key of the manage page's ShowUsbHint: "no-adb", ...; "" for None.
const wchar_t* Key(Trouble trouble);

}  // namespace phone_trouble
