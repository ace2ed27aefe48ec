#include "transfer/video_install_task.h"

#include "device/usb_connection_helper.h"
#include "shell/messages.h"
#include "transfer/app_install_task.h"

std::wstring VideoPhonePath(const std::wstring& folder, const std::wstring& localPath) {
    std::wstring path = folder.empty() ? kDefaultVideoFolder : folder;
    if (path.back() != L'/') path += L'/';
    return path + localPath.substr(localPath.rfind(L'\\') + 1);
}

VideoInstallTask::VideoInstallTask(std::string id, std::wstring localPath, HWND notify, USBConnectionHelper* monitor,
                                   IniSection settings)
    : id_(std::move(id)),
      localPath_(std::move(localPath)),
      notify_(notify),
      monitor_(monitor),
      settings_(std::move(settings)) {}

int VideoInstallTask::Run() {
    std::wstring phonePath = VideoPhonePath(settings_.getString(L"videopushto", kDefaultVideoFolder), localPath_);
    int result = monitor_ ? monitor_->PushFileToDevice(localPath_, phonePath) : kPushNotConnected;
    // The gallery shows the video only once the phone's media index knows it. A phone that
    // refuses keeps the file (the refusal is logged): the copy still counts as done.
    if (result == 0) monitor_->ScanMediaOnDevice(phonePath);
    PostWithId(notify_, WM_VIDEO_COPY_DONE, id_, (LPARAM)result);
    return 0;
}
