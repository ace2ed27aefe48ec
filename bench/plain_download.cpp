// The platform's plain way to fetch a file: one WinINet request read in 1 MiB pieces (the
// download task's largest read) and written to a file, timed inside this process from its first
// WinINet call to the last byte written and the file closed. Prints "<bytes> <milliseconds>".
//   plain_download.exe URL FILE
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: plain_download.exe URL FILE\n");
        return 2;
    }
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    HINTERNET root = InternetOpenW(L"bench", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET req = InternetOpenUrlW(root, argv[1], nullptr, 0, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    std::vector<char> buf(1024 * 1024);
    long long total = 0;
    DWORD n = 0, written = 0;
    while (req && file != INVALID_HANDLE_VALUE && InternetReadFile(req, buf.data(), (DWORD)buf.size(), &n) && n > 0) {
        WriteFile(file, buf.data(), n, &written, nullptr);
        total += n;
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (req) InternetCloseHandle(req);
    InternetCloseHandle(root);
    QueryPerformanceCounter(&t1);
    printf("%lld %lld\n", total, (long long)((t1.QuadPart - t0.QuadPart) * 1000 / f.QuadPart));
    return total > 0 ? 0 : 1;
}
