// adb.exe for tests: "adb [-P PORT] start-server" starts Debian's adb server (a Linux program,
// run by its Z: path) on PORT, else on %ANDROID_ADB_SERVER_PORT%, else on 5037, and waits until
// it answers. Like adb itself it starts nothing when a server already answers there. The server
// outlives this program, as adb's does; whoever made it start stops it (adb -P PORT kill-server
// on the Linux side).
//
// "adb [-P PORT] fork-server server" is the server itself, as adb's own server process is: this
// program listens on 127.0.0.1:PORT, answers host:version (41) and ends with exit code 0 on
// host:kill. It holds no phones; it is for tests that must tell which program a server runs
// from (the uninstaller of a setup that shipped adb). Any other command fails.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

static constexpr wchar_t kLinuxAdb[] = L"Z:\\usr\\bin\\adb";
static constexpr DWORD kAnswerWaitMs = 9000;  // inside the engine's wait for adb.exe

static int ParsePort(const wchar_t* text) {
    if (!text || !*text || wcslen(text) > 5) return 0;
    long port = 0;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p < L'0' || *p > L'9') return 0;
        port = port * 10 + (*p - L'0');
    }
    return port > 0 && port <= 65535 ? (int)port : 0;
}

static bool Answers(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons((u_short)port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, (sockaddr*)&addr, sizeof(addr)) == 0;
    closesocket(s);
    return ok;
}

static bool ReadFully(SOCKET s, char* out, int size) {
    for (int got = 0; got < size;) {
        int n = recv(s, out + got, size - got, 0);
        if (n <= 0) return false;
        got += n;
    }
    return true;
}

static void SendText(SOCKET s, const std::string& text) { send(s, text.data(), (int)text.size(), 0); }

// One request per connection, as the host services are used: 4 hex digits of length, the service.
static int Serve(int port) {
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons((u_short)port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener == INVALID_SOCKET || bind(listener, (sockaddr*)&addr, sizeof(addr)) != 0 || listen(listener, 8) != 0) {
        fprintf(stderr, "adb stand-in: cannot listen on port %d\n", port);
        return 1;
    }
    for (;;) {
        SOCKET s = accept(listener, nullptr, nullptr);
        if (s == INVALID_SOCKET) return 1;
        char head[5] = {};
        char service[256] = {};
        unsigned long length = 0;
        if (ReadFully(s, head, 4)) length = strtoul(head, nullptr, 16);
        if (length > 0 && length < sizeof(service) && ReadFully(s, service, (int)length)) {
            if (strcmp(service, "host:version") == 0) {
                SendText(s, "OKAY00040029");
            } else if (strcmp(service, "host:kill") == 0) {
                SendText(s, "OKAY");
                closesocket(s);
                closesocket(listener);
                return 0;
            } else {
                SendText(s, "FAIL0014unknown host service");
            }
        }
        closesocket(s);
    }
}

int wmain(int argc, wchar_t** argv) {
    int port = 0;
    std::wstring command;
    for (int i = 1; i < argc; ++i) {
        if (wcscmp(argv[i], L"-P") == 0 && i + 1 < argc) {
            port = ParsePort(argv[++i]);
            if (port == 0) return 2;
        } else {
            command += (command.empty() ? L"" : L" ") + std::wstring(argv[i]);
        }
    }
    const bool serve = command == L"fork-server server";
    if (command != L"start-server" && !serve) {
        fprintf(stderr, "adb stand-in: only start-server and fork-server server\n");
        return 2;
    }
    if (port == 0) {
        wchar_t value[16] = {};
        DWORD n = GetEnvironmentVariableW(L"ANDROID_ADB_SERVER_PORT", value, 16);
        port = n > 0 && n < 16 ? ParsePort(value) : 0;
        if (port == 0) port = 5037;
    }
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
    if (serve) return Serve(port);
    if (Answers(port)) return 0;

    // The Linux adb client forks the server and ends; Wine cannot wait for it, so the port says
    // when the server is up. Its output goes nowhere, so it holds none of ours open.
    std::wstring line = std::wstring(kLinuxAdb) + L" -P " + std::to_wstring(port) + L" start-server";
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si = {sizeof(si)};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    PROCESS_INFORMATION pi = {};
    BOOL started = CreateProcessW(kLinuxAdb, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) {
        fprintf(stderr, "adb stand-in: cannot run %ls: error %lu\n", kLinuxAdb, GetLastError());
        return 1;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    for (ULONGLONG start = GetTickCount64(); GetTickCount64() - start < kAnswerWaitMs; Sleep(100)) {
        if (Answers(port)) return 0;
    }
    fprintf(stderr, "adb stand-in: no server answers on port %d\n", port);
    return 1;
}
