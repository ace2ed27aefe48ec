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
};
constexpr int kTroubleCount = 7;

// A message's wParam back as a Trouble; None for anything out of range.
Trouble FromValue(unsigned long long value);

struct Facts {
    bool adb_found = true;        // a server answered, or an adb.exe to start one was found
    bool server_answers = true;   // a server answered the last time it was asked
    std::string state;            // the attached phone's word in the server's list; "" when none
    unsigned long long offline_ms = 0;  // how long that phone has been "offline" (0 otherwise)
    bool allowed_before = false;  // that phone has been ready ("device") before in this run
    unsigned long long offline_hint_ms = kOfflineHintMs;  // "offline" this long is told (tests shorten it)
};

// The trouble to show the user for `facts`: the server's troubles come before the phone's.
Trouble Decide(const Facts& facts);

// The key of the manage page's ShowUsbHint: "no-adb", ...; "" for None.
const wchar_t* Key(Trouble trouble);

}  // namespace phone_trouble
