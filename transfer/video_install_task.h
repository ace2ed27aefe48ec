// Copies a downloaded video to the phone's video folder, on a thread of its own, asks the
// phone's media scanner to index it, and reports with one WM_VIDEO_COPY_DONE (lParam 0 = copied).
#pragma once
#include <windows.h>

#include <string>

#include "base/folders.h"
#include "shell/settings.h"
#include "base/ini_section.h"
#include "base/threads.h"

class USBConnectionHelper;

constexpr wchar_t kDefaultVideoFolder[] = L"/sdcard/korvessa/video/";

class VideoInstallTask : public GeneralThreadBase {
  public:
    // `settings` is where "videopushto" is read; `monitor` knows the phone (none: no phone).
    VideoInstallTask(std::string id, std::wstring localPath, HWND notify, USBConnectionHelper* monitor,
                     IniSection settings = GlobalSettings());
    int Run() override;  // always 0

  private:
    std::string id_;
    std::wstring localPath_;
    HWND notify_;
    USBConnectionHelper* monitor_;
    IniSection settings_;
};

// Where a local file goes on the phone: the folder (empty means the default), with a "/" added
// when it does not end with one, then the text after the local path's last "\".
std::wstring VideoPhonePath(const std::wstring& folder, const std::wstring& localPath);
