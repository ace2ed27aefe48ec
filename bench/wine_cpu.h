// Processor time of the Linux processes behind a program under Wine, read from /proc through
// Wine's Z: drive: much of the cost of a Windows call under Wine is spent in the wineserver, and
// processor time is steadier than elapsed time on a shared machine.
#pragma once
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace winecpu {

// CPU time in seconds of a Linux process, ended threads included, read from /proc/PID/stat
// through Wine's Z: drive: utime and stime, the 14th and 15th fields, in ticks of 10 ms.
inline double CpuOf(const std::wstring& pid) {
    HANDLE f = CreateFileW((L"Z:\\proc\\" + pid + L"\\stat").c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 0;
    char text[1024] = {};
    DWORD n = 0;
    ReadFile(f, text, sizeof(text) - 1, &n, nullptr);
    CloseHandle(f);
    const char* p = strrchr(text, ')');  // the name may hold spaces
    if (!p) return 0;
    unsigned long long utime = 0, stime = 0;
    // fields 3..13 skipped: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
    sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime);
    return (utime + stime) / 100.0;
}

// A Linux process of this Wine prefix (WINEPREFIX in its environment) whose name starts with
// `name`. Files under /proc are opened by the wineserver, so "self" would name the server.
inline std::wstring FindProcess(const char* name) {
    wchar_t prefix[1024] = {};
    GetEnvironmentVariableW(L"WINEPREFIX", prefix, 1024);
    std::string want = "WINEPREFIX=";
    for (wchar_t* c = prefix; *c; c++) want += (char)*c;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(L"Z:\\proc\\*", &found);
    std::wstring result;
    while (find != INVALID_HANDLE_VALUE && result.empty()) {
        if (iswdigit(found.cFileName[0])) {
            std::wstring base = std::wstring(L"Z:\\proc\\") + found.cFileName;
            auto read = [](const std::wstring& path) {
                std::string text;
                HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
                if (f == INVALID_HANDLE_VALUE) return text;
                char buf[65536];
                DWORD n = 0;
                while (ReadFile(f, buf, sizeof(buf), &n, nullptr) && n) text.append(buf, n);
                CloseHandle(f);
                return text;
            };
            if (read(base + L"\\comm").rfind(name, 0) == 0) {
                std::string env = read(base + L"\\environ");
                for (size_t at = 0; at < env.size(); at += strlen(env.c_str() + at) + 1)
                    if (want == env.c_str() + at)
                        result = found.cFileName;
            }
        }
        if (!FindNextFileW(find, &found)) break;
    }
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    return result;
}

}  // namespace winecpu
