// A float window whose outside world is recorded and whose pictures are solid squares of one
// colour each, so a rendered face tells which picture lies where.
#pragma once
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "ui/float/float_window.h"

namespace float_testing {

// What the window asked of the world, and the world's answers.
struct World {
    bool connected = false;
    bool manageVisible = false;
    FloatPeers::WifiChoice wifi;  // what the monitor says the menu may offer
    HWND registered = nullptr;
    std::vector<std::wstring> reports;
    std::vector<std::wstring> calls;  // "ShowManage", "HideManage", "SelectTab 1", ...
    int Count(const std::wstring& call) const;
    bool Reported(const std::wstring& action) const;
};

class RecordingPeers : public FloatPeers {
  public:
    explicit RecordingPeers(World* world) : w_(world) {}
    void RegisterFloatWindow(HWND h) override { w_->registered = h; }
    bool IsConnected() override { return w_->connected; }
    bool IsManageVisible() override { return w_->manageVisible; }
    void ShowManage(HWND) override { w_->calls.push_back(L"ShowManage"), w_->manageVisible = true; }
    void HideManage() override { w_->calls.push_back(L"HideManage"), w_->manageVisible = false; }
    void BringManageToTop() override { w_->calls.push_back(L"BringManageToTop"); }
    void MoveManageAlong(HWND) override { w_->calls.push_back(L"MoveManageAlong"); }
    void SelectManageTab(int tab) override { w_->calls.push_back(L"SelectTab " + std::to_wstring(tab)); }
    void ShowMainWindow() override { w_->calls.push_back(L"ShowMainWindow"); }
    void EndProgram() override { w_->calls.push_back(L"EndProgram"); }
    void OpenDownloadFolder() override { w_->calls.push_back(L"OpenDownloadFolder"); }
    void ShowSettings(HWND) override { w_->calls.push_back(L"ShowSettings"); }
    void ShowAbout(HWND) override { w_->calls.push_back(L"ShowAbout"); }
    void Report(const wchar_t* action) override { w_->reports.push_back(action); }
    WifiChoice WifiChoices() override { return w_->wifi; }
    void MoveToWifi() override { w_->calls.push_back(L"MoveToWifi"); }
    void ForgetPhone() override { w_->calls.push_back(L"ForgetPhone"); }

  private:
    World* w_;
};

// One call of the shell's notification area.
struct ShellCall {
    DWORD message;  // NIM_ADD, NIM_MODIFY, NIM_DELETE
    HWND hwnd;
    UINT id;
    UINT callbackMessage;
    bool hasIcon;
    std::wstring tip;
};

// The window with the system's modal parts replaced: the cursor is `cursor`, a drag moves it to
// `dragTo` (when set), the menu answers `menuChoice`, the clock says `now`; the notification
// area records its calls in `shellCalls` and answers each message as `shellAnswers` says (a
// taskbar is there unless a test says otherwise).
class TestFloatWindow : public CFloatWindow {
  public:
    TestFloatWindow(World* world, const std::wstring& pictures)
        : CFloatWindow(std::make_unique<RecordingPeers>(world), pictures) {}
    POINT cursor = {100, 100};
    bool drag = false;
    POINT dragTo = {};
    UINT menuChoice = 0;
    int menuOpened = 0;
    bool menuRightButton = false;
    long long now = 1000;
    std::vector<ShellCall> shellCalls;
    std::map<DWORD, bool> shellAnswers = {{NIM_ADD, true}, {NIM_MODIFY, true}, {NIM_DELETE, true}};

  protected:
    void SystemDrag() override {
        if (drag) cursor = dragTo;
    }
    POINT CursorPos() override { return cursor; }
    UINT ChooseFromMenu(POINT, bool rightButton) override {
        menuOpened++;
        menuRightButton = rightButton;
        return menuChoice;
    }
    long long NowSeconds() override { return now; }
    bool NotifyIcon(DWORD message, NOTIFYICONDATAW* data) override {
        shellCalls.push_back({message, data->hWnd, data->uID, data->uCallbackMessage, data->hIcon != nullptr, data->szTip});
        return shellAnswers[message];
    }
};

// Solid pictures with the names and sizes of the shipped ones, each in a colour of its own.
class PictureFixture {
  public:
    PictureFixture();
    const std::wstring& Folder() const { return folder_.Path(); }
    // The colour (0xFFRRGGBB) of picture `name`.
    DWORD Colour(const std::wstring& name) const { return colours_.at(name); }
    bool Ok() const { return ok_; }

  private:
    testing_support::ScratchFolder folder_;
    std::map<std::wstring, DWORD> colours_;
    bool ok_ = true;
};

// Writes a solid w x h PNG of `argb`.
bool WriteSolidPng(const std::wstring& path, int w, int h, DWORD argb);

}  // namespace float_testing
