// Times linkcore's PushFile and Install against whatever adb server ANDROID_ADB_SERVER_PORT names.
//   linkcore_bench push SERIAL LOCAL_FOLDER REMOTE     prints "ms <n>" and the code
//   linkcore_bench install SERIAL APK                  prints "ms <n>" and the message
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "linkcore/linkcore.h"

namespace lc = zum::linkcore;

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    ULONGLONG start = GetTickCount64();
    int code = 0;
    if (strcmp(argv[1], "push") == 0 && argc == 5) {
        code = lc::PushFile(argv[2], argv[3], argv[4]);
        printf("ms %llu code %d\n", GetTickCount64() - start, code);
    } else if (strcmp(argv[1], "install") == 0) {
        bool ok = false;
        char* text = lc::Install(argv[2], argv[3], true, lc::kInstallAutomatic, &ok);
        printf("ms %llu %s\n", GetTickCount64() - start, text ? text : "(null)");
        code = ok ? 0 : 1;
        lc::Release(text);
    }
    return code;
}
