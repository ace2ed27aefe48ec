// adb_start_probe SERIAL TIMEOUT_MS: follows phones through the engine until SERIAL is ready or the
// time is up, then prints this process's log lines that mention adb. Exit 0 when the phone became
// ready.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/strings.h"
#include "linkcore/linkcore.h"

namespace lc = zum::linkcore;

static std::string g_serial;
static std::atomic<bool> g_ready{false};

static void OnEvent(lc::DeviceInfo info, void*) {
    if (info.ready && g_serial == info.serial) g_ready = true;
}

static std::string ReadAll(const std::wstring& path) {
    std::string text;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), f)) > 0;) text.append(buffer, n);
    fclose(f);
    return text;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    g_serial = argv[1];
    DWORD timeout = (DWORD)atol(argv[2]);
    lc::StartListenDeviceEvent(OnEvent, "zedo", "00112233445566778899aabbccddeeff", nullptr);
    for (ULONGLONG start = GetTickCount64(); !g_ready && GetTickCount64() - start < timeout;) Sleep(100);
    lc::StopListenDeviceEvent();
    // The engine writes to this program's log, where zlog says.
    std::string log = ReadAll(zlog::FilePath());
    std::string mine = str::FormatA("[%lu:", GetCurrentProcessId());
    for (size_t pos = 0, end; (end = log.find('\n', pos)) != std::string::npos; pos = end + 1) {
        std::string line = log.substr(pos, end - pos);
        if (line.find(mine) != std::string::npos && line.find("adb") != std::string::npos) printf("%s\n", line.c_str());
    }
    printf("server trouble %d\n", lc::ServerTrouble());
    printf(g_ready ? "ready\n" : "not ready\n");
    return g_ready ? 0 : 1;
}
