#include "transfer/install_reason.h"

namespace {

struct ReasonRow {
    const char* code;
    const wchar_t* reason;
};

// Checked in this order: the first code that occurs in the message wins.
const ReasonRow kReasons[] = {
    {"INSTALL_FAILED_INVALID_APK", L"安装包异常"},
    {"INSTALL_FAILED_INSUFFICIENT_STORAGE", L"空间不足"},
    {"INSTALL_FAILED_MEDIA_UNAVAILABLE", L"未知错误[2]"},
    {"INSTALL_FAILED_DEVICE_OFFLINE", L"请重新连接手机"},
    {"INSTALL_FAILED_DEVICE_NOTFOUND", L"请连接手机"},
    {"INSTALL_FAILED_ERROR_PROTOCOL_FAILURE", L"未知错误[3]"},
    {"INSTALL_FAILED_DEVICE_NOTRESPONSE", L"未知错误[4]"},
    {"INSTALL_FAILED_PACKAGE_USAGE_FAILED", L"未知错误[5]"},
    {"INSTALL_FAILED_VERSION_DOWNGRADE", L"手机上已有更新版本"},
    {kArchiveUnpackFailed, L"游戏包解压失败，请删除后重新下载"},
    {kArchiveTooLarge, L"游戏包解压后过大，请检查后重新下载"},
    {kArchiveDiskFull, L"电脑磁盘空间不足，请清理后重试"},
};

}  // namespace

std::wstring InstallFailureReason(const std::string& message) {
    if (message.empty()) return L"未知原因";
    for (const ReasonRow& row : kReasons) {
        if (message.find(row.code) != std::string::npos) return row.reason;
    }
    return L"未知错误[-1]";
}
