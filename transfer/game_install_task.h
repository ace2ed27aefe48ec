// Unpacks a downloaded game archive in a work folder of its own, copies the data pack to the
// phone and installs the app inside, on a thread of its own. Reports with one WM_INSTALL_DONE
// and leaves no files behind.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "base/folders.h"
#include "shell/settings.h"
#include "base/ini_section.h"
#include "base/threads.h"
#include "transfer/app_install_task.h"
#include "transfer/game_archive.h"

// A game install's hold on its work folder, for as long as the install runs: a second install of
// the same game meanwhile finds the folder taken and is refused instead of deleting its files.
class WorkFolderClaim {
  public:
    explicit WorkFolderClaim(std::wstring folder);
    ~WorkFolderClaim();
    WorkFolderClaim(const WorkFolderClaim&) = delete;
    WorkFolderClaim& operator=(const WorkFolderClaim&) = delete;
    // False when another install holds the folder.
    bool Held() const { return held_; }

  private:
    std::wstring key_;
    bool held_ = false;
};

class GameInstallTask : public GeneralThreadBase {
  public:
    // `dataPath`: where the data pack goes on the phone. `settings` is passed on to the app
    // install; the work folder is "<downloadFolder>game_install_temp\<id>\".
    GameInstallTask(std::wstring archive, std::string id, std::string pn, std::wstring dataPath, HWND notify,
                    USBConnectionHelper* monitor, IniSection settings = GlobalSettings(), std::wstring downloadFolder = folders::DownloadFolder());

    // 0, or -1 when the archive could not be unpacked, the data copy failed, or another install of
    // the same game still runs (then the result's message is kGameAlreadyInstalling).
    int Run() override;

    // "<downloadFolder>game_install_temp\<id>\"; empty when the id is no name of ours
    // (IsProgramMadeName), and the install is then refused.
    std::wstring WorkFolder() const;
    // For tests: a lower bound on what an archive may unpack to.
    void SetUnpackLimit(uint64_t bytes) { unpackLimit_ = bytes; }

  private:
    std::wstring WorkRoot() const;
    // Everything but the report; the work folder is gone when it returns.
    int InstallInWorkFolder(InstallResult* result);
    bool CopyData(const std::wstring& dataEntry);

    HWND notify_;
    USBConnectionHelper* monitor_;
    std::wstring archive_;
    std::string id_;
    std::string pn_;
    std::wstring dataPath_;
    IniSection settings_;
    std::wstring downloadFolder_;
    uint64_t unpackLimit_ = game::kMaxUnpackedBytes;
};
