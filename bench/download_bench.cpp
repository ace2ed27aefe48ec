// Times CHttpGetTask against a plain WinINet loop (64 KiB reads written to a file) on the same
// URL, alternating the two, and prints the best rate of each and their ratio.
//   download_bench.exe URL FOLDER [ROUNDS]
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <algorithm>
#include <vector>

#include "shell/messages.h"
#include "shell/notify_proxy.h"
#include "net/http_get_task.h"

namespace {

// The platform's ceiling: read the whole answer in 64 KiB pieces and write them out.
long long PlainWinInet(const std::wstring& url, const std::wstring& path) {
    HINTERNET root = InternetOpenW(L"bench", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET req = InternetOpenUrlW(root, url.c_str(), nullptr, 0,
                                     INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    std::vector<char> buf(64 * 1024);
    long long total = 0;
    DWORD n = 0, written = 0;
    while (req && InternetReadFile(req, buf.data(), (DWORD)buf.size(), &n) && n > 0) {
        WriteFile(file, buf.data(), n, &written, nullptr);
        total += n;
    }
    CloseHandle(file);
    if (req) InternetCloseHandle(req);
    InternetCloseHandle(root);
    return total;
}

class Waiter : public IMsgReceiver {
  public:
    WPARAM end = 0;
    void OnMessage(unsigned, WPARAM code, LPARAM) override {
        if (code == 1 || (code >= 3 && code <= 7) || code == 14) end = code;
    }
};

long long Task(const std::wstring& url, const std::wstring& folder) {
    Waiter waiter;
    CNotifyProxy proxy;
    proxy.Create();
    proxy.Register(WM_DOWNLOAD_EVENT, &waiter);
    CHttpGetTask task;
    task.Open(proxy.GetHwnd(), WM_DOWNLOAD_EVENT, L"minizum2");
    task.SetTarget(url, folder, L"bench_task.bin", true);
    MSG msg;
    // Every progress message is handled, as an item's proxy would.
    while (waiter.end == 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return waiter.end == 14 ? task.GetDownloaded() : -1;
}

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(b.QuadPart - a.QuadPart) / f.QuadPart;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    std::wstring url = argv[1], folder = argv[2];
    if (folder.back() != L'\\') folder += L'\\';
    int rounds = argc > 3 ? _wtoi(argv[3]) : 3;
    double bestPlain = 0, bestTask = 0;
    std::vector<double> ratios;
    for (int i = 0; i < rounds; i++) {
        LARGE_INTEGER t0, t1, t2;
        QueryPerformanceCounter(&t0);
        long long plain = PlainWinInet(url, folder + L"bench_plain.bin");
        QueryPerformanceCounter(&t1);
        DeleteFileW((folder + L"bench_task.bin").c_str());
        long long got = Task(url, folder);
        QueryPerformanceCounter(&t2);
        if (plain <= 0 || got != plain) {
            printf("round %d: plain %lld bytes, task %lld bytes: transfer failed\n", i + 1, plain, got);
            return 1;
        }
        double p = plain / 1e6 / Seconds(t0, t1), t = got / 1e6 / Seconds(t1, t2);
        printf("round %d: plain WinINet %.1f MB/s, CHttpGetTask %.1f MB/s\n", i + 1, p, t);
        ratios.push_back(t / p);
        if (p > bestPlain) bestPlain = p;
        if (t > bestTask) bestTask = t;
    }
    DeleteFileW((folder + L"bench_plain.bin").c_str());
    DeleteFileW((folder + L"bench_task.bin").c_str());
    // The machine is shared: the median of the paired rounds is steadier than either best.
    std::sort(ratios.begin(), ratios.end());
    printf("best: plain %.1f MB/s, task %.1f MB/s, ratio of bests %.2f\n", bestPlain, bestTask, bestTask / bestPlain);
    printf("median ratio of paired rounds %.2f (goal 0.80)\n", ratios[ratios.size() / 2]);
    return 0;
}
