// Stands in for a slow program that the test holds back: aapt ("gate_tool dump badging <apk>")
// or the main program's "--assoc". Started, it makes "<its path>.started", then waits until
// "<its path>.open" exists (at most 120 s, then it ends with 3). That file's first line is the
// exit code; the rest is printed to standard output as it is. Ended from outside before that,
// it prints nothing.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/strings.h"

static bool ReadWhole(const std::wstring& path, std::string* text) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    char buf[4096];
    DWORD n = 0;
    text->clear();
    while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n) text->append(buf, n);
    CloseHandle(f);
    return true;
}

int wmain() {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), (DWORD)self.size()));
    HANDLE started = CreateFileW((self + L".started").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (started != INVALID_HANDLE_VALUE) CloseHandle(started);
    std::string text;
    for (int waited = 0; !ReadWhole(self + L".open", &text); waited += 20) {
        if (waited > 120000) return 3;
        Sleep(20);
    }
    size_t eol = text.find('\n');
    int code = atoi(text.substr(0, eol).c_str());
    if (eol != std::string::npos) fwrite(text.data() + eol + 1, 1, text.size() - eol - 1, stdout);
    fflush(stdout);
    return code;
}
