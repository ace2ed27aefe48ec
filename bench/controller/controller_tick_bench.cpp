// How cheap the download controller's once-a-second tick stays with 50 transfers at once from a
// loopback server, and how far behind the UI thread's message queue falls meanwhile. Figures are
// printed as ratios against the same measurements with nothing transferring, taken in this run.
//
//   controller_tick_bench.exe <base url of a file> <items>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/messages.h"
#include "shell/notify_proxy.h"
#include "shell/usage_event.h"
#include "tests/support/test_support.h"
#include "transfer/download_item.h"
#include "transfer/download_window_controller.h"
#include "ui/manage_dlg.h"

namespace {

// Stands in for the page: keeps only a count, like a page that is cheap to call.
class CountingPage : public IScriptSink {
  public:
    void RunScript(const std::wstring& script) override {
        calls++;
        bytes += script.size();
    }
    size_t calls = 0, bytes = 0;
};

// Takes the float window's messages and the latency markers.
class Receiver : public IMsgReceiver {
  public:
    void OnMessage(unsigned message, WPARAM, LPARAM lParam) override {
        if (message == kMarker) handledAt = (ULONGLONG)lParam, handled = true;
        else floatPosts++;
    }
    static constexpr UINT kMarker = WM_USER + 500;
    size_t floatPosts = 0;
    bool handled = false;
    ULONGLONG handledAt = 0;
};

double NowUs() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart * 1e6 / freq.QuadPart;
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Mean cost of one tick, in microseconds, over `rounds` ticks with the queue drained between.
double TickCost(CDownloadWindowController& c, int rounds) {
    double total = 0;
    for (int i = 0; i < rounds; i++) {
        double t0 = NowUs();
        c.Tick();
        total += NowUs() - t0;
        Pump();
    }
    return total / rounds;
}

struct Latency {
    double meanMs = 0, maxMs = 0;
};

// How long a message posted to the UI thread waits before it is handled, sampled every 100 ms
// for `ms` while the thread runs its normal message loop.
Latency QueueLatency(HWND marker, Receiver& r, DWORD ms) {
    std::vector<double> samples;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        r.handled = false;
        double t0 = NowUs();
        PostMessageW(marker, Receiver::kMarker, 0, 0);
        // Everything queued before the marker is handled first; the marker is there, so
        // GetMessage cannot wait for ever.
        MSG msg;
        while (!r.handled && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        samples.push_back((NowUs() - t0) / 1000);
        testing_support::PumpUntil([] { return false; }, 100);
    }
    Latency l;
    for (double s : samples) l.meanMs += s, l.maxMs = std::max(l.maxMs, s);
    l.meanMs /= samples.empty() ? 1 : samples.size();
    return l;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: controller_tick_bench <file url> <items>\n");
        return 2;
    }
    std::wstring url = argv[1];
    int count = _wtoi(argv[2]);
    testing_support::ScratchFolder folder;
    CountingPage page;
    Receiver receiver;
    CNotifyProxy window;
    window.Create();
    for (UINT m : {WM_FLOAT_TRANSFER, WM_FLOAT_BATTERY, WM_FLOAT_NO_DEVICE, Receiver::kMarker})
        window.Register(m, &receiver);
    CManageDlg dlg;
    dlg.SetPage(&page);
    dlg.SetFloatWindow(window.GetHwnd());
    CDownloadWindowController controller(&dlg, folder.Path());

    double idleTick = TickCost(controller, 500);
    Latency idleQueue = QueueLatency(window.GetHwnd(), receiver, 3000);

    for (int i = 0; i < count; i++)
        controller.AddItem(url + L"&n=" + std::to_wstring(i), L"com.bench", 0, L"bench" + std::to_wstring(i), L"", L"");
    auto running = [&] {
        int n = 0;
        for (size_t i = 0; i < controller.ItemCount(); i++) {
            CHttpGetTask* t = controller.ItemAt(i)->Task();
            if (t->IsRunning() && t->GetDownloaded() > 0) n++;
        }
        return n;
    };
    if (!testing_support::PumpUntil([&] { return running() == count; }, 30000)) {
        fprintf(stderr, "only %d of %d transfers started\n", running(), count);
        return 1;
    }
    size_t callsBefore = page.calls;
    double busyTick = TickCost(controller, 500);
    size_t scriptsPerTick = (page.calls - callsBefore) / 500;
    Latency busyQueue = QueueLatency(window.GetHwnd(), receiver, 5000);
    int stillRunning = running();

    printf("transfers running during the measurement: %d of %d\n", stillRunning, count);
    printf("tick, nothing transferring:   %8.1f us\n", idleTick);
    printf("tick, %d transferring:        %8.1f us  (%zu page calls per tick)  ratio %.1f\n", count, busyTick,
           scriptsPerTick, busyTick / idleTick);
    printf("queue wait, idle:             %8.2f ms mean, %.2f ms max\n", idleQueue.meanMs, idleQueue.maxMs);
    printf("queue wait, %d transferring:  %8.2f ms mean, %.2f ms max  ratio %.1f\n", count, busyQueue.meanMs,
           busyQueue.maxMs, busyQueue.meanMs / (idleQueue.meanMs > 0 ? idleQueue.meanMs : 1));
    printf("tick share of one second with %d transfers: %.3f %%\n", count, busyTick / 1e4);
    for (size_t i = controller.ItemCount(); i-- > 0;) controller.DeleteItem(controller.ItemAt(i)->Id());
    UsageEvent::WaitForUploads(20000);
    return stillRunning == count ? 0 : 1;
}
