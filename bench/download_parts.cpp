// Takes the download task apart: the plain WinINet read loop with one ingredient of the task
// added at a time (a worker thread, a progress message per read to a window pumped by the main
// thread, a lock per write, the part file with its security descriptor and rename, larger
// reads), so that the cost of each shows against the same loop run in the same round. Prints
// each one's median rate, ratio to the plain loop with its spread, and processor time of the
// program and its wineserver. ROUNDS -1 times the one-off steps of a run instead.
//   download_parts.exe URL FOLDER [ROUNDS]
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/threads.h"
#include "bench/wine_cpu.h"
#include "net/http_get_task.h"
#include "shell/messages.h"
#include "shell/notify_proxy.h"

namespace {

struct Variant {
    const char* name;
    DWORD buffer = 64 * 1024;
    bool thread = false;      // the loop runs on a worker; the main thread pumps messages
    bool postEach = false;    // a progress message per read
    bool lockEach = false;    // a mutex held around each write
    bool partFile = false;    // created with the everyone-may-use descriptor, renamed at the end
    bool task = false;        // the real CHttpGetTask
    bool queryFirst = false;  // asks what is available and reads no more than that
};

// The request exactly as the task makes it.
HINTERNET OpenRequest(HINTERNET root, const std::wstring& url, HINTERNET& connection) {
    URL_COMPONENTSW parts = {sizeof(parts)};
    wchar_t host[256], path[2048];
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 2048;
    if (!InternetCrackUrlW(url.c_str(), 0, 0, &parts)) return nullptr;
    connection = InternetConnectW(root, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    DWORD flags = INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_RELOAD |
                  INTERNET_FLAG_NO_CACHE_WRITE;
    HINTERNET req = HttpOpenRequestW(connection, L"GET", path, nullptr, nullptr, nullptr, flags, 0);
    HttpAddRequestHeadersW(req, L"Accept: */*\r\n", (DWORD)-1, HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
    if (!HttpSendRequestW(req, nullptr, 0, nullptr, 0)) return nullptr;
    return req;
}

HANDLE CreateWithDescriptor(const std::wstring& path) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof(sid);
    wchar_t domain[256];
    DWORD domainSize = 256;
    SID_NAME_USE use;
    std::vector<BYTE> acl(1024);
    SECURITY_DESCRIPTOR sd;
    SECURITY_ATTRIBUTES sa = {sizeof(sa), &sd, FALSE};
    LookupAccountNameW(nullptr, L"everyone", sid, &sidSize, domain, &domainSize, &use);
    InitializeAcl((PACL)acl.data(), (DWORD)acl.size(), ACL_REVISION2);
    AddAccessAllowedAce((PACL)acl.data(), ACL_REVISION2, GENERIC_ALL, sid);
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, (PACL)acl.data(), FALSE);
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct Result {
    long long bytes = 0;
    long long reads = 0;
};

Result Loop(const Variant& v, const std::wstring& url, const std::wstring& path, HWND window) {
    Result r;
    HINTERNET root = InternetOpenW(L"minizum2", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET connection = nullptr;
    HINTERNET req = OpenRequest(root, url, connection);
    std::wstring target = v.partFile ? path + L".part" : path;
    HANDLE file = v.partFile ? CreateWithDescriptor(target)
                             : CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<char> buf(v.buffer);
    std::mutex lock;
    DWORD n = 0, written = 0;
    DWORD want = (DWORD)buf.size(), avail = 0;
    while (req) {
        if (v.queryFirst) {
            if (!InternetQueryDataAvailable(req, &avail, 0, 0)) break;
            want = std::min<DWORD>(std::max<DWORD>(avail, 1), (DWORD)buf.size());
        }
        if (!InternetReadFile(req, buf.data(), want, &n) || n == 0) break;
        if (v.lockEach) {
            std::lock_guard<std::mutex> hold(lock);
            WriteFile(file, buf.data(), n, &written, nullptr);
        } else {
            WriteFile(file, buf.data(), n, &written, nullptr);
        }
        r.bytes += n;
        r.reads++;
        if (v.postEach) PostMessageW(window, WM_DOWNLOAD_EVENT, CHttpGetTask::kProgress, (LPARAM)r.bytes);
    }
    CloseHandle(file);
    if (v.partFile) {
        DeleteFileW(path.c_str());
        MoveFileW(target.c_str(), path.c_str());
    }
    if (req) InternetCloseHandle(req);
    if (connection) InternetCloseHandle(connection);
    InternetCloseHandle(root);
    return r;
}

// Ends the pump at the task's last notification, or at code 100 from a plain loop's worker.
class Waiter : public IMsgReceiver {
  public:
    WPARAM end = 0;
    void OnMessage(unsigned, WPARAM code, LPARAM) override {
        if (code == 1 || (code >= 3 && code <= 7) || code == 14 || code == 100) end = code;
    }
};

Result Run(const Variant& v, const std::wstring& url, const std::wstring& folder) {
    std::wstring path = folder + L"parts.bin";
    Waiter waiter;
    CNotifyProxy proxy;
    proxy.Create();
    proxy.Register(WM_DOWNLOAD_EVENT, &waiter);
    MSG msg;
    Result r;
    if (v.task) {
        CHttpGetTask task;
        task.Open(proxy.GetHwnd(), WM_DOWNLOAD_EVENT, L"minizum2");
        task.SetTarget(url, folder, L"parts.bin", true);
        while (waiter.end == 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        r.bytes = waiter.end == CHttpGetTask::kComplete ? task.GetDownloaded() : -1;
    } else if (v.thread) {
        WorkerThread worker;
        HWND window = proxy.GetHwnd();
        worker.Start([&] {
            r = Loop(v, url, path, window);
            PostMessageW(window, WM_DOWNLOAD_EVENT, 100, 0);
            return (DWORD)0;
        });
        while (waiter.end == 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        worker.Wait(600000);
    } else {
        r = Loop(v, url, path, nullptr);
    }
    return r;
}

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / f.QuadPart;
}

// Times the one-off steps of a run, in milliseconds, five times each.
int Steps(const std::wstring& url, const std::wstring& folder) {
    std::wstring path = folder + L"steps.bin";
    for (int i = 0; i < 5; i++) {
        double t0 = Now();
        HINTERNET root = InternetOpenW(L"minizum2", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        double t1 = Now();
        HINTERNET connection = nullptr;
        HINTERNET req = OpenRequest(root, url, connection);
        double t2 = Now();
        HANDLE plainFile = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        double t3 = Now();
        CloseHandle(plainFile);
        DeleteFileW(path.c_str());
        double t4 = Now();
        HANDLE sdFile = CreateWithDescriptor(path + L".part");
        double t5 = Now();
        CloseHandle(sdFile);
        double t6 = Now();
        MoveFileW((path + L".part").c_str(), path.c_str());
        double t7 = Now();
        CNotifyProxy proxy;
        proxy.Create();
        double t8 = Now();
        WorkerThread worker;
        worker.Start([] { return (DWORD)0; });
        worker.Wait(10000);
        double t9 = Now();
        InternetCloseHandle(req);
        InternetCloseHandle(connection);
        InternetCloseHandle(root);
        double t10 = Now();
        DeleteFileW(path.c_str());
        printf("open %.2f  request %.2f  plain file %.2f  file with descriptor %.2f  rename %.2f  proxy %.2f  "
               "thread %.2f  close %.2f ms\n",
               (t1 - t0) * 1e3, (t2 - t1) * 1e3, (t3 - t2) * 1e3, (t5 - t4) * 1e3, (t7 - t6) * 1e3, (t8 - t7) * 1e3,
               (t9 - t8) * 1e3, (t10 - t9) * 1e3);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    std::wstring url = argv[1], folder = argv[2];
    if (folder.back() != L'\\') folder += L'\\';
    int rounds = argc > 3 ? _wtoi(argv[3]) : 5;
    if (rounds < 0) return Steps(url, folder);
    std::vector<Variant> variants = {
        {"plain 64 KiB"},
        {"+ worker thread", 64 * 1024, true},
        {"+ post per read", 64 * 1024, true, true},
        {"+ lock per write", 64 * 1024, true, false, true},
        {"+ part file, rename", 64 * 1024, true, false, false, true},
        {"plain 256 KiB", 256 * 1024, true},
        {"plain 1 MiB", 1024 * 1024, true},
        {"plain 4 MiB", 4096 * 1024, true},
        {"plain 1 MiB + post per read", 1024 * 1024, true, true},
        {"1 MiB, what is available", 1024 * 1024, true, false, false, false, false, true},
        {"CHttpGetTask", 0, false, false, false, false, true},
    };
    // each variant's rate over the plain loop's in the same round
    std::vector<std::vector<double>> ratios(variants.size()), rates(variants.size());
    std::vector<double> readSize(variants.size());
    std::vector<std::vector<double>> cpuOwn(variants.size()), cpuServer(variants.size());
    std::wstring server = winecpu::FindProcess("wineserver"), self = winecpu::FindProcess("download_parts");
    printf("wineserver %ls, this program %ls\n", server.empty() ? L"not found" : server.c_str(), self.c_str());
    for (int i = 0; i <= rounds; i++) {  // round 0 warms up
        for (size_t k = 0; k < variants.size(); k++) {
            // Every other round runs the variants backwards, so none always follows the same one.
            size_t j = i % 2 ? variants.size() - 1 - k : k;
            DeleteFileW((folder + L"parts.bin").c_str());
            double c0 = winecpu::CpuOf(self), s0 = server.empty() ? 0 : winecpu::CpuOf(server);
            double t0 = Now();
            Result r = Run(variants[j], url, folder);
            double rate = r.bytes / 1e6 / (Now() - t0);
            double c1 = winecpu::CpuOf(self), s1 = server.empty() ? 0 : winecpu::CpuOf(server);
            if (r.bytes <= 0) {
                printf("%s: transfer failed\n", variants[j].name);
                return 1;
            }
            if (i == 0) continue;
            rates[j].push_back(rate);
            cpuOwn[j].push_back((c1 - c0) * 1e3);
            cpuServer[j].push_back((s1 - s0) * 1e3);
            if (r.reads) readSize[j] = double(r.bytes) / r.reads;
        }
    }
    DeleteFileW((folder + L"parts.bin").c_str());
    for (size_t j = 0; j < variants.size(); j++) {
        for (size_t i = 0; i < rates[j].size(); i++) ratios[j].push_back(rates[j][i] / rates[0][i]);
        std::vector<double> s = ratios[j], r = rates[j];
        std::sort(s.begin(), s.end());
        std::sort(r.begin(), r.end());
        std::sort(cpuOwn[j].begin(), cpuOwn[j].end());
        std::sort(cpuServer[j].begin(), cpuServer[j].end());
        printf("%-28s %6.1f MB/s  ratio %.2f (%.2f-%.2f)  cpu ms: own %4.0f wineserver %4.0f", variants[j].name,
               r[r.size() / 2], s[s.size() / 2], s.front(), s.back(), cpuOwn[j][cpuOwn[j].size() / 2],
               cpuServer[j][cpuServer[j].size() / 2]);
        if (readSize[j] > 0) printf("  %.0f bytes/read", readSize[j]);
        printf("\n");
    }
    return 0;
}
