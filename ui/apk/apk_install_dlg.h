// The dialog of the APK file run: shows an .apk file's name, version and size in the
// information page, waits for a phone and installs the file on it. An app bundle shows its
// base APK's name and version with the bundle's size, and installs as a whole.
//
// The file is read on a worker (aapt, and for a bundle the unpacking of its APKs): the dialog
// shows at once saying so, and fills in the facts when the worker is done. Closing it meanwhile
// cancels the read. A file without a label to show closes the dialog; "show" is reported only
// for a file that was read.
#pragma once
#include <windows.h>

#include <string>

#include "wnd/background_job.h"
#include "wnd/general_skin_dialog.h"
#include "ui/apk/apk_reader.h"
#include "web/html_ctrl.h"

struct InstallResult;

// What the page says when the file's package name breaks Android's rule.
constexpr wchar_t kRefusedInfo[] = L"UpdateInfo('安装包的包名不合法，无法安装')";

// Looks for a phone every second, and tells the page of it, until the install starts.
constexpr UINT APK_DIALOG_TIMER = 1024;
constexpr UINT APK_DIALOG_TIMER_MS = 1000;

// What the page says while the file is read.
constexpr wchar_t kReadingText[] = L"正在读取安装包…";
// Posted to the dialog by its reader when the file's facts are known.
constexpr UINT WM_APK_READ_DONE = WM_APP + 1;

class USBConnectionHelper;

class CApkInstallDialog : public CGeneralSkinDialog {
  public:
    // The information page; its "app:" requests go to the dialog.
    class ApkInstallHTMLCtrl : public CHtmlCtrl {
      public:
        explicit ApkInstallHTMLCtrl(CApkInstallDialog* owner) : owner_(owner) {}

      protected:
        void OnAppRequest(const std::wstring& request) override;

      private:
        CApkInstallDialog* owner_;
    };

    // `monitor`: the phone monitor that says whether a phone is there and installs on it.
    CApkInstallDialog(std::wstring apkPath, USBConnectionHelper* monitor);

    // For tests: the aapt to read the file with (our own beside the program by default).
    void SetAapt(std::wstring aapt) { aapt_ = std::move(aapt); }
    // The file is still being read.
    bool Reading() const { return reading_; }
    // After the dialog is gone: a bounded wait for a cancelled read to clean up after itself.
    bool WaitReaderGone(DWORD ms) const { return reader_.WaitWorker(ms); }

    ApkInstallHTMLCtrl& Browser() { return browser; }
    bool Installed() const { return installed; }
    bool Refused() const { return refused; }
    const std::wstring& Label() const { return label; }
    const std::string& PackageName() const { return package_name; }

  protected:
    BOOL OnInitDialog() override;
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;

  private:
    void OnRequest(const std::wstring& request);
    void OnInstallButton();
    void OnCloseButton();
    void OnTimer();
    void OnInstallDone(std::string* id, InstallResult* result);
    void OnReadDone();
    static void Report(const wchar_t* action);

    struct FileFacts {
        ApkFacts facts;
        bool isBundle = false;
    };
    // Runs on the reader; `cancel` ends aapt and the unpacking early.
    static FileFacts ReadFacts(const std::wstring& path, const std::wstring& aapt, HANDLE cancel);
    static ApkFacts ReadBundle(const std::wstring& path, const std::wstring& aapt, HANDLE cancel);

    std::wstring apk_path;
    USBConnectionHelper* monitor_;
    std::wstring label;
    std::wstring version_name;
    std::wstring size_text;
    std::string package_name;  // UTF-8
    bool installed = false;
    bool refused = false;    // the package name breaks Android's rule: nothing is installed
    bool is_bundle = false;  // .apks/.xapk/.apkm, or an archive of APKs by its content
    ApkInstallHTMLCtrl browser;
    std::wstring aapt_ = AaptPath();
    bool reading_ = false;
    BackgroundJob<FileFacts> reader_;
};
