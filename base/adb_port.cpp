/*
 * Finds the adb server's port from the environment, falling back to 5037 for any missing or
 * invalid value.
 */
#include "base/adb_port.h"

#include <windows.h>

#include <cstdlib>

namespace adbport {

int ParsePort(const char* text) {
    if (!text || !*text) return kDefaultPort;
    char* end = nullptr;
    long port = strtol(text, &end, 10);
    // A non-null end that is not at the terminator means trailing text, as in "12x".
    if (*end != '\0' || port <= 0 || port > 65535) return kDefaultPort;
    return (int)port;
}

int ServerPort() {
    char value[32] = {};
    DWORD n = GetEnvironmentVariableA("ANDROID_ADB_SERVER_PORT", value, sizeof(value));
    // Zero means unset; n at or above the buffer size means too long to fit.
    if (n == 0 || n >= sizeof(value)) return kDefaultPort;
    return ParsePort(value);
}

}  // namespace adbport
