// What the download controller's once-a-second tick costs the UI thread with 50 rows, and how
// long a message posted to that thread waits meanwhile.
//
// The manage page is a stand-in (page_stand_in.js, started as the page engine's bridge is, over
// the same loopback link): every page call of the controller goes to it as the page control
// sends it, the script text in a JSON line written to the link on the UI thread, and the stand-in
// runs each text against the page's download functions and counts what does not fit.
//
// The controller ticks on its own 1-second timer while this thread runs an ordinary message
// loop. A tick's cost is the time spent dispatching that timer's message. A second thread posts
// a marker message to the UI thread every 70-130 ms (at random, so that the samples fall at every
// point of the second); a marker's wait runs from its posting to its handling.
//
// Two states, measured the same way: all rows transferring (200 kB/s each from the loopback test
// server), and the baseline, the same rows paused. A warm-up phase of each comes first and is
// not counted; then ROUNDS rounds of both, the state that comes first alternating, each phase
// TICKS ticks long. Between phases the rows are paused or resumed and the phase starts once
// every transfer has stopped, or has received bytes again. Prints every tick (its cost, its page
// calls, the part of its cost spent handing their texts to the link, and the waits of the markers
// that followed it), each state's median with its spread
// (lowest-highest), the ratios against the baseline, and what the stand-in received.
//
//   controller_tick_bench.exe <file url> <items> <node> <stand-in script, Linux path> [ROUNDS] [TICKS]
#include <windows.h>

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/strings.h"
#include "device/usb_connection_helper.h"
#include "shell/messages.h"
#include "shell/notify_proxy.h"
#include "shell/usage_event.h"
#include "tests/support/test_support.h"
#include "transfer/download_item.h"
#include "transfer/download_window_controller.h"
#include "web/chromium_link.h"
#include "ui/manage/manage_dlg.h"

namespace {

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

// The page: the script texts go over the link as the page control sends them.
class StandInPage : public IScriptSink, public ChromiumLink::Listener {
  public:
    bool Start(const BridgeCommand& command) {
        link_ = ChromiumLink::Start(command, 1, this);
        return link_ && testing_support::WaitUntil([&] { return link_->BridgePid() != 0 || link_->Closed(); }, 30000) &&
               link_->BridgePid() != 0;
    }
    void RunScript(const std::wstring& script) override {
        double t0 = NowUs();
        calls++;
        bytes += script.size();
        Json::Value m;
        m["code"] = str::WideToUtf8(script);
        m["op"] = "script";
        m["page"] = 1;
        link_->Send(m);
        sendUs += NowUs() - t0;
    }
    // The stand-in's count of what it ran; null when it does not answer within 10 s.
    std::unique_ptr<Json::Value> Tally() {
        Json::Value ask;
        ask["op"] = "tally";
        link_->Send(ask);
        std::unique_lock<std::mutex> hold(lock_);
        answered_.wait_for(hold, std::chrono::seconds(10), [&] { return tally_ != nullptr || closed_; });
        return std::move(tally_);
    }
    void Close() {
        if (link_) link_->Close();
    }
    void OnLinkMessage(int, const Json::Value& message) override {
        if (message["ev"].asString() != "tally") return;
        std::lock_guard<std::mutex> hold(lock_);
        tally_ = std::make_unique<Json::Value>(message);
        answered_.notify_all();
    }
    void OnLinkClosed(int, const std::string& why) override {
        std::lock_guard<std::mutex> hold(lock_);
        closed_ = true;
        closedWhy_ = why;
        answered_.notify_all();
    }
    size_t calls = 0, bytes = 0;
    double sendUs = 0;  // spent handing texts to the link

  private:
    std::shared_ptr<ChromiumLink> link_;
    std::mutex lock_;
    std::condition_variable answered_;
    std::unique_ptr<Json::Value> tally_;
    bool closed_ = false;
    std::string closedWhy_;
};

// Posts a marker to `window` at random moments 70-130 ms apart and notes when each was posted.
class Marker {
  public:
    static constexpr UINT kMessage = WM_USER + 500;
    explicit Marker(HWND window) : window_(window), postedAt_(kMax) {}
    ~Marker() { Stop(); }
    void Start() {
        thread_ = std::thread([this] {
            std::mt19937 random(12345);
            std::uniform_int_distribution<int> gap(70, 130);
            while (!stop_) {
                Sleep(gap(random));
                size_t i = next_;
                if (i >= kMax) break;
                postedAt_[i] = NowUs();
                next_ = i + 1;
                PostMessageW(window_, kMessage, (WPARAM)i, 0);
            }
        });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    double PostedAt(size_t i) const { return postedAt_[i]; }

  private:
    static constexpr size_t kMax = 1 << 16;
    HWND window_;
    std::vector<double> postedAt_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The float window's messages and the markers.
class Receiver : public IMsgReceiver {
  public:
    void OnMessage(unsigned message, WPARAM wParam, LPARAM) override {
        if (message == Marker::kMessage && marker) waits.push_back((NowUs() - marker->PostedAt(wParam)) / 1000);
        else floatPosts++;
    }
    const Marker* marker = nullptr;
    std::vector<double> waits;  // ms, in the order handled
    size_t floatPosts = 0;
};

struct Spread {
    double median = 0, low = 0, high = 0;
};

Spread SpreadOf(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

// The figures of one state, over its counted phases.
struct State {
    const char* name;
    std::vector<double> tickUs, waitMs, tickMaxWaitMs;
};

class Bench {
  public:
    Bench(CDownloadWindowController& controller, StandInPage& page, Receiver& receiver)
        : controller_(controller), page_(page), receiver_(receiver) {}

    int Running() const {
        int n = 0;
        for (size_t i = 0; i < controller_.ItemCount(); i++) {
            CHttpGetTask* t = controller_.ItemAt(i)->Task();
            if (t->IsRunning() && t->GetDownloaded() > 0) n++;
        }
        return n;
    }

    // Pauses or resumes every row; true once every transfer has stopped, or has received bytes
    // since it was resumed.
    bool Switch(bool transferring) {
        std::vector<long long> before;
        for (size_t i = 0; i < controller_.ItemCount(); i++) {
            CDownloadItem* item = controller_.ItemAt(i);
            before.push_back(item->Task()->GetDownloaded());
            if (transferring) controller_.ResumeItem(item->Id());
            else controller_.PauseItem(item->Id());
        }
        return testing_support::PumpUntil(
            [&] {
                for (size_t i = 0; i < controller_.ItemCount(); i++) {
                    CHttpGetTask* t = controller_.ItemAt(i)->Task();
                    if (transferring ? !(t->IsRunning() && t->GetDownloaded() > before[i]) : t->IsRunning()) return false;
                }
                return true;
            },
            30000);
    }

    // Runs the message loop for `ticks` of the controller's own ticks, and until the tick after
    // them: a tick's line shows the markers handled after it and before the next tick.
    bool Phase(State* state, const char* label, int ticks) {
        HWND timerWindow = controller_.ProxyWindow();
        std::vector<double> costs;
        int seen = 0;
        size_t markStart = 0;
        size_t callsBefore = 0, bytesBefore = 0;
        double sendBefore = 0, sendInTick = 0;
        DWORD deadline = GetTickCount() + (ticks + 5) * 2000;
        MSG msg;
        auto report = [&] {
            std::vector<double> waits(receiver_.waits.begin() + markStart, receiver_.waits.end());
            Spread w = SpreadOf(waits);
            double cost = costs.back();
            printf("%s tick %d: %7.0f us, %zu page calls (%.1f kB, %.0f us of the tick handing them to the link); "
                   "queue wait after it: median %.2f ms, max %.2f ms (%zu markers)\n",
                   label, seen, cost, page_.calls - callsBefore, (page_.bytes - bytesBefore) / 1000.0, sendInTick,
                   w.median, w.high, waits.size());
            if (state) {
                state->tickUs.push_back(cost);
                state->waitMs.insert(state->waitMs.end(), waits.begin(), waits.end());
                state->tickMaxWaitMs.push_back(w.high);
            }
        };
        while (GetTickCount() < deadline) {
            if (GetMessageW(&msg, nullptr, 0, 0) <= 0) return false;
            if (msg.message == WM_TIMER && msg.hwnd == timerWindow) {
                if (seen >= 1) report();
                if (seen == ticks) {
                    DispatchMessageW(&msg);  // the controller keeps its tick; the next phase times its own
                    return true;
                }
                size_t calls = page_.calls, bytes = page_.bytes;
                sendBefore = page_.sendUs;
                double t0 = NowUs();
                DispatchMessageW(&msg);
                costs.push_back(NowUs() - t0);
                sendInTick = page_.sendUs - sendBefore;
                seen++;
                callsBefore = calls, bytesBefore = bytes;
                markStart = receiver_.waits.size();
                continue;
            }
            DispatchMessageW(&msg);
        }
        fprintf(stderr, "%s: the controller's timer did not tick %d times within %d s\n", label, ticks, (ticks + 5) * 2);
        return false;
    }

  private:
    CDownloadWindowController& controller_;
    StandInPage& page_;
    Receiver& receiver_;
};

void PrintState(const State& s) {
    Spread t = SpreadOf(s.tickUs), w = SpreadOf(s.waitMs), m = SpreadOf(s.tickMaxWaitMs);
    printf("%-22s tick median %7.0f us (%.0f-%.0f) over %zu ticks; queue wait median %.2f ms (%.2f-%.2f) over %zu "
           "markers; each second's longest wait median %.2f ms (%.2f-%.2f)\n",
           s.name, t.median, t.low, t.high, s.tickUs.size(), w.median, w.low, w.high, s.waitMs.size(), m.median, m.low,
           m.high);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: controller_tick_bench <file url> <items> <node> <stand-in script> [rounds] [ticks]\n");
        return 2;
    }
    std::wstring url = argv[1];
    int count = _wtoi(argv[2]);
    int rounds = argc > 5 ? _wtoi(argv[5]) : 3;
    int ticks = argc > 6 ? _wtoi(argv[6]) : 5;
    if (count < 1 || rounds < 1 || ticks < 1) return 2;
    testing_support::ScratchFolder folder;

    StandInPage page;
    BridgeCommand command;
    command.node = argv[3];
    command.script = str::WideToUtf8(argv[4]);
    command.stateDir = "/tmp";
    command.logFile = "/dev/null";
    if (!page.Start(command)) {
        fprintf(stderr, "the page stand-in did not connect\n");
        return 1;
    }

    Receiver receiver;
    CNotifyProxy window;
    window.Create();
    for (UINT m : {WM_FLOAT_TRANSFER, WM_FLOAT_BATTERY, WM_FLOAT_NO_DEVICE, Marker::kMessage})
        window.Register(m, &receiver);
    Marker marker(window.GetHwnd());
    receiver.marker = &marker;
    USBConnectionHelper monitor;  // no phone
    CManageDlg dlg;
    dlg.SetPage(&page);
    dlg.SetConnectionHelper(&monitor);
    dlg.SetFloatWindow(window.GetHwnd());
    int status = 0;
    {
        CDownloadWindowController controller(&dlg, folder.Path());
        Bench bench(controller, page, receiver);
        for (int i = 0; i < count; i++)
            controller.AddItem(url + L"&n=" + std::to_wstring(i), L"com.bench", 0, L"bench" + std::to_wstring(i), L"",
                               L"");
        if (!testing_support::PumpUntil([&] { return bench.Running() == count; }, 30000)) {
            fprintf(stderr, "only %d of %d transfers started\n", bench.Running(), count);
            return 1;
        }
        marker.Start();
        State busy{"rows transferring:"}, idle{"rows paused (baseline):"};
        bool ok = bench.Phase(nullptr, "warm-up transferring", 2) && bench.Switch(false) &&
                  bench.Phase(nullptr, "warm-up paused", 2);
        bool transferring = false;
        for (int r = 1; ok && r <= rounds; r++) {
            // Odd rounds: transferring first; even rounds: paused first.
            for (bool wantBusy : {r % 2 == 1, r % 2 == 0}) {
                if (wantBusy != transferring) {
                    if (!bench.Switch(wantBusy)) {
                        fprintf(stderr, "round %d: the rows did not %s within 30 s (%d running)\n", r,
                                wantBusy ? "resume" : "pause", bench.Running());
                        ok = false;
                        break;
                    }
                    transferring = wantBusy;
                }
                std::string label = "round " + std::to_string(r) + (wantBusy ? " transferring" : " paused");
                ok = bench.Phase(wantBusy ? &busy : &idle, label.c_str(), ticks);
                if (ok && wantBusy && bench.Running() != count) {
                    fprintf(stderr, "%s: only %d of %d transfers ran to the phase's end\n", label.c_str(),
                            bench.Running(), count);
                    ok = false;
                }
                if (!ok) break;
            }
        }
        marker.Stop();
        if (!ok) status = 1;
        if (ok) {
            PrintState(idle);
            PrintState(busy);
            Spread bt = SpreadOf(busy.tickUs), it = SpreadOf(idle.tickUs), bw = SpreadOf(busy.waitMs),
                   iw = SpreadOf(idle.waitMs), bm = SpreadOf(busy.tickMaxWaitMs), im = SpreadOf(idle.tickMaxWaitMs);
            printf("transferring against paused: tick %.1f, queue wait %.2f, each second's longest wait %.2f (ratios of "
                   "the medians)\n",
                   bt.median / std::max(it.median, 1.0), bw.median / std::max(iw.median, 1e-3),
                   bm.median / std::max(im.median, 1e-3));
        }
        std::unique_ptr<Json::Value> tally = page.Tally();
        if (!tally) {
            fprintf(stderr, "the page stand-in did not answer\n");
            status = 1;
        } else {
            const Json::Value& t = *tally;
            printf("the page stand-in ran %d scripts (%.1f kB) on %d rows: AddDownloadItem %d, UpdateDownloadInfo %d, "
                   "UpdateDownloadStatus %d; %d errors\n",
                   t["scripts"].asInt(), t["bytes"].asDouble() / 1000, t["rows"].asInt(),
                   t["calls"]["AddDownloadItem"].asInt(), t["calls"]["UpdateDownloadInfo"].asInt(),
                   t["calls"]["UpdateDownloadStatus"].asInt(), t["errors"].asInt());
            for (const Json::Value& e : t["firstErrors"]) printf("  page error: %s\n", e.asString().c_str());
            if (t["errors"].asInt() != 0 || t["scripts"].asUInt64() != page.calls || t["rows"].asInt() != count)
                status = 1;
        }
        if (ok) {
            Spread bt = SpreadOf(busy.tickUs), bw = SpreadOf(busy.waitMs), bm = SpreadOf(busy.tickMaxWaitMs);
            printf("with %d rows transferring: tick median %.0f us (%.0f-%.0f) = %.3f %% of its second; queue wait "
                   "median %.2f ms, each second's longest %.2f ms (%.2f-%.2f)\n",
                   count, bt.median, bt.low, bt.high, bt.median / 1e4, bw.median, bm.median, bm.low, bm.high);
        }
        for (size_t i = controller.ItemCount(); i-- > 0;) controller.DeleteItem(controller.ItemAt(i)->Id());
    }
    page.Close();
    UsageEvent::WaitForUploads(20000);
    return status;
}
