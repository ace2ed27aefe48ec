// The footprint and show benchmarks' hand (bench/footprint.sh, bench/show_bench.sh), run in the
// product's Wine prefix: it clicks the float window and hides the windows the way a person's
// clicks would, and tells when windows show. Windows are found among the top-level windows of
// minizum.exe processes by class and caption (as bench/ui_stall_probe.cpp finds them):
//   main    "wnd.Dialog" "迷你柯维萨" without the tool-window style
//   float   "wnd.Dialog" "迷你柯维萨" with the tool-window style
//   manage  "wnd.Dialog" with no caption, the tool-window style and no owner
//
// The commands come as arguments, run in order; each prints one line (times are milliseconds since
// 1970, the clock Linux's `date +%s%3N` reads):
//   wait-float MS          waits until the float window shows: "float <shown at> <process created at>"
//   double-click-float     posts a double click to the float window: "double-click <posted at>"
//   click-float            posts a click (down and up) to the float window: "click <posted at>"
//   hide-main              the main window's close command (it hides): "hide-main <posted at>"
//   hide-manage            asks the manage window to hide: "hide-manage <posted at>"
//   wait-visible WHICH 0|1 MS   waits until window WHICH (main, manage) is hidden (0) or shown (1):
//                          "visible WHICH 0|1 <at>"
//   sleep MS               waits (a click right after a double click counts as its end)
// A wait that runs out, or a window not found, prints "fail <command> <why>" and ends with 1.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

const wchar_t kDialogClass[] = L"wnd.Dialog";
const wchar_t kProgramCaption[] = L"\u8ff7\u4f60\u67ef\u7ef4\u8428";  // the main and float windows
const UINT kManageShellHide = WM_APP + 0x3d1;                        // the manage shell's hide request

enum class Kind { Main, Manage, Float };

long long EpochMs(FILETIME ft) {
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    return (long long)((u.QuadPart - 116444736000000000ULL) / 10000ULL);
}

long long NowMs() {
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    return EpochMs(ft);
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

struct Search {
    Kind kind;
    HWND found;
};

HWND Find(Kind kind) {
    Search s{kind, nullptr};
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            wchar_t cls[64] = {};
            if (!GetClassNameW(h, cls, ARRAYSIZE(cls)) || wcscmp(cls, kDialogClass) != 0) return TRUE;
            DWORD pid = 0;
            GetWindowThreadProcessId(h, &pid);
            wchar_t caption[128] = {};
            GetWindowTextW(h, caption, ARRAYSIZE(caption));
            bool tool = (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
            bool match = false;
            switch (s->kind) {
            case Kind::Main: match = wcscmp(caption, kProgramCaption) == 0 && !tool; break;
            case Kind::Float: match = wcscmp(caption, kProgramCaption) == 0 && tool; break;
            case Kind::Manage: match = caption[0] == 0 && tool && !GetWindow(h, GW_OWNER); break;
            }
            if (!match || !IsProductProcess(pid)) return TRUE;
            s->found = h;
            return FALSE;
        },
        (LPARAM)&s);
    return s.found;
}

bool KindNamed(const char* name, Kind* kind) {
    if (!strcmp(name, "main")) *kind = Kind::Main;
    else if (!strcmp(name, "manage")) *kind = Kind::Manage;
    else if (!strcmp(name, "float")) *kind = Kind::Float;
    else return false;
    return true;
}

int Fail(const char* command, const char* why) {
    printf("fail %s %s\n", command, why);
    fflush(stdout);
    return 1;
}

// When the process that owns `window` was created.
long long CreatedMs(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) return 0;
    FILETIME created, ended, kernel, user;
    long long ms = GetProcessTimes(p, &created, &ended, &kernel, &user) ? EpochMs(created) : 0;
    CloseHandle(p);
    return ms;
}

bool WaitVisible(Kind kind, bool want, DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND h = Find(kind);
        if (h && (IsWindowVisible(h) != FALSE) == want) return true;
        if (!h && !want) return true;
        if (GetTickCount() - start > ms) return false;
        Sleep(5);
    }
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    for (int i = 1; i < argc; ++i) {
        const char* c = argv[i];
        if (!strcmp(c, "wait-float") && i + 1 < argc) {
            DWORD ms = (DWORD)atoi(argv[++i]);
            if (!WaitVisible(Kind::Float, true, ms)) return Fail(c, "the float window did not show");
            long long at = NowMs();
            printf("float %lld %lld\n", at, CreatedMs(Find(Kind::Float)));
        } else if (!strcmp(c, "double-click-float") || !strcmp(c, "click-float")) {
            HWND f = Find(Kind::Float);
            if (!f) return Fail(c, "no float window");
            long long at = NowMs();
            if (c[0] == 'd') {
                PostMessageW(f, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, 30));
                printf("double-click %lld\n", at);
            } else {
                PostMessageW(f, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 30));
                PostMessageW(f, WM_LBUTTONUP, 0, MAKELPARAM(30, 30));
                printf("click %lld\n", at);
            }
        } else if (!strcmp(c, "hide-main")) {
            HWND h = Find(Kind::Main);
            if (!h) return Fail(c, "no main window");
            printf("hide-main %lld\n", NowMs());
            PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        } else if (!strcmp(c, "hide-manage")) {
            HWND h = Find(Kind::Manage);
            if (!h) return Fail(c, "no manage window");
            printf("hide-manage %lld\n", NowMs());
            PostMessageW(h, kManageShellHide, 0, 0);
        } else if (!strcmp(c, "sleep") && i + 1 < argc) {
            Sleep((DWORD)atoi(argv[++i]));
        } else if (!strcmp(c, "wait-visible") && i + 3 < argc) {
            Kind kind;
            const char* which = argv[++i];
            bool want = atoi(argv[++i]) != 0;
            DWORD ms = (DWORD)atoi(argv[++i]);
            if (!KindNamed(which, &kind)) return Fail(c, "no such window");
            if (!WaitVisible(kind, want, ms)) return Fail(c, "the wait ran out");
            printf("visible %s %d %lld\n", which, want ? 1 : 0, NowMs());
        } else {
            return Fail(c, "unknown command or missing argument");
        }
    }
    return 0;
}
