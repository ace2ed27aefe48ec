// The update check at a distance: from the moment the engine reports a phone with 300 apps
// ready to the last of the catalogue's answers in the manage window, against one request of the
// same check done plainly (one WinINet GET of thirty names, read to its end), with the catalogue
// answering every request 200 ms late.
//
// The program side is the connection monitor as the product runs it: Debian's adb server and the
// simulated phone behind it, the monitor's own engine events (forwarded by this program, which
// notes the time of the "ready" event), its loading of the phone's apps, and the manage window's
// part played by a hidden window that starts the check on "device ready" as the manage window
// does. Each round unplugs the phone and plugs it in again.
//
// The baseline is the first request of the same check, fetched in this process with the platform's
// plain calls: InternetOpen, InternetOpenUrl, reads until the end. One warm-up round of both, then
// ROUNDS rounds, the side that goes first alternating. Prints every round, each side's median with
// its spread, and a closing goal line.
//
//   update_check_bench.exe <catalogue base address> [ROUNDS]
// (run with the adb_sim fixture's variables: ANDROID_ADB_SERVER_PORT, MINIZUM_SIM_PHONE_SERIAL, ...)
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "base/strings.h"
#include "device/phone_engine.h"
#include "device/update_check.h"
#include "device/usb_connection_helper.h"
#include "net/http_client.h"
#include "shell/messages.h"
#include "tests/adb_sim/sim_phone.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kApps = 300;
constexpr DWORD kWait = 60000;

double NowMs() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart * 1000.0 / freq.QuadPart;
}

std::atomic<double> readyAt{0};  // when the engine last reported the phone ready

// Plays the manage window: starts the check on "device ready", counts the answers' lists.
struct ManageStandIn {
    HWND hwnd = nullptr;
    USBConnectionHelper* monitor = nullptr;
    std::wstring catalogue;
    int gone = 0;
    int lists = 0;
    size_t apps = 0;
    double loadedAt = 0;    // "device ready": the phone's apps are loaded
    double firstListAt = 0;
    double lastListAt = 0;  // the latest list's arrival

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = (ManageStandIn*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
        if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
        switch (msg) {
            case WM_MANAGE_DEVICE_READY:
                self->loadedAt = NowMs();
                self->monitor->StartUpdateCheck(self->catalogue);
                return 0;
            case WM_MANAGE_DEVICE_GONE: self->gone++; return 0;
            case WM_MANAGE_APPLIST: {
                std::unique_ptr<InstalledAppList> list((InstalledAppList*)wp);
                self->lastListAt = NowMs();
                if (self->lists++ == 0) self->firstListAt = self->lastListAt;
                self->apps += list->size();
                return 0;
            }
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
};

void OnEngineEvent(DeviceInfo info, void* context) {
    if (info.ready) readyAt = NowMs();
    static_cast<USBConnectionHelper*>(context)->HandleDeviceEvent(info);
}

// One GET read to its end with the platform's calls; milliseconds, or -1 when it failed.
double PlainRequest(const std::wstring& url) {
    double t0 = NowMs();
    HINTERNET root = InternetOpenW(L"minizum2", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET req = root ? InternetOpenUrlW(root, url.c_str(), nullptr, 0,
                                            INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0)
                         : nullptr;
    DWORD status = 0, size = sizeof(status);
    if (req) HttpQueryInfoW(req, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
    std::vector<char> buf(64 * 1024);
    size_t total = 0;
    DWORD n = 0;
    while (req && InternetReadFile(req, buf.data(), (DWORD)buf.size(), &n) && n > 0) total += n;
    if (req) InternetCloseHandle(req);
    if (root) InternetCloseHandle(root);
    double t1 = NowMs();
    return status == 200 && total > 0 ? t1 - t0 : -1;
}

struct Spread {
    double median, low, high;
};

Spread Of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: update_check_bench.exe <catalogue base address> [ROUNDS]\n");
        return 2;
    }
    const std::wstring catalogue = argv[1];
    const int rounds = argc > 2 ? _wtoi(argv[2]) : 9;
    const std::string serial = sim::Serial();
    if (serial.empty() || !sim::WaitState(serial, "device")) {
        fprintf(stderr, "the simulated phone is not on line (run through bench/update_check_bench.sh)\n");
        return 1;
    }
    // The phone's third-party apps: exactly kApps, each one the catalogue has a newer version of.
    Json::Value packages(Json::objectValue);
    std::vector<std::string> names;
    {
        sim::State phone;
        for (int i = 0; i < kApps; i++) names.push_back(str::FormatA("bench.app.a%03d", i));
        for (const std::string& name : names) {
            // One write per app would take minutes with 300: build the list once.
            Json::Value p;
            p["versionCode"] = 1;
            p["versionName"] = "1";
            p["minSdk"] = 21;
            p["targetSdk"] = 29;
            p["label"] = name;
            p["system"] = false;
            p["installer"] = Json::Value();
            p["path"] = "/data/app/" + name + "-1/base.apk";
            p["splits"] = Json::Value(Json::arrayValue);
            p["installLocation"] = "auto";
            p["firstInstallTime"] = "2024-01-01 08:00:00";
            p["lastUpdateTime"] = "2024-01-01 08:00:00";
            packages[name] = p;
        }
        if (!phone.Set("packages", packages)) {
            fprintf(stderr, "the phone's apps cannot be set\n");
            return 1;
        }
    }
    const std::wstring firstRequest = update_check::BuildRequests(names, catalogue).at(0).url;
    const int batches = (int)update_check::BuildRequests(names, catalogue).size();

    // As the program does at start.
    if (!http::AllowConnectionsPerServer(32)) fprintf(stderr, "WinINet kept its connection limit\n");
    testing_support::ScratchFolder temp;
    ManageStandIn manage;
    manage.catalogue = catalogue;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ManageStandIn::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"UpdateCheckBenchManage";
    RegisterClassW(&wc);
    manage.hwnd = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(manage.hwnd, GWLP_USERDATA, (LONG_PTR)&manage);
    auto* monitor = new USBConnectionHelper();  // never deleted, like the program's own
    manage.monitor = monitor;
    monitor->SetManageWindow(manage.hwnd);
    monitor->SetTempFolder(temp.Path());

    // The phone is on line already: the first "ready" comes as the engine starts listening.
    engine::StartListening(&OnEngineEvent, kEngineClient, kEngineKey, monitor);
    auto checkDone = [&] { return manage.lists >= batches && monitor->PendingDownloads() == 0; };
    if (!testing_support::PumpUntil(checkDone, kWait)) {
        fprintf(stderr, "the first check did not end: %d of %d lists\n", manage.lists, batches);
        return 1;
    }

    // One round of the program's side: unplug, plug, and time "ready" to the last list.
    auto program = [&](double* check, double* load, double* first) -> bool {
        int gone = manage.gone;
        if (!sim::Unplug(serial) || !testing_support::PumpUntil([&] { return manage.gone > gone; }, kWait)) {
            fprintf(stderr, "the phone did not leave\n");
            return false;
        }
        manage.lists = 0;
        manage.apps = 0;
        readyAt = 0;
        if (!sim::Plug(serial) || !testing_support::PumpUntil(checkDone, kWait)) {
            fprintf(stderr, "the check did not end: %d of %d lists\n", manage.lists, batches);
            return false;
        }
        if (manage.apps != (size_t)kApps) {
            fprintf(stderr, "the check found %zu apps, not %d\n", manage.apps, kApps);
            return false;
        }
        *check = manage.lastListAt - readyAt;
        *load = manage.loadedAt - readyAt;
        *first = manage.firstListAt - readyAt;
        return true;
    };

    std::vector<double> checks, requests, ratios, loads;
    for (int r = 0; r <= rounds; r++) {
        double check = 0, load = 0, first = 0, request = 0;
        for (int side = 0; side < 2; side++) {
            bool programFirst = r % 2 == 0;
            if ((side == 0) == programFirst) {
                if (!program(&check, &load, &first)) return 1;
            } else if ((request = PlainRequest(firstRequest)) < 0) {
                fprintf(stderr, "round %d: the plain request failed\n", r);
                return 1;
            }
        }
        printf("round %d%s: check %.0f ms (apps loaded after %.0f ms, first answer after %.0f ms), one request %.0f ms, "
               "ratio %.2f\n",
               r, r == 0 ? " (warm-up)" : "", check, load, first, request, check / request);
        fflush(stdout);
        if (r == 0) continue;
        checks.push_back(check);
        loads.push_back(load);
        requests.push_back(request);
        ratios.push_back(check / request);
    }
    Spread c = Of(checks), l = Of(loads), q = Of(requests), k = Of(ratios);
    printf("check:       median %.0f ms (%.0f-%.0f), of which loading the apps %.0f ms (%.0f-%.0f)\n", c.median,
           c.low, c.high, l.median, l.low, l.high);
    printf("one request: median %.0f ms (%.0f-%.0f)\n", q.median, q.low, q.high);
    printf("update check against one request: median ratio %.2f (spread %.2f-%.2f over %d rounds; goal <= 1.5: %s)\n",
           k.median, k.low, k.high, rounds, k.median <= 1.5 ? "met" : "NOT met");
    engine::StopListening();
    return 0;
}
