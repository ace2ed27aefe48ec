/*
 * Runs one APK install on the phone the USB monitor holds and hands the outcome back to a window
 * as heap records. Install calls the engine once. On an exact INSTALL_FAILED_INVALID_APK reply it
 * uninstalls and retries, but only when the link's package name is valid and aapt reads that same
 * name from the APK. After a success with no package name, it takes the name from the APK. Run
 * wraps Install and posts WM_INSTALL_DONE through PostInstallDone, and a post that fails frees its
 * copies.
 */
#include "transfer/app_install_task.h"

#include "base/log.h"
#include "base/package_name.h"
#include "base/strings.h"
#include "device/phone_engine.h"
#include "device/usb_connection_helper.h"
#include "shell/messages.h"
#include "transfer/apk_identity.h"

namespace {

constexpr char kNoPhone[] = "INSTALL_FAILED_DEVICE_NOTFOUND";
constexpr char kInvalidApk[] = "INSTALL_FAILED_INVALID_APK";

}  // namespace

int InstallLocation(const IniSection& settings) { return settings.getInt(L"installmethod", 2); }

bool PostWithId(HWND window, UINT message, const std::string& id, LPARAM lParam) {
    if (!window) return false;  // a null window would post to this worker thread, which is ending
    // The id travels as a heap std::string in wParam, and the receiver owns it only once
    // PostMessageW succeeds; after a failed post it is deleted here.
    auto* copy = new std::string(id);
    if (PostMessageW(window, message, (WPARAM)copy, lParam)) return true;
    delete copy;
    return false;
}

void PostInstallDone(HWND window, const std::string& id, const InstallResult& result) {
    auto* record = new InstallResult(result);
    // When nothing was posted the record is deleted here, and PostWithId has already freed its id
    // copy.
    if (!PostWithId(window, WM_INSTALL_DONE, id, (LPARAM)record)) delete record;
}

AppInstallTask::AppInstallTask(std::string id, std::wstring localPath, std::string pn, HWND notify,
                               USBConnectionHelper* monitor, IniSection settings)
    : id_(std::move(id)),
      localPath_(std::move(localPath)),
      pn_(std::move(pn)),
      notify_(notify),
      monitor_(monitor),
      settings_(std::move(settings)) {}

InstallResult AppInstallTask::Install() {
    InstallResult result;
    result.pn = pn_;
    DeviceInfo phone;
    // With no monitor or no phone, the result carries kNoPhone, success stays false and no engine
    // call is made.
    if (!monitor_ || !monitor_->CopyDevice(&phone)) {
        result.message = kNoPhone;
        return result;
    }
    engine::InstallAnswer first = engine::Install(phone, localPath_, InstallLocation(settings_));
    result.success = first.ok;
    result.message = first.text;
    // answered separates a real reply from the phone from a failure to reach it, and only that
    // exact reply text leads to the uninstall and retry.
    if (first.answered && first.text == kInvalidApk) {
        // The phone refused the package as it stands: remove the installed app and try once more,
        // but only the app this APK is, never another one the link names.
        if (!pkg::IsValidPackageName(pn_)) {
            zlog::Refused(str::Format(L"uninstall of \"%hs\" before a second install of %ls: not an Android package name",
                                      pn_.c_str(), localPath_.c_str()));
            return result;
        }
        ApkIdentity own = ReadApkIdentity(localPath_, aapt_);
        if (!own.read || own.package != pn_) {
            zlog::Refused(str::Format(L"uninstall of %hs before a second install of %ls: the APK is %hs%hs", pn_.c_str(),
                                      localPath_.c_str(), own.read ? "the package " : "unreadable",
                                      own.read ? own.package.c_str() : ""));
            return result;
        }
        engine::Uninstall(phone, pn_);
        engine::InstallAnswer second = engine::Install(phone, localPath_, InstallLocation(settings_));
        result.success = second.ok;
        // If the second attempt gets no answer, success follows the second attempt while the
        // message keeps the first answer's text.
        if (second.answered) result.message = second.text;
    }
    if (result.success && result.pn.empty()) {
        // A file of the user's own (dropped on our windows) names its package only inside.
        ApkIdentity own = ReadApkIdentity(localPath_, aapt_);
        if (own.read && pkg::IsValidPackageName(own.package)) result.pn = own.package;
        else if (own.read) zlog::Refused(str::Format(L"package name \"%hs\" of %ls: not an Android package name",
                                                     own.package.c_str(), localPath_.c_str()));
    }
    return result;
}

int AppInstallTask::Run() {
    PostInstallDone(notify_, id_, Install());
    return 0;
}
