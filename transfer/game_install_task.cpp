#include "transfer/game_install_task.h"

#include "base/strings.h"
#include "device/phone_engine.h"
#include "device/usb_connection_helper.h"
#include "transfer/app_install_task.h"
#include "transfer/install_reason.h"


static const char* UnpackFailureCode(game::UnpackResult r) {
    switch (r) {
        case game::UnpackResult::TooLarge: return kArchiveTooLarge;
        case game::UnpackResult::DiskFull: return kArchiveDiskFull;
        default: return kArchiveUnpackFailed;
    }
}

GameInstallTask::GameInstallTask(std::wstring archive, std::string id, std::string pn, std::wstring dataPath,
                                 HWND notify, IniSection settings, std::wstring downloadFolder)
    : notify_(notify),
      archive_(std::move(archive)),
      id_(std::move(id)),
      pn_(std::move(pn)),
      dataPath_(std::move(dataPath)),
      settings_(std::move(settings)),
      downloadFolder_(folders::WithBackslash(std::move(downloadFolder))) {}

std::wstring GameInstallTask::WorkFolder() const {
    return downloadFolder_ + L"game_install_temp\\" + str::AnsiToWide(id_) + L"\\";
}

bool GameInstallTask::CopyData(const std::wstring& dataEntry) {
    DeviceInfo phone;
    if (!GetConnectionHelper()->CopyDevice(&phone)) return false;
    std::string answer = engine::Query(phone, "shell:getprop ro.build.version.sdk");
    int level = game::ParseSdkLevel(answer.empty() ? nullptr : answer.c_str());
    for (const std::string& target : game::DataPushTargets(level, str::WideToUtf8(dataPath_))) {
        if (engine::Push(phone, dataEntry, target) == zum::linkcore::kPushOk) return true;
    }
    return false;
}

int GameInstallTask::Run() {
    std::wstring work = WorkFolder();
    game::DeleteFolder(work);  // what a crashed earlier run left
    folders::MakeFolders(work);

    InstallResult failed;
    failed.pn = pn_;
    game::UnpackResult unpacked = game::Unpack(archive_, work, unpackLimit_);
    if (unpacked != game::UnpackResult::Ok) {
        failed.message = UnpackFailureCode(unpacked);
        game::DeleteFolder(work);
        PostInstallDone(notify_, id_, failed);
        return -1;
    }

    std::wstring data = game::ChooseDataEntry(folders::ListEntries(work, L"*.*", folders::ListKind::All));
    if (!data.empty() && !CopyData(data)) {
        game::DeleteFolder(work);
        PostInstallDone(notify_, id_, failed);  // empty message: "未知原因"
        return -1;
    }
    // An archive with the app alone installs it without a data pack. The work folder goes before
    // the result is told, so whoever hears of the result finds it gone.
    InstallResult result = AppInstallTask(id_, work + L"application.apk", pn_, notify_, settings_).Install();
    game::DeleteFolder(work);
    PostInstallDone(notify_, id_, result);
    return 0;
}
