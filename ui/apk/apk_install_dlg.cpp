#include "ui/apk/apk_install_dlg.h"

#include "device/usb_connection_helper.h"
#include "res/resource.h"
#include "base/folder_delete.h"
#include "base/folders.h"
#include "base/log.h"
#include "base/package_name.h"
#include "base/strings.h"
#include "shell/messages.h"
#include "shell/usage_event.h"
#include "transfer/app_install_task.h"
#include "transfer/bundle_archive.h"
#include "transfer/bundle_install_task.h"
#include "transfer/download_item_id.h"
#include "transfer/install_reason.h"
#include "ui/apk/apk_reader.h"

void CApkInstallDialog::ApkInstallHTMLCtrl::OnAppRequest(const std::wstring& request) { owner_->OnRequest(request); }

CApkInstallDialog::CApkInstallDialog(std::wstring apkPath, USBConnectionHelper* monitor)
    : CGeneralSkinDialog(IDD_APK_INSTALL), apk_path(std::move(apkPath)), monitor_(monitor), browser(this) {}

// What the dialog shows for a bundle: its base APK's label and version, and the bundle's size.
// Only the APKs are unpacked, into a folder of their own that is gone when this returns.
ApkFacts CApkInstallDialog::ReadBundle(const std::wstring& path, const std::wstring& aapt, HANDLE cancel) {
    ApkFacts facts;
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring root = folders::WithBackslash(temp);
    std::wstring work = root + str::Format(L"minizum_bundle_%lu_%llu\\", GetCurrentProcessId(),
                                                                    (unsigned long long)GetTickCount64());
    PreparedBundle b = PrepareBundle(path, work, false, aapt, bundle::kMaxBundleBytes, cancel);
    // A bundle refused for its package name still shows what it is; the dialog then refuses it.
    if (b.failure.empty() || b.failure == kBadPackageName) {
        RunOptions options;
        options.cancel = cancel;
        facts = ReadApk(b.base, aapt, options);
    }
    folders::DeleteOwnedFolder(work, root);
    facts.size_text = ApkSizeText(path);
    return facts;
}

CApkInstallDialog::FileFacts CApkInstallDialog::ReadFacts(const std::wstring& path, const std::wstring& aapt,
                                                         HANDLE cancel) {
    FileFacts read;
    read.isBundle = bundle::HasBundleExtension(path) || bundle::IsBundle(path);
    if (read.isBundle) {
        read.facts = ReadBundle(path, aapt, cancel);
    } else {
        RunOptions options;
        options.cancel = cancel;
        read.facts = ReadApk(path, aapt, options);
    }
    if (WaitForSingleObject(cancel, 0) == WAIT_OBJECT_0) zlog::Info(L"reading " + path + L" was cancelled");
    return read;
}

void CApkInstallDialog::Report(const wchar_t* action) {
    UsageEvent* ev = UsageEvent::Create(L"minizum2.openapkdialog.action");
    ev->set(L"action", action);
    UsageEvent::send(ev);
}

// The dialog is there at once, saying that the file is being read; the reader fills it in.
BOOL CApkInstallDialog::OnInitDialog() {
    CGeneralSkinDialog::OnInitDialog();
    browser.CreateFromPlaceholder(IDC_APK_INFO_PAGE, GetHwnd());
    browser.Navigate2(ApkWaitingPageAddress(folders::ProgramFolder(), kReadingText));
    ShowWindow(GetHwnd(), SW_SHOWNORMAL);
    reading_ = true;
    std::wstring path = apk_path, aapt = aapt_;
    if (!reader_.Start(GetHwnd(), WM_APK_READ_DONE, 0,
                       [path, aapt](HANDLE cancel) { return ReadFacts(path, aapt, cancel); })) {
        zlog::Error(L"APK dialog: no thread to read " + apk_path + L"; the dialog closes");
        reading_ = false;
        EndDialog(0);
    }
    return TRUE;
}

void CApkInstallDialog::OnReadDone() {
    std::optional<FileFacts> read = reader_.Take();
    if (!read) return;
    reading_ = false;
    is_bundle = read->isBundle;
    label = read->facts.info.label;
    version_name = read->facts.info.version_name;
    package_name = read->facts.info.package_name;
    size_text = read->facts.size_text;
    // Not an APK aapt can read, or one without a name to show: nothing to offer.
    if (label.empty()) {
        zlog::Warn(L"APK dialog: " + apk_path + L" has no label aapt can read; the dialog closes");
        EndDialog(0);
        return;
    }
    // A package name that breaks Android's rule is never handed on: the dialog shows the file
    // and says it cannot be installed.
    if (!pkg::IsValidPackageName(package_name)) {
        refused = true;
        zlog::Refused(str::Format(L"package name \"%ls\" of %ls: not an Android package name; the install is not offered",
                                  str::Utf8ToWide(package_name).c_str(), apk_path.c_str()));
    }
    browser.Navigate2(ApkInfoPageAddress(folders::ProgramFolder(), label, version_name, size_text));
    SetTimer(GetHwnd(), APK_DIALOG_TIMER, APK_DIALOG_TIMER_MS, nullptr);
    Report(L"show");
}

void CApkInstallDialog::OnRequest(const std::wstring& request) {
    if (request == L"yes") OnInstallButton();
    else if (request == L"no") OnCloseButton();
}

// The monitor usually has the phone before the page has loaded, and a script sent to a page
// still loading is lost: the page would go on asking for a phone that is there. So the news is
// told again each second until the user clicks Install.
void CApkInstallDialog::OnTimer() {
    if (refused) {
        KillTimer(GetHwnd(), APK_DIALOG_TIMER);
        browser.RunScript(kRefusedInfo);
        browser.RunScript(L"UpdateInstallButtonText(' 关 闭 ')");
        return;
    }
    if (!monitor_ || !monitor_->IsConnected()) return;
    browser.RunScript(L"UpdateInfo('手机已经连接，等待安装')");
}

void CApkInstallDialog::OnInstallButton() {
    if (reading_) return;  // nothing to install yet (the page shows no install button meanwhile)
    if (installed || refused) {
        EndDialog(0);
        return;
    }
    Report(L"click_install");
    if (!monitor_ || !monitor_->IsConnected()) {
        browser.RunScript(L"UpdateInfo('请连接手机后安装')");
        return;
    }
    KillTimer(GetHwnd(), APK_DIALOG_TIMER);
    browser.RunScript(L"UpdateInfo('正在安装...')");
    // The install's id (which names a bundle's work folder) is ours: the digest of the file's
    // path, never the package name the file claims.
    std::wstring id = DownloadItemId(apk_path);
    if (id.empty()) id = str::Format(L"open_%lu_%llu", GetCurrentProcessId(), (unsigned long long)GetTickCount64());
    std::string installId = str::WideToUtf8(id);
    if (is_bundle) {
        GeneralThreadBase::Start(new BundleInstallTask(apk_path, installId, package_name, GetHwnd(), monitor_));
    } else {
        GeneralThreadBase::Start(new AppInstallTask(installId, apk_path, package_name, GetHwnd(), monitor_));
    }
}

void CApkInstallDialog::OnCloseButton() {
    EndDialog(0);
    Report(L"click_no");
}

void CApkInstallDialog::OnInstallDone(std::string* id, InstallResult* result) {
    // Both belong to us, also when the other one is missing (then there is nothing to tell).
    bool complete = id && result;
    bool success = complete && result->success;
    delete id;
    delete result;
    if (!complete) return;
    if (success) {
        installed = true;
        browser.RunScript(L"UpdateInfo('安装成功! ', 'success')");
        browser.RunScript(L"UpdateInstallButtonText(' 确 定 ')");
        Report(L"install_success");
    } else {
        browser.RunScript(L"UpdateInfo('安装失败! ')");
        Report(L"install_failed");
    }
}

INT_PTR CApkInstallDialog::DialogProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_TIMER:
        if (wp != APK_DIALOG_TIMER) break;
        OnTimer();
        return TRUE;
    case WM_INSTALL_DONE:
        OnInstallDone((std::string*)wp, (InstallResult*)lp);
        return TRUE;
    case WM_APK_READ_DONE:
        OnReadDone();
        return TRUE;
    case WM_DESTROY:
        // Closed while reading: the read is cancelled and posts nothing to the gone dialog.
        if (reading_) zlog::Info(L"APK dialog closed while reading " + apk_path + L": the read is cancelled");
        reader_.Abandon(true);
        reading_ = false;
        break;
    }
    return CGeneralSkinDialog::DialogProc(msg, wp, lp);
}
