// Times CHttpGetTask against two plain WinINet loops on the same URL: one reading 64 KiB pieces,
// and one reading 1 MiB pieces (the task's largest read, so the platform's ceiling). All three
// make the same request (session, timeouts, open flags, headers) and write into the same folder
// with the same file flags; each side's timer runs from the start of its work (a loop's first
// WinINet call, the task's construction) to its last byte written, and covers neither deleting
// the last round's file nor creating the task's notification window. Round 0 runs all three as
// a warm-up and is not counted; then each round runs all three, their order rotating (task,
// 64 KiB, 1 MiB; then 64 KiB, 1 MiB, task; then 1 MiB, task, 64 KiB), so each side takes each
// place equally often over every three rounds. Prints each round, each side's median rate and
// processor time with the spread (lowest-highest), and the median of the per-round ratios with
// their spread. The goal is judged on the task against the 1 MiB loop.
//   download_bench.exe URL FOLDER [ROUNDS]
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/wine_cpu.h"
#include "net/http_get_task.h"
#include "shell/messages.h"
#include "shell/notify_proxy.h"

namespace {

constexpr double kGoal = 0.95;
constexpr DWORD kTimeoutMs = 30000;  // the task's own bound on each network step
constexpr DWORD kPlainRead = 64 * 1024;

// The platform's ceiling: the task's request, read in pieces of `readSize` and written out.
long long PlainWinInet(const std::wstring& url, const std::wstring& path, DWORD readSize) {
    URL_COMPONENTSW parts = {sizeof(parts)};
    wchar_t host[256], object[2048];
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = object;
    parts.dwUrlPathLength = 2048;
    if (!InternetCrackUrlW(url.c_str(), 0, 0, &parts)) return -1;
    HINTERNET root = InternetOpenW(L"minizum2", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    DWORD timeout = kTimeoutMs;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
        InternetSetOptionW(root, option, &timeout, sizeof(timeout));
    HINTERNET connection = InternetConnectW(root, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    DWORD flags = INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_RELOAD |
                  INTERNET_FLAG_NO_CACHE_WRITE;
    HINTERNET req = HttpOpenRequestW(connection, L"GET", object, nullptr, nullptr, nullptr, flags, 0);
    bool sent = req &&
                HttpAddRequestHeadersW(req, L"Accept: */*\r\n", (DWORD)-1, HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE) &&
                HttpSendRequestW(req, nullptr, 0, nullptr, 0);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<char> buf(readSize);
    long long total = sent && file != INVALID_HANDLE_VALUE ? 0 : -1;
    DWORD n = 0, written = 0;
    while (total >= 0 && InternetReadFile(req, buf.data(), (DWORD)buf.size(), &n) && n > 0) {
        if (!WriteFile(file, buf.data(), n, &written, nullptr) || written != n) total = -1;
        if (total >= 0) total += n;
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (req) InternetCloseHandle(req);
    if (connection) InternetCloseHandle(connection);
    InternetCloseHandle(root);
    return total;
}

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / f.QuadPart;
}

// Counts the progress messages and notes when the size became known and when the last
// progress message came, to tell the task's start and finish from its reading.
class Waiter : public IMsgReceiver {
  public:
    WPARAM end = 0;
    int progress = 0;
    double sizeKnownAt = 0, lastProgressAt = 0;
    void OnMessage(unsigned, WPARAM code, LPARAM) override {
        if (code == CHttpGetTask::kProgress) progress++, lastProgressAt = Now();
        if (code == CHttpGetTask::kSizeKnown) sizeKnownAt = Now();
        if (code == 1 || (code >= 3 && code <= 7) || code == 14) end = code;
    }
};

// One timed run of either side: elapsed seconds, processor seconds of this program and of its
// wineserver, bytes.
struct Run {
    double seconds = 0, cpuOwn = 0, cpuServer = 0;
    long long bytes = -1;
    int progress = 0;  // progress messages the task posted
    double startMs = 0, finishMs = 0;  // the task: until the size was known; after the last progress
    double Rate() const { return bytes / 1e6 / seconds; }
};

struct Meter {
    std::wstring self = winecpu::FindProcess("download_bench"), server = winecpu::FindProcess("wineserver");
    double t0 = 0, c0 = 0, s0 = 0;
    void Start() {
        c0 = Cpu(self), s0 = Cpu(server);
        t0 = Now();
    }
    void Stop(Run& r) {
        r.seconds = Now() - t0;
        r.cpuOwn = Cpu(self) - c0;
        r.cpuServer = Cpu(server) - s0;
    }
    static double Cpu(const std::wstring& pid) { return pid.empty() ? 0 : winecpu::CpuOf(pid); }
};

Run RunPlain(Meter& meter, const std::wstring& url, const std::wstring& path, DWORD readSize) {
    DeleteFileW(path.c_str());
    Run r;
    meter.Start();
    r.bytes = PlainWinInet(url, path, readSize);
    meter.Stop(r);
    DeleteFileW(path.c_str());  // its dirty pages are dropped, not written back during the other side
    return r;
}

// The task as a download item runs it: its notification window exists already, and every
// message it posts is handled on this thread.
Run RunTask(Meter& meter, const std::wstring& url, const std::wstring& folder) {
    std::wstring path = folder + L"bench_task.bin";
    DeleteFileW(path.c_str());
    DeleteFileW((path + L".part").c_str());
    Waiter waiter;
    CNotifyProxy proxy;
    proxy.Create();
    proxy.Register(WM_DOWNLOAD_EVENT, &waiter);
    Run r;
    {
        meter.Start();
        CHttpGetTask task;
        task.Open(proxy.GetHwnd(), WM_DOWNLOAD_EVENT, L"minizum2");
        task.SetTarget(url, folder, L"bench_task.bin", true);
        MSG msg;
        while (waiter.end == 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        r.bytes = waiter.end == CHttpGetTask::kComplete ? task.GetDownloaded() : -1;
        meter.Stop(r);
    }
    r.progress = waiter.progress;
    r.startMs = (waiter.sizeKnownAt - meter.t0) * 1e3;
    r.finishMs = (meter.t0 + r.seconds - waiter.lastProgressAt) * 1e3;
    DeleteFileW(path.c_str());
    return r;
}

struct Spread {
    double median, low, high;
};

Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    std::wstring url = argv[1], folder = argv[2];
    if (folder.back() != L'\\') folder += L'\\';
    int rounds = argc > 3 ? _wtoi(argv[3]) : 9;
    if (rounds < 1) return 2;
    Meter meter;
    std::wstring plainPath = folder + L"bench_plain.bin";
    constexpr DWORD kLargeRead = 1024 * 1024;  // the task's largest read
    enum Side { kTask, kSmall, kLarge };
    static const char* const kNames[] = {"task", "64 KiB", "1 MiB"};
    std::vector<double> plainRates, taskRates, largeRates, ratios, largeRatios, plainCpu, taskCpu, largeCpu;
    for (int i = 0; i <= rounds; i++) {  // round 0 warms up: Wine, the caches, nginx
        // The order rotates by one place each round.
        Side order[3];
        for (int k = 0; k < 3; k++) order[k] = Side((k + i) % 3);
        Run plain, task, large;
        for (Side s : order) {
            if (s == kTask) task = RunTask(meter, url, folder);
            else if (s == kSmall) plain = RunPlain(meter, url, plainPath, kPlainRead);
            else large = RunPlain(meter, url, plainPath, kLargeRead);
        }
        if (plain.bytes <= 0 || task.bytes != plain.bytes || large.bytes != plain.bytes) {
            printf("round %d: plain 64 KiB %lld bytes, task %lld bytes, plain 1 MiB %lld bytes: transfer failed\n", i,
                   plain.bytes, task.bytes, large.bytes);
            return 1;
        }
        double ratio = task.Rate() / plain.Rate(), largeRatio = task.Rate() / large.Rate();
        printf("%s %d (%s, %s, %s): plain 64 KiB %.1f MB/s, CHttpGetTask %.1f MB/s, plain 1 MiB %.1f MB/s; "
               "task/1 MiB %.2f, task/64 KiB %.2f; cpu ms plain 64 KiB %.0f+%.0f, task %.0f+%.0f, 1 MiB %.0f+%.0f; "
               "task: %d progress messages, %.1f ms to the size, %.1f ms after the last read\n",
               i == 0 ? "warm-up" : "round", i, kNames[order[0]], kNames[order[1]], kNames[order[2]], plain.Rate(),
               task.Rate(), large.Rate(), largeRatio, ratio, plain.cpuOwn * 1e3, plain.cpuServer * 1e3,
               task.cpuOwn * 1e3, task.cpuServer * 1e3, large.cpuOwn * 1e3, large.cpuServer * 1e3, task.progress,
               task.startMs, task.finishMs);
        fflush(stdout);
        if (i == 0) continue;
        plainRates.push_back(plain.Rate());
        taskRates.push_back(task.Rate());
        largeRates.push_back(large.Rate());
        ratios.push_back(ratio);
        largeRatios.push_back(largeRatio);
        plainCpu.push_back((plain.cpuOwn + plain.cpuServer) * 1e3);
        taskCpu.push_back((task.cpuOwn + task.cpuServer) * 1e3);
        largeCpu.push_back((large.cpuOwn + large.cpuServer) * 1e3);
    }
    auto side = [](const char* name, const std::vector<double>& rates, const std::vector<double>& cpu) {
        Spread r = SpreadOf(rates), c = SpreadOf(cpu);
        printf("%-24s median %6.1f MB/s (%.1f-%.1f), processor %4.0f ms (%.0f-%.0f) with its wineserver\n", name,
               r.median, r.low, r.high, c.median, c.low, c.high);
    };
    side("plain WinINet 64 KiB:", plainRates, plainCpu);
    side("CHttpGetTask:", taskRates, taskCpu);
    side("plain WinINet 1 MiB:", largeRates, largeCpu);
    Spread r = SpreadOf(ratios), l = SpreadOf(largeRatios);
    printf("task against the 64 KiB loop: median ratio %.2f (spread %.2f-%.2f)\n", r.median, r.low, r.high);
    // The machine is shared: the median of the paired rounds is steadier than either best.
    printf("task against the 1 MiB loop: median ratio %.2f (spread %.2f-%.2f over %d rounds; goal >= %.2f: %s)\n",
           l.median, l.low, l.high, rounds, kGoal, l.median >= kGoal ? "met" : "NOT met");
    return 0;
}
