// Downloads one URL with CHttpGetTask and exits with the last notification code: a process
// that a test can kill half-way through a transfer.
//   http_get_child.exe URL FOLDER NAME
#include <windows.h>

#include "shell/messages.h"
#include "shell/notify_proxy.h"
#include "net/http_get_task.h"

namespace {

class Waiter : public IMsgReceiver {
  public:
    void OnMessage(unsigned, WPARAM code, LPARAM) override {
        if (code == 1 || (code >= 3 && code <= 8) || code == 14) PostQuitMessage((int)code);
    }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 100;
    Waiter waiter;
    CNotifyProxy proxy;
    if (!proxy.Create() || !proxy.Register(WM_DOWNLOAD_EVENT, &waiter)) return 101;
    CHttpGetTask task;
    if (!task.Open(proxy.GetHwnd(), WM_DOWNLOAD_EVENT, L"minizum2")) return 102;
    task.SetTarget(argv[1], argv[2], argv[3], true);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return (int)msg.wParam;
}
