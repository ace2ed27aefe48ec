/*
 * Unpacks a game archive into a work folder named after the install id, pushes the archive's data
 * entry to the phone, then installs the archive's application.apk through AppInstallTask, and
 * reports once through PostInstallDone. A mutex-guarded set of folder keys, shared by every task
 * in the process, lets WorkFolderClaim refuse a second install of the same id while the first
 * still runs. Run calls InstallInWorkFolder, whose claim is released when it returns, and only
 * then posts the result. Once the folder is claimed, every return path deletes it. Failures travel
 * as codes in InstallResult::message, which InstallFailureReason turns into text.
 */
#include "transfer/game_install_task.h"

#include <mutex>
#include <set>

#include "base/folder_delete.h"
#include "base/log.h"
#include "base/package_name.h"
#include "base/strings.h"
#include "device/phone_engine.h"
#include "device/usb_connection_helper.h"
#include "transfer/app_install_task.h"
#include "transfer/file_names.h"
#include "transfer/install_reason.h"


// Maps each named unpack failure to its archive code; any other value falls back to
// kArchiveUnpackFailed. The caller never passes Ok.
static const char* UnpackFailureCode(game::UnpackResult r) {
    switch (r) {
        case game::UnpackResult::TooLarge: return kArchiveTooLarge;
        case game::UnpackResult::DiskFull: return kArchiveDiskFull;
        case game::UnpackResult::NameTooLong: return kArchiveNameTooLong;
        case game::UnpackResult::UnsafeName: return kArchiveUnsafeName;
        default: return kArchiveUnpackFailed;
    }
}

namespace {

// Guards `claims`, which tasks on different threads read and change.
std::mutex claimsLock;
// Keys are lower-cased and end with a backslash, so "C:\Dl\game_install_temp\7" and
// "c:\dl\game_install_temp\7\" are one key.
std::set<std::wstring> claims;  // work folders, lower case

}  // namespace

WorkFolderClaim::WorkFolderClaim(std::wstring folder) : key_(str::ToLower(folders::WithBackslash(std::move(folder)))) {
    std::lock_guard<std::mutex> hold(claimsLock);
    // insert reports false for a key already present, so only the first claim of a folder holds
    // it.
    held_ = claims.insert(key_).second;
}

WorkFolderClaim::~WorkFolderClaim() {
    // A refused claim erases nothing, so it cannot free the folder of the install that holds it.
    if (!held_) return;
    std::lock_guard<std::mutex> hold(claimsLock);
    claims.erase(key_);
}

GameInstallTask::GameInstallTask(std::wstring archive, std::string id, std::string pn, std::wstring dataPath,
                                 HWND notify, USBConnectionHelper* monitor, IniSection settings,
                                 std::wstring downloadFolder)
    : notify_(notify),
      monitor_(monitor),
      archive_(std::move(archive)),
      id_(std::move(id)),
      pn_(std::move(pn)),
      dataPath_(std::move(dataPath)),
      settings_(std::move(settings)),
      downloadFolder_(folders::WithBackslash(std::move(downloadFolder))) {}

std::wstring GameInstallTask::WorkRoot() const { return downloadFolder_ + L"game_install_temp\\"; }

std::wstring GameInstallTask::WorkFolder() const {
    // An id failing IsProgramMadeName gives an empty folder, which InstallInWorkFolder refuses
    // before touching disk.
    if (!IsProgramMadeName(id_)) return std::wstring();
    return WorkRoot() + str::AnsiToWide(id_) + L"\\";
}

// Takes a copy of the phone's info, reads its SDK level through getprop, and tries each target
// from DataPushTargets in order until one push returns kPushOk. It returns false with no monitor,
// no phone, or when every target fails.
bool GameInstallTask::CopyData(const std::wstring& dataEntry) {
    DeviceInfo phone;
    if (!monitor_ || !monitor_->CopyDevice(&phone)) return false;
    std::string answer = engine::Query(phone, "shell:getprop ro.build.version.sdk");
    // An empty getprop answer is handed on as null rather than as an empty string.
    int level = game::ParseSdkLevel(answer.empty() ? nullptr : answer.c_str());
    for (const std::string& target : game::DataPushTargets(level, str::WideToUtf8(dataPath_))) {
        if (engine::Push(phone, dataEntry, target) == zum::linkcore::kPushOk) return true;
    }
    return false;
}

int GameInstallTask::Run() {
    // On an early refusal only pn and message are filled; a full app install replaces the whole
    // result.
    InstallResult result;
    int code = InstallInWorkFolder(&result);
    // Posted once the work folder is gone and free again: a new install right after the result
    // is not refused.
    PostInstallDone(notify_, id_, result);
    return code;
}

int GameInstallTask::InstallInWorkFolder(InstallResult* result) {
    std::wstring work = WorkFolder();
    result->pn = pn_;
    // For example, an id that is no program-made name is refused here with kArchiveUnpackFailed,
    // and nothing is deleted.
    if (work.empty()) {
        zlog::Refused(str::Format(L"game install %hs: the id is no name of ours for a work folder", id_.c_str()));
        result->message = kArchiveUnpackFailed;
        return -1;
    }
    // An empty pn_ is allowed and passed on; a non-empty one must pass IsValidPackageName.
    if (!pn_.empty() && !pkg::IsValidPackageName(pn_)) {
        zlog::Refused(str::Format(L"game install %hs: package name \"%hs\" is not an Android package name", id_.c_str(),
                                  pn_.c_str()));
        result->message = kBadPackageName;
        return -1;
    }
    // Claimed before any deletion, so a second install cannot wipe the folder a running one is
    // unpacking into. The claim lives to the end of this function, so it is released before Run
    // posts.
    WorkFolderClaim claim(work);
    if (!claim.Held()) {
        zlog::Warn(str::Format(L"install of game %hs refused: an install of it still runs in %ls", id_.c_str(), work.c_str()));
        result->message = kGameAlreadyInstalling;
        return -1;
    }
    const std::wstring root = WorkRoot();
    // Starts the unpack from an empty folder.
    folders::DeleteOwnedFolder(work, root);  // what a crashed earlier run left
    if (!folders::MakeFolders(work))
        zlog::Error(str::Format(L"work folder %ls cannot be made: %hs", work.c_str(), zlog::ErrorText(GetLastError()).c_str()));

    // unpackLimit_ is kMaxUnpackedBytes unless SetUnpackLimit lowered it.
    game::UnpackResult unpacked = game::Unpack(archive_, work, unpackLimit_);
    if (unpacked != game::UnpackResult::Ok) {
        result->message = UnpackFailureCode(unpacked);
        folders::DeleteOwnedFolder(work, root);
        return -1;
    }
    // An empty choice means the archive has no data entry, and the copy is skipped.
    std::wstring data = game::ChooseDataEntry(folders::ListEntries(work, L"*.*", folders::ListKind::All));
    if (!data.empty() && !CopyData(data)) {
        folders::DeleteOwnedFolder(work, root);
        return -1;  // empty message: "未知原因"
    }
    // An archive with the app alone installs it without a data pack.
    *result = AppInstallTask(id_, work + L"application.apk", pn_, notify_, monitor_, settings_).Install();
    // Deleted only after Install returns, since the APK lives in the folder. 0 is returned even
    // when the app install failed; result->success carries that.
    folders::DeleteOwnedFolder(work, root);
    return 0;
}
