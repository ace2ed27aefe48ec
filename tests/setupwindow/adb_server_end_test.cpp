// Which port an adb server process serves, read from its command line: the uninstaller's way to
// tie a process of its own adb.exe to the port where the system names no listener.
#include <gtest/gtest.h>

#include "setupwindow/adb_server_end.h"

namespace {

TEST(AdbServedPort, ReadsTheServersOwnCommandLines) {
    struct Case {
        const wchar_t* line;
        int port;
    } cases[] = {
        {L"\"C:\\Program Files\\pt\\adb.exe\" -L tcp:5037 fork-server server --reply-fd 548", 5037},
        {L"adb.exe -L tcp:localhost:15037 fork-server server --reply-fd 12", 15037},
        {L"adb -P 15037 fork-server server", 15037},
        {L"adb fork-server server", 5037},
        {L"adb -P 5037 fork-server server", 5037},
        {L"adb devices", 0},                                // a client, not the server
        {L"adb -P 15037 start-server", 0},                  // a client starting one
        {L"adb -L tcp:x fork-server server", 0},            // no port in the socket spec
        {L"adb -L localfilesystem:/s fork-server server", 0},  // not a TCP server
        {L"adb -P 99999 fork-server server", 0},
        {L"adb -P 12x fork-server server", 0},
        {L"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(setupui::ServedPort(c.line), c.port) << testing::PrintToString(std::wstring(c.line));
}

TEST(AdbServedPort, RequestsCarryTheirLengthInHex) {
    EXPECT_EQ(setupui::AdbRequest("host:kill"), "0009host:kill");
    EXPECT_EQ(setupui::AdbRequest("host:version"), "000chost:version");
}

}  // namespace
