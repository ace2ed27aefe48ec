/*
 * Installs an app bundle archive on the phone from a background task. Install checks the id and
 * package name, then claims a per-id work folder below the download folder. PrepareBundle unpacks
 * the APKs and data there, sorts base from splits with aapt and checks them against manifest.json.
 * InstallPrepared reads the phone's properties, picks splits, copies data files and installs base
 * plus splits in one engine call. The work folder is cleared before and after, and Run posts
 * WM_INSTALL_DONE.
 */
#include "transfer/bundle_install_task.h"

#include <algorithm>
#include <set>

#include "base/folder_delete.h"
#include "base/log.h"
#include "base/package_name.h"
#include "base/strings.h"
#include "device/usb_connection_helper.h"
#include "transfer/bundle_choice.h"
#include "transfer/game_archive.h"
#include "transfer/file_names.h"
#include "transfer/game_install_task.h"
#include "transfer/install_reason.h"

namespace {

constexpr int kFirstSessionSdk = 21;  // install sessions came with Android 5.0

const char* VerdictCode(bundle::Verdict v) {
    switch (v) {
    case bundle::Verdict::Protected: return kBundleProtected;
    case bundle::Verdict::Unsafe: return kBundleUnsafeName;
    case bundle::Verdict::TooLarge: return kBundleTooLarge;
    case bundle::Verdict::NotBundle: return kBundleNoBase;
    default: return kBundleBroken;
    }
}

// The bundle is taken by value so the base and package found so far stay in the returned record
// next to the failure code.
PreparedBundle Refuse(PreparedBundle b, const std::wstring& archive, const char* code, const std::wstring& why) {
    zlog::Error(str::Format(L"bundle %ls cannot be installed (%hs): %ls", archive.c_str(), code, why.c_str()));
    b.failure = code;
    return b;
}

}  // namespace

PreparedBundle PrepareBundle(const std::wstring& archive, const std::wstring& work, bool withData,
                             const std::wstring& aapt, uint64_t maxBytes, HANDLE cancel) {
    PreparedBundle b;
    bundle::Contents contents = bundle::ReadContents(archive, maxBytes);
    if (contents.verdict == bundle::Verdict::Unsafe) {
        zlog::Refused(str::Format(L"bundle %ls: member name \"%ls\" could leave its folder (\"..\", \":\", a drive, "
                                  L"a leading \"/\", a \"\\\" or a device name)",
                                  archive.c_str(), contents.unsafe.c_str()));
    }
    // Any verdict but Ok ends here; VerdictCode maps it to the code the receiver sees, and NotZip
    // falls through to the broken code.
    if (contents.verdict != bundle::Verdict::Ok)
        return Refuse(b, archive, VerdictCode(contents.verdict), L"its member list says so");
    // A refused manifest refuses the bundle once its APKs have been looked at, so that an APK
    // naming no valid package is told as such first.
    if (!contents.manifest.empty()) b.manifest = bundle::ReadManifest(archive, contents);
    std::vector<std::wstring> wanted = contents.apks;
    if (withData) {
        const std::wstring prefix = L"Android/obb/";
        std::set<std::wstring> expansions;
        for (const bundle::Expansion& x : b.manifest.expansions) {
            // A member listed twice among the expansions is copied once, to the first listed
            // target.
            if (!expansions.insert(x.member).second) continue;
            // Package com.app and name main.12.com.app.obb give the target
            // com.app/main.12.com.app.obb.
            b.data.push_back({x.member, str::Utf8ToWide(b.manifest.package) + L"/" + x.name});
        }
        for (const std::wstring& member : contents.obb) {
            // Obb members the manifest does not name keep their own place:
            // Android/obb/com.app/x.obb becomes com.app\x.obb once the prefix is cut.
            if (!expansions.count(member)) b.data.push_back({member, bundle::LocalName(member).substr(prefix.size())});
        }
        for (const PreparedBundle::DataFile& d : b.data) {
            if (std::find(wanted.begin(), wanted.end(), d.member) == wanted.end()) wanted.push_back(d.member);
        }
    }
    // APKs and data come out in one pass, under one cap and one cancel event.
    bundle::UnpackResult unpacked = bundle::Extract(archive, wanted, work, maxBytes, cancel);
    if (unpacked != bundle::UnpackResult::Ok) {
        return Refuse(b, archive, unpacked == bundle::UnpackResult::TooLarge ? kBundleTooLarge : kBundleBroken,
                      L"unpacking failed");
    }
    int bases = 0;
    for (const std::wstring& member : contents.apks) {
        std::wstring path = work + bundle::LocalName(member);
        RunOptions options;
        options.cancel = cancel;
        // aapt decides base versus split: the APK with no split name is the base, whatever its
        // file name in the archive.
        ApkIdentity id = ReadApkIdentity(path, aapt, options);
        if (!id.read) return Refuse(b, archive, kBundleBroken, member + L" is not an APK aapt can read");
        if (id.split.empty()) {
            ++bases;
            b.base = path;
            b.package = id.package;
        } else {
            b.splits.push_back(path);
            b.split_names.push_back(id.split);
        }
    }
    if (bases == 0) return Refuse(b, archive, kBundleNoBase, L"no APK without a split name");
    // Exactly one base must be found; none and more than one are refused with different codes.
    if (bases > 1) return Refuse(b, archive, kBundleBroken, L"more than one base APK");
    // The base and its package stay known, so the APK dialog can still show what it refuses.
    if (!pkg::IsValidPackageName(b.package)) {
        zlog::Refused(str::Format(L"package name \"%ls\" of the bundle %ls: not an Android package name",
                                  str::Utf8ToWide(b.package).c_str(), archive.c_str()));
        return Refuse(b, archive, kBadPackageName, L"its base APK names no valid package");
    }
    // Another packer's manifest (not read, no refusal) is ignored, but one that was refused
    // refuses the bundle.
    if (!b.manifest.read && !b.manifest.refusal.empty()) {
        zlog::Refused(str::Format(L"manifest.json of the bundle %ls: %hs", archive.c_str(), b.manifest.refusal.c_str()));
        return Refuse(b, archive, kBundleBroken, L"its manifest.json is refused");
    }
    // A parsed manifest must name the base APK's package, because its expansion targets were built
    // under that name.
    if (b.manifest.read && b.manifest.package != b.package) {
        zlog::Refused(str::Format(L"manifest.json of the bundle %ls names package \"%hs\", its base APK \"%hs\"",
                                  archive.c_str(), b.manifest.package.c_str(), b.package.c_str()));
        return Refuse(b, archive, kBundleBroken, L"its manifest.json names another package");
    }
    return b;
}

BundleInstallTask::BundleInstallTask(std::wstring archive, std::string id, std::string pn, HWND notify,
                                     USBConnectionHelper* monitor, IniSection settings, std::wstring downloadFolder)
    : archive_(std::move(archive)),
      id_(std::move(id)),
      pn_(std::move(pn)),
      notify_(notify),
      monitor_(monitor),
      settings_(std::move(settings)),
      downloadFolder_(folders::WithBackslash(std::move(downloadFolder))) {}

std::wstring BundleInstallTask::WorkRoot() const { return downloadFolder_ + L"bundle_install_temp\\"; }

std::wstring BundleInstallTask::WorkFolder() const {
    // The id becomes a folder name only when IsProgramMadeName accepts it; the empty result makes
    // Install refuse.
    if (!IsProgramMadeName(id_)) return std::wstring();
    return WorkRoot() + str::Utf8ToWide(id_) + L"\\";
}

int BundleInstallTask::Run() {
    InstallResult result;
    // Run returns what Install does: 0 once the engine was asked, -1 on any refusal, and the
    // result is posted either way.
    int code = Install(&result);
    PostInstallDone(notify_, id_, result);
    return code;
}

int BundleInstallTask::Install(InstallResult* result) {
    std::wstring work = WorkFolder();
    result->pn = pn_;
    if (work.empty()) {
        zlog::Refused(str::Format(L"bundle install %hs: the id is no name of ours for a work folder", id_.c_str()));
        result->message = kBundleBroken;
        return -1;
    }
    if (!pn_.empty() && !pkg::IsValidPackageName(pn_)) {
        zlog::Refused(str::Format(L"bundle install %hs: package name \"%hs\" is not an Android package name", id_.c_str(),
                                  pn_.c_str()));
        result->message = kBadPackageName;
        return -1;
    }
    // A second install of the same id is refused while this claim cannot be held.
    WorkFolderClaim claim(work);
    if (!claim.Held()) {
        zlog::Warn(str::Format(L"install of bundle %hs refused: an install of it still runs in %ls", id_.c_str(), work.c_str()));
        result->message = kBundleAlreadyInstalling;
        return -1;
    }
    const std::wstring root = WorkRoot();
    folders::DeleteOwnedFolder(work, root);  // what a crashed earlier run left
    if (!folders::MakeFolders(work))
        zlog::Error(str::Format(L"work folder %ls cannot be made: %hs", work.c_str(), zlog::ErrorText(GetLastError()).c_str()));
    PreparedBundle b = PrepareBundle(archive_, work, true, aapt_, maxBytes_);
    // The base's package fills pn only when preparation succeeded, so a refused bundle reports the
    // caller's pn, possibly empty.
    if (result->pn.empty() && b.failure.empty()) result->pn = b.package;
    int code = -1;
    if (!b.failure.empty()) {
        result->message = b.failure;
    } else {
        code = InstallPrepared(b, result);
    }
    folders::DeleteOwnedFolder(work, root);
    return code;
}

int BundleInstallTask::InstallPrepared(const PreparedBundle& b, InstallResult* result) {
    DeviceInfo phone;
    if (!monitor_ || !monitor_->CopyDevice(&phone)) {
        result->message = "INSTALL_FAILED_DEVICE_NOTFOUND";
        return -1;
    }
    // One question for everything the choice needs.
    std::map<std::string, std::string> props = bundle::ParseGetprop(engine::Query(phone, "shell:getprop"));
    bundle::PhoneTraits traits = bundle::TraitsFromProperties(props);
    // Empty props means the query gave nothing usable, and the SDK check is skipped rather than
    // refusing.
    if (!props.empty() && traits.sdk < kFirstSessionSdk) {
        zlog::Error(str::FormatA("bundle %s needs install sessions; the phone has SDK %d", b.package.c_str(), traits.sdk));
        result->message = "INSTALL_FAILED_OLDER_SDK";
        return -1;
    }
    bundle::Choice choice = bundle::ChooseSplits(b.split_names, traits);
    if (!choice.abiFits) {
        zlog::Error(str::FormatA("bundle %s has no split for the phone's processors (%s)", b.package.c_str(),
                                 props["ro.product.cpu.abilist"].c_str()));
        result->message = "INSTALL_FAILED_NO_MATCHING_ABIS";
        return -1;
    }
    // Data is copied before any APK is installed, and a failed copy stops the install.
    if (!b.data.empty() && !CopyData(phone, traits.sdk, b.data)) {
        result->message = kBundleDataCopy;
        return -1;
    }
    // The base always comes first, then the chosen splits in their archive order.
    std::vector<std::wstring> apks = {b.base};
    std::string picked;
    for (size_t i : choice.picked) {
        apks.push_back(b.splits[i]);
        picked += " " + b.split_names[i];
    }
    zlog::Info(str::FormatA("installing bundle %s with splits:%s", b.package.c_str(), picked.c_str()));
    engine::InstallAnswer answer = engine::InstallBundle(phone, apks, InstallLocation(settings_));
    result->success = answer.ok;
    result->message = answer.text;
    return 0;
}

// The data goes file by file to the same relative place below the data path, tried at each
// place a game's data pack would be until every file has arrived at one.
bool BundleInstallTask::CopyData(const DeviceInfo& phone, int sdk, const std::vector<PreparedBundle::DataFile>& data) {
    std::wstring work = WorkFolder();
    // A failed push abandons that target, and the next target starts again from the first file, so
    // files may be pushed to more than one place.
    for (std::string target : game::DataPushTargets(sdk, bundle::kObbDataPath)) {
        while (!target.empty() && target.back() == '/') target.pop_back();
        bool all = true;
        for (const PreparedBundle::DataFile& d : data) {
            std::wstring relative = d.target;
            // LocalName gives backslashes on the PC side, while the phone's path needs forward
            // slashes.
            for (wchar_t& c : relative) c = c == L'\\' ? L'/' : c;
            if (engine::Push(phone, work + bundle::LocalName(d.member), target + "/" + str::WideToUtf8(relative)) !=
                zum::linkcore::kPushOk) {
                all = false;
                break;
            }
        }
        if (all) return true;
    }
    return false;
}
