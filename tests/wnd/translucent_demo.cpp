// A translucent window carrying a colour-keyed dialog, on screen for a screenshot:
//   translucent_demo.exe <seconds>
// A blue backdrop at (0, 0), 400 x 400; face 200 x 160 at (100, 100): the left 20 columns transparent, the rest opaque green. The
// page dialog sits at offset (30, 30), 140 x 100, key colour (0, 255, 0), with one button.
#include <windows.h>
#include <gdiplus.h>

#include <string>
#include <vector>

#include "wnd/gdiplus_session.h"
#include "wnd/standard_dialog.h"
#include "wnd/translucent_dialog.h"
#include "tests/support/ui_test_resources.h"

namespace {

// The carried page: template IDD_TEST_CARRIED with key colour (0, 255, 0). The two overrides give
// the 140 x 100 size and the (30, 30) offset described above.
class Page : public CStandardDialog {
  public:
    Page() : CStandardDialog(IDD_TEST_CARRIED, RGB(0, 255, 0)) {}
    RECT SizeRect() const override { return RECT{0, 0, 140, 100}; }
    POINT Offset() const override { return POINT{30, 30}; }
};

class Shell : public CTranslucentDialog {
  public:
    // Centring is switched off, so the position wWinMain sets, (100, 100), is where the face
    // stays.
    explicit Shell(const std::wstring& face) : CTranslucentDialog(IDD_TEST_SHELL, face) { centreOnCreate_ = false; }

  protected:
    CStandardDialog* CreateCarriedDialog() override { return new Page(); }
    // Posts WM_QUIT, which makes GetMessageW in wWinMain return 0 and ends the demo.
    void OnCancel() override { PostQuitMessage(0); }
};

// Builds the 200 x 160 face with columns x < 20 at alpha 0 and the rest fully opaque, saves it as
// a PNG in the temp directory and returns that path. GDI+ must already be running. If no PNG
// encoder is found, nothing is written but the path is still returned.
std::wstring WriteFace() {
    Gdiplus::Bitmap bmp(200, 160, PixelFormat32bppARGB);
    for (int y = 0; y < 160; y++)
        for (int x = 0; x < 200; x++)
            bmp.SetPixel(x, y, x < 20 ? Gdiplus::Color(0, 0, 0, 0) : Gdiplus::Color(255, 0x3C, 0xA5, 0x2E));
    UINT n = 0, bytes = 0;
    // Two calls: the first gives the encoder count and the byte size, and the second fills a
    // buffer of that size. The buffer holds the ImageCodecInfo array together with the strings it
    // points to.
    Gdiplus::GetImageEncodersSize(&n, &bytes);
    std::vector<BYTE> buf(bytes);
    auto* codecs = (Gdiplus::ImageCodecInfo*)buf.data();
    Gdiplus::GetImageEncoders(n, bytes, codecs);
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring path = std::wstring(tmp) + L"translucent_demo_face.png";
    for (UINT i = 0; i < n; i++)
        if (wcscmp(codecs[i].MimeType, L"image/png") == 0) bmp.Save(path.c_str(), &codecs[i].Clsid, nullptr);
    return path;
}

}  // namespace

// A plain blue window under everything: what shows through the see-through parts.
void ShowBackdrop() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = CreateSolidBrush(RGB(0, 0, 255));
    wc.lpszClassName = L"DemoBackdrop";
    RegisterClassW(&wc);
    // A frameless popup covering (0, 0) to (400, 400), so the whole face placed at (100, 100) lies
    // over blue.
    CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400, nullptr, nullptr,
                    wc.hInstance, nullptr);
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR cmd, int) {
    EnsureGdiplus();
    ShowBackdrop();
    // _wtoi returns 0 for an empty or non-numeric command line. That value, like any negative one,
    // falls back to 30 seconds at the SetTimer call below.
    int seconds = _wtoi(cmd);
    Shell shell(WriteFace());
    if (!shell.Create(nullptr)) return 1;
    // SWP_NOSIZE keeps the size the shell already has and moves only its origin.
    SetWindowPos(shell.GetHwnd(), nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(shell.GetHwnd(), SW_SHOW);
    shell.Render();
    UINT_PTR end = SetTimer(nullptr, 0, (seconds > 0 ? seconds : 30) * 1000, nullptr);
    // A second thread timer repaints the face every 1.5 s while the demo runs.
    UINT_PTR again = SetTimer(nullptr, 0, 1500, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Thread timers set without a window or callback arrive as WM_TIMER with a null hwnd and
        // the id SetTimer returned in wParam. The end timer leaves the loop before the message is
        // dispatched.
        if (msg.message == WM_TIMER && !msg.hwnd && msg.wParam == end) break;
        if (msg.message == WM_TIMER && !msg.hwnd && msg.wParam == again) shell.Render();
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
