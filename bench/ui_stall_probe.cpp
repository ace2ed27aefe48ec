// The UI stall benchmark's probe (bench/ui_stall_bench.sh), run in a process of its own in the
// product's Wine prefix; the soak (bench/soak.sh) uses its window commands and its counts. From the
// first "start" on, one thread per window sends WM_NULL with SendMessageTimeout every 10 ms to
// the main window, the manage window, the float window and the APK dialog; each answer's delay, from
// the call to its return, is a sample. A window that does not exist (yet) is not sampled; one that
// goes away is looked for again. Windows are found among the top-level windows of minizum.exe
// processes by class and caption:
//   main    "wnd.Dialog" (our dialogs' class) "迷你柯维萨", no tool-window style (the float window has the same caption)
//   float   "wnd.Dialog" "迷你柯维萨" with the tool-window style
//   manage  "wnd.Dialog" with no caption, the tool-window style and no owner (the shell around the page)
//   apk     "wnd.Dialog" "迷你柯维萨应用安装器" (its own process, started from the file)
//   the settings box, for the load: "wnd.Dialog" "设置"
//
// The script drives it through standard input, one command a line; each command answers one line
// "ok <command> [...]" or "fail <command> <why>" (results come before it):
//   start STEP             a round begins with step STEP: samples from now on count (sends started
//                          earlier do not)
//   mark STEP              the load's next step begins (a word)
//   end                    prints "window <name> <samples> <longest ms> <timeouts> <step>" for each
//                          window, STEP the step during which its longest send began; stops counting
//   settings-open          the float window's menu command "设置"; waits until the box shows
//   settings-toggle        once the box's association box is enabled, a click on it (BM_CLICK, sent:
//                          it returns when the box's thread has handled it); then waits until the box
//                          is enabled again and its thread answers; answers its state before and after
//   settings-close         the box's Cancel; waits until the box is gone
//   apk-wait SECONDS       waits until the APK dialog shows
//   apk-close              the dialog's Cancel; waits until it is gone
//   settle SECONDS         waits until every window found answers within 50 ms for 2 s in a row
//   manage-open            a click on the float window (button down and up, posted), which shows the
//                          manage window; waits until it shows
//   manage-close           the same click again, which hides it; waits until it is hidden
//   counts                 "process <pid> handles <n> threads <n> private_kb <n>" for every minizum.exe
//                          process, from NtQuerySystemInformation (GetProcessHandleCount and
//                          GetGuiResources answer 0 under Wine)
//   list                   every top-level dialog window of minizum.exe processes (for checking)
//   quit
// Every wait is bounded; a send that takes longer than 120 s counts as a timeout with its delay.
#include <windows.h>
#include <winternl.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "res/resource.h"

namespace {

const wchar_t kDialogClass[] = L"wnd.Dialog";
const wchar_t kProgramCaption[] = L"\u8ff7\u4f60\u67ef\u7ef4\u8428";                          // the main and float windows
const wchar_t kApkCaption[] = L"\u8ff7\u4f60\u67ef\u7ef4\u8428\u5e94\u7528\u5b89\u88c5\u5668";  // the APK dialog
const wchar_t kSettingsCaption[] = L"\u8bbe\u7f6e";                                          // the settings box
const DWORD kEveryMs = 10;
const UINT kSendTimeoutMs = 120000;
const double kQuietMs = 50;

enum class Kind { Main, Manage, Float, Apk, Settings };

struct WindowFacts {
    HWND hwnd;
    DWORD pid, tid;
    std::wstring caption;
    LONG style, exStyle;
    HWND owner;
};

double NowMs() {
    static LARGE_INTEGER freq = [] { LARGE_INTEGER f; QueryPerformanceFrequency(&f); return f; }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)freq.QuadPart;
}

bool IsProductProcess(DWORD pid) {
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) return false;
    wchar_t path[MAX_PATH * 2] = {};
    DWORD n = ARRAYSIZE(path);
    bool ok = QueryFullProcessImageNameW(p, 0, path, &n) != FALSE;
    CloseHandle(p);
    if (!ok) return false;
    const wchar_t* name = wcsrchr(path, L'\\');
    return name && _wcsicmp(name + 1, L"minizum.exe") == 0;
}

// The top-level dialog windows of every process, hidden ones included.
std::vector<WindowFacts> Dialogs() {
    std::vector<WindowFacts> all;
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
            wchar_t cls[64] = {};
            if (!GetClassNameW(h, cls, ARRAYSIZE(cls)) || wcscmp(cls, kDialogClass) != 0) return TRUE;
            WindowFacts f{h, 0, 0, L"", 0, 0, nullptr};
            f.tid = GetWindowThreadProcessId(h, &f.pid);
            wchar_t caption[128] = {};
            // Another process's window: its caption is read from the window manager, no message is sent.
            GetWindowTextW(h, caption, ARRAYSIZE(caption));
            f.caption = caption;
            f.style = GetWindowLongW(h, GWL_STYLE);
            f.exStyle = GetWindowLongW(h, GWL_EXSTYLE);
            f.owner = GetWindow(h, GW_OWNER);
            reinterpret_cast<std::vector<WindowFacts>*>(lp)->push_back(f);
            return TRUE;
        },
        (LPARAM)&all);
    return all;
}

bool Matches(Kind kind, const WindowFacts& f) {
    bool tool = (f.exStyle & WS_EX_TOOLWINDOW) != 0;
    switch (kind) {
    case Kind::Main: return f.caption == kProgramCaption && !tool;
    case Kind::Float: return f.caption == kProgramCaption && tool;
    case Kind::Manage: return f.caption.empty() && tool && !f.owner;
    case Kind::Apk: return f.caption == kApkCaption;
    case Kind::Settings: return f.caption == kSettingsCaption;
    }
    return false;
}

HWND Find(Kind kind) {
    for (const WindowFacts& f : Dialogs())
        if (Matches(kind, f) && IsProductProcess(f.pid)) return f.hwnd;
    return nullptr;
}

HWND WaitFor(Kind kind, DWORD ms, bool visible) {
    double end = NowMs() + ms;
    do {
        HWND h = Find(kind);
        if (h && (!visible || IsWindowVisible(h))) return h;
        Sleep(50);
    } while (NowMs() < end);
    return nullptr;
}

bool WaitGone(HWND h, DWORD ms) {
    double end = NowMs() + ms;
    while (IsWindow(h)) {
        if (NowMs() > end) return false;
        Sleep(50);
    }
    return true;
}

// True when the window's thread answered within `ms`.
bool Answers(HWND h, UINT ms, DWORD_PTR* result = nullptr, UINT msg = WM_NULL) {
    DWORD_PTR r = 0;
    bool ok = SendMessageTimeoutW(h, msg, 0, 0, SMTO_NORMAL | SMTO_ERRORONEXIT, ms, &r) != 0;
    if (result) *result = r;
    return ok;
}

struct Slot {
    const char* name;
    Kind kind;
    std::mutex lock;
    long samples = 0;
    long timeouts = 0;
    double longest = 0;
    std::string longestStep = "-";
};

Slot g_slots[] = {{"main", Kind::Main}, {"manage", Kind::Manage}, {"float", Kind::Float}, {"apk", Kind::Apk}};
std::atomic<bool> g_quit{false};
std::mutex g_roundLock;
bool g_counting = false;
double g_roundStart = 0;
std::string g_step = "-";

void Sample(Slot* slot) {
    HWND h = nullptr;
    while (!g_quit) {
        if (!h || !IsWindow(h)) {
            h = Find(slot->kind);
            if (!h) {
                Sleep(50);
                continue;
            }
        }
        std::string stepAtSend;
        {
            std::lock_guard<std::mutex> round(g_roundLock);
            stepAtSend = g_step;
        }
        double t0 = NowMs();
        DWORD_PTR r = 0;
        bool answered = SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ERRORONEXIT, kSendTimeoutMs, &r) != 0;
        DWORD error = answered ? 0 : GetLastError();
        double delay = NowMs() - t0;
        if (!answered && error != ERROR_TIMEOUT && error != 0) {
            h = nullptr;  // the window or its thread went away while we waited: no answer to count
            continue;
        }
        {
            std::lock_guard<std::mutex> round(g_roundLock);
            if (g_counting && t0 >= g_roundStart) {
                std::lock_guard<std::mutex> guard(slot->lock);
                ++slot->samples;
                if (!answered) ++slot->timeouts;
                if (delay > slot->longest) {
                    slot->longest = delay;
                    slot->longestStep = stepAtSend;
                }
            }
        }
        double spent = NowMs() - t0;
        if (spent < kEveryMs) Sleep((DWORD)(kEveryMs - spent));
    }
}

void Reply(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    printf("\n");
    fflush(stdout);
}

void StartRound(const std::string& step) {
    std::lock_guard<std::mutex> round(g_roundLock);
    for (Slot& s : g_slots) {
        std::lock_guard<std::mutex> guard(s.lock);
        s.samples = s.timeouts = 0;
        s.longest = 0;
        s.longestStep = "-";
    }
    g_step = step;
    g_roundStart = NowMs();
    g_counting = true;
}

void EndRound() {
    std::lock_guard<std::mutex> round(g_roundLock);
    g_counting = false;
    for (Slot& s : g_slots) {
        std::lock_guard<std::mutex> guard(s.lock);
        Reply("window %s %ld %.1f %ld %s", s.name, s.samples, s.longest, s.timeouts, s.longestStep.c_str());
    }
}

void List() {
    for (const WindowFacts& f : Dialogs()) {
        if (!IsProductProcess(f.pid)) continue;
        std::string caption;
        for (wchar_t c : f.caption) {
            char buf[8];
            if (c < 0x80) caption += (char)c;
            else { snprintf(buf, sizeof buf, "\\u%04x", (unsigned)c); caption += buf; }
        }
        Reply("hwnd %p pid %lu tid %lu caption \"%s\" style %08lx exstyle %08lx owner %p visible %d", (void*)f.hwnd,
              f.pid, f.tid, caption.c_str(), (unsigned long)f.style, (unsigned long)f.exStyle, (void*)f.owner,
              IsWindowVisible(f.hwnd) ? 1 : 0);
    }
}

bool Settle(DWORD seconds) {
    double end = NowMs() + seconds * 1000.0, quietSince = NowMs();
    while (NowMs() < end) {
        bool quiet = true;
        for (Slot& s : g_slots) {
            HWND h = Find(s.kind);
            if (!h) continue;
            double t0 = NowMs();
            if (!Answers(h, 1000) && IsWindow(h)) quiet = false;
            if (NowMs() - t0 > kQuietMs) quiet = false;
        }
        if (!quiet) quietSince = NowMs();
        if (NowMs() - quietSince >= 2000) return true;
        Sleep(100);
    }
    return false;
}

void SettingsToggle() {
    HWND box = Find(Kind::Settings);
    HWND check = box ? GetDlgItem(box, IDC_SET_ASSOC_APK) : nullptr;
    if (!check) return Reply("fail settings-toggle no settings box with its association box");
    // A box that reads the association elsewhere is disabled until it knows: a person waits for it.
    double known = NowMs() + 60000;
    while (!IsWindowEnabled(check)) {
        if (!IsWindow(check) || NowMs() > known) return Reply("fail settings-toggle the box stayed disabled for 60 s");
        Sleep(20);
    }
    DWORD_PTR before = 0, after = 0;
    if (!Answers(check, 60000, &before, BM_GETCHECK)) return Reply("fail settings-toggle the box never answered");
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(check, BM_CLICK, 0, 0, SMTO_NORMAL, 90000, &ignored))
        return Reply("fail settings-toggle the click was not handled within 90 s");
    // A box that does the change elsewhere is disabled until it ends.
    double end = NowMs() + 90000;
    while (!(IsWindowEnabled(check) && Answers(check, 1000, &after, BM_GETCHECK))) {
        if (!IsWindow(check) || NowMs() > end) return Reply("fail settings-toggle the box stayed disabled for 90 s");
        Sleep(50);
    }
    Reply("ok settings-toggle %d->%d", (int)before, (int)after);
}

// Every minizum.exe process's handles, threads and private bytes, as the system counts them.
void Counts() {
    std::vector<char> buffer(1 << 20);
    ULONG needed = 0;
    NTSTATUS status;
    while ((status = NtQuerySystemInformation(SystemProcessInformation, buffer.data(), (ULONG)buffer.size(),
                                              &needed)) == (NTSTATUS)0xC0000004L /* length mismatch */ &&
           buffer.size() < (64u << 20))
        buffer.resize(buffer.size() * 2);
    if (status != 0) return Reply("fail counts NtQuerySystemInformation answered 0x%08lx", (unsigned long)status);
    for (char* at = buffer.data();;) {
        auto* p = reinterpret_cast<SYSTEM_PROCESS_INFORMATION*>(at);
        std::wstring name(p->ImageName.Buffer ? p->ImageName.Buffer : L"", p->ImageName.Length / sizeof(wchar_t));
        if (_wcsicmp(name.c_str(), L"minizum.exe") == 0)
            Reply("process %lu handles %lu threads %lu private_kb %llu", (unsigned long)(ULONG_PTR)p->UniqueProcessId,
                  (unsigned long)p->HandleCount, (unsigned long)p->NumberOfThreads,
                  (unsigned long long)p->PrivatePageCount / 1024);
        if (!p->NextEntryOffset) break;
        at += p->NextEntryOffset;
    }
    Reply("ok counts");
}

void StartSamplers();

void Command(const std::string& line) {
    char word[64] = {}, arg[64] = {};
    sscanf(line.c_str(), "%63s %63s", word, arg);
    std::string cmd = word;
    unsigned seconds = (unsigned)strtoul(arg, nullptr, 10);
    if (cmd == "start") {
        StartSamplers();
        StartRound(arg[0] ? arg : "-");
        Reply("ok start");
    } else if (cmd == "mark") {
        std::lock_guard<std::mutex> round(g_roundLock);
        g_step = arg[0] ? arg : "-";
        Reply("ok mark");
    } else if (cmd == "end") {
        EndRound();
        Reply("ok end");
    } else if (cmd == "list") {
        List();
        Reply("ok list");
    } else if (cmd == "settings-open") {
        HWND floatWindow = Find(Kind::Float);
        if (!floatWindow) return Reply("fail settings-open no float window");
        PostMessageW(floatWindow, WM_COMMAND, MAKEWPARAM(ID_FLOAT_SETTINGS, 0), 0);
        if (!WaitFor(Kind::Settings, 60000, true)) return Reply("fail settings-open the box did not show within 60 s");
        Reply("ok settings-open");
    } else if (cmd == "settings-toggle") {
        SettingsToggle();
    } else if (cmd == "settings-close") {
        HWND box = Find(Kind::Settings);
        if (!box) return Reply("fail settings-close no settings box");
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        if (!WaitGone(box, 60000)) return Reply("fail settings-close the box stayed for 60 s");
        Reply("ok settings-close");
    } else if (cmd == "apk-wait") {
        if (!WaitFor(Kind::Apk, (seconds ? seconds : 60) * 1000, true))
            return Reply("fail apk-wait the APK dialog did not show within %u s", seconds ? seconds : 60);
        Reply("ok apk-wait");
    } else if (cmd == "apk-close") {
        HWND dialog = Find(Kind::Apk);
        if (!dialog) return Reply("fail apk-close no APK dialog");
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        if (!WaitGone(dialog, 60000)) return Reply("fail apk-close the dialog stayed for 60 s");
        Reply("ok apk-close");
    } else if (cmd == "manage-open" || cmd == "manage-close") {
        bool open = cmd == "manage-open";
        HWND floatWindow = Find(Kind::Float);
        if (!floatWindow) return Reply("fail %s no float window", cmd.c_str());
        HWND manage = Find(Kind::Manage);
        if ((manage && IsWindowVisible(manage)) == open) return Reply("fail %s the window is like that already", cmd.c_str());
        // The float window takes a click where the button went down and came up as one.
        PostMessageW(floatWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
        PostMessageW(floatWindow, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
        double end = NowMs() + 60000;
        for (;;) {
            manage = Find(Kind::Manage);
            if ((manage && IsWindowVisible(manage)) == open) break;
            if (NowMs() > end) return Reply("fail %s the window did not change within 60 s", cmd.c_str());
            Sleep(50);
        }
        Reply("ok %s", cmd.c_str());
    } else if (cmd == "counts") {
        Counts();
    } else if (cmd == "settle") {
        if (!Settle(seconds ? seconds : 120)) return Reply("fail settle a window kept stalling for %u s", seconds ? seconds : 120);
        Reply("ok settle");
    } else {
        Reply("fail %s unknown command", cmd.c_str());
    }
}

// The samplers start with the first round: a probe used only for its commands sends nothing.
void StartSamplers() {
    static bool started = false;
    if (started) return;
    started = true;
    for (Slot& s : g_slots) std::thread(Sample, &s).detach();
}

}  // namespace

int wmain() {
    char buf[512];
    Reply("ready");
    while (fgets(buf, sizeof buf, stdin)) {
        std::string line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        if (line == "quit") break;
        Command(line);
    }
    g_quit = true;
    // A sampler may sit in a send to a stalled window for up to 120 s: the process ends without it.
    fflush(stdout);
    ExitProcess(0);
}
