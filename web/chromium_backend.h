// Chromium as a page control's browser engine: the control's page is a page of the process's
// Chromium (chromium_engine.h), drawn from its screencast into a window of our own that fills
// the control and passes mouse and keyboard input on to the page. Chosen for every control of a
// process by its user (CHtmlCtrl::UseEngine).
#pragma once
#include <windows.h>

#include <json/json.h>

#include <memory>

#include "web/browser_backend.h"
#include "web/chromium_input.h"
#include "web/frame_picture.h"

class ChromiumBackend : public BrowserBackend {
  public:
    // The class of the window the page is drawn into (it takes the keyboard focus for the page).
    static const wchar_t kViewClass[];

    // Never null unless the window cannot be made: the engine itself starts on the first
    // navigation, and a control whose engine is missing or lost stays empty until then.
    static std::unique_ptr<BrowserBackend> Make(HWND host, BrowserEvents* events);
    ~ChromiumBackend() override;

    bool Navigate(const std::wstring& url) override;
    bool RunScript(const std::wstring& script) override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    void Resize(const RECT& client) override;

  private:
    explicit ChromiumBackend(BrowserEvents* events);
    bool Open();
    bool Send(const char* op, Json::Value message = Json::Value());
    static LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnViewMessage(UINT msg, WPARAM wp, LPARAM lp);
    bool OnInput(UINT msg, WPARAM wp, LPARAM lp);
    void OnEvents();
    void OnEvent(const Json::Value& event);
    void ShowFrame();
    void Empty();
    void RestoreWhenShown();
    void Restore();
    void Paint(HDC dc);

    BrowserEvents* events_;
    HWND view_ = nullptr;
    int page_ = 0;
    int serial_ = 0;  // the engine link the page is open on; 0: not open
    // The address the page shows again when its engine starts anew: its last loaded top document,
    // or, before one has loaded, the last address it was sent to.
    std::wstring lastUrl_;
    bool loadedOnce_ = false;
    bool restoreWhenShown_ = false;  // hidden while its engine was stopped: opens lastUrl_ once shown
    bool restorePosted_ = false;
    bool pictureTold_ = false;       // the first picture of this engine run was logged
    std::string frameUrl_;           // the page's address when the newest picture was taken
    HBITMAP frame_ = nullptr;
    SIZE frameSize_ = {};
    std::unique_ptr<FrameDecoder> decoder_;  // the engine's pictures are decoded on its thread
    InputState input_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // false once destroyed
};
