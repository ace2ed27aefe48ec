// Times one app backup (the program's backup task: pm path, sizes, the data folder listed, every
// file pulled into one .xapk) against whatever adb server ANDROID_ADB_SERVER_PORT names, inside
// this process, the way bench/inproc_time.c times Debian's adb client: from this program's static
// initialisation to its exit handlers. Prints "ok <archive>" or "failed <why>", then "ms <t>".
//   backup_bench SERIAL PACKAGE FOLDER    (FOLDER a Windows path ending with a backslash)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/strings.h"
#include "device/usb_connection_helper.h"
#include "transfer/app_backup.h"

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
    if (argc != 4) return 2;
    DeviceInfo phone = {};
    strncpy(phone.device_id, argv[1], sizeof(phone.device_id) - 1);
    strncpy(phone.serial, argv[1], sizeof(phone.serial) - 1);
    phone.attached = phone.ready = true;
    USBConnectionHelper monitor;
    monitor.dialog_only = true;  // no package loading
    monitor.HandleDeviceEvent(phone);
    AppBackupTask task(argv[2], L"", str::Utf8ToWide(argv[3]), &monitor);
    BackupResult r = task.Backup();
    if (r.ok) {
        printf("ok %s\n", str::WideToUtf8(r.path).c_str());
    } else {
        printf("failed %s\n", r.failure.c_str());
    }
    return r.ok ? 0 : 1;
}
