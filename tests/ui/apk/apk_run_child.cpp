// The main program's start-up exactly as minizum.exe runs it, with one part replaced: the page
// engine, which the system cannot provide here. This engine renders nothing; it appends every
// address it opens and every script it runs, one per line in UTF-8, to the file named by
// APKDLG_ENGINE_LOG, and takes page requests from the test as WM_COPYDATA (the address,
// UTF-16) sent to its window titled kEngineWindowTitle, raising them as the page's navigations.
#include <windows.h>

#include <memory>
#include <string>

#include "base/strings.h"
#include "app/minizum_app.h"
#include "tests/ui/apk/apk_run_child.h"
#include "web/html_ctrl.h"

namespace {

void AppendLog(const std::wstring& line) {
    wchar_t path[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"APKDLG_ENGINE_LOG", path, MAX_PATH)) return;
    HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    std::string text = str::WideToUtf8(line) + "\n";
    DWORD n = 0;
    WriteFile(f, text.data(), (DWORD)text.size(), &n, nullptr);
    CloseHandle(f);
}

class DrivenEngine : public BrowserBackend {
  public:
    explicit DrivenEngine(BrowserEvents* events) : events_(events) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ApkRunChildEngine";
        RegisterClassW(&wc);
        window_ = CreateWindowW(wc.lpszClassName, kEngineWindowTitle, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                wc.hInstance, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, (LONG_PTR)this);
    }
    ~DrivenEngine() override { DestroyWindow(window_); }

    bool Navigate(const std::wstring& url) override {
        AppendLog(url);
        return true;
    }
    bool RunScript(const std::wstring& script) override {
        AppendLog(script);
        return true;
    }
    void GoBack() override {}
    void GoForward() override {}
    void Refresh() override {}
    void Resize(const RECT&) override {}

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = (DrivenEngine*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
        if (msg == WM_COPYDATA && self) {
            auto* data = (COPYDATASTRUCT*)lp;
            std::wstring url((const wchar_t*)data->lpData, data->cbData / sizeof(wchar_t));
            bool cancel = false;
            self->events_->OnBeforeNavigate(url, &cancel);
            return cancel ? 1 : 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    BrowserEvents* events_;
    HWND window_ = nullptr;
};

std::unique_ptr<BrowserBackend> MakeDrivenEngine(HWND, BrowserEvents* events) {
    return std::make_unique<DrivenEngine>(events);
}

CMinizumApp theApp;

}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR cmdLine, int) {
    CHtmlCtrl::SetBackendFactory(MakeDrivenEngine);
    return theApp.Run(inst, cmdLine);
}
