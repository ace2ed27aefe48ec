// Times linkcore's PushFile and Install against whatever adb server ANDROID_ADB_SERVER_PORT names,
// inside this process, the way bench/inproc_time.c times Debian's adb client: from this program's
// static initialisation (Wine has started the process and loaded linkcore.dll by then, main has
// not begun) to its exit handlers. Prints the call's result, then "ms <milliseconds>" last.
//   linkcore_bench push SERIAL LOCAL_FOLDER REMOTE     prints "code <n>", then "ms <t>"
//   linkcore_bench install SERIAL APK                  prints the phone's message, then "ms <t>"
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linkcore/linkcore.h"

namespace lc = zum::linkcore;

namespace {

LARGE_INTEGER Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

const LARGE_INTEGER startedAt = Now();

void PrintTime() {
    LARGE_INTEGER f, end = Now();
    QueryPerformanceFrequency(&f);
    printf("ms %.3f\n", double(end.QuadPart - startedAt.QuadPart) * 1e3 / double(f.QuadPart));
    fflush(stdout);
}

const int timeAtExit = atexit(PrintTime);

}  // namespace

int main(int argc, char** argv) {
    (void)timeAtExit;
    if (argc < 4) return 2;
    int code = 0;
    if (strcmp(argv[1], "push") == 0 && argc == 5) {
        code = lc::PushFile(argv[2], argv[3], argv[4]);
        printf("code %d\n", code);
    } else if (strcmp(argv[1], "install") == 0) {
        bool ok = false;
        char* text = lc::Install(argv[2], argv[3], true, lc::kInstallAutomatic, &ok);
        printf("%s\n", text ? text : "(null)");
        code = ok ? 0 : 1;
        lc::Release(text);
    }
    return code;
}
