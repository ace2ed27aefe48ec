// The port of the adb server on this machine, as every adb client picks it: the variable
// ANDROID_ADB_SERVER_PORT when it holds a valid port number, else 5037.
#pragma once

namespace adbport {

constexpr int kDefaultPort = 5037;

// "15839" is 15839; "", "0", "70000", "12x" and a missing value give 5037.
int ParsePort(const char* text);

// Read from this process's environment each time.
int ServerPort();

}  // namespace adbport
