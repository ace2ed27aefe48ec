/*
 * Turns an install result's message into the text shown to the user. It searches an ordered table
 * of codes, in which the package manager's codes and the program's own codes sit side by side.
 */
#include "transfer/install_reason.h"

namespace {

// `code` is searched for as a substring of the message; `reason` is what is shown.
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
    // The phone refused: say what the user can do about it.
    {"INSTALL_FAILED_USER_RESTRICTED", L"手机禁止了USB安装，请在手机设置中打开“USB安装”，并在手机弹出的提示中允许安装"},
    {"INSTALL_FAILED_VERIFICATION_FAILURE", L"手机验证应用未通过，请在手机开发者选项中关闭“通过USB验证应用”后重试"},
    {"INSTALL_FAILED_UPDATE_INCOMPATIBLE", L"手机上已装的版本签名不同，请先在手机上卸载该应用再安装"},
    {"INSTALL_FAILED_SHARED_USER_INCOMPATIBLE", L"手机上已装的版本签名不同，请先在手机上卸载该应用再安装"},
    {"INSTALL_FAILED_OLDER_SDK", L"手机的安卓系统版本过低，无法安装此应用"},
    {"INSTALL_FAILED_NO_MATCHING_ABIS", L"此应用不适用于这部手机的处理器，无法安装"},
    {"INSTALL_PARSE_FAILED_NO_CERTIFICATES", L"安装包没有签名，手机拒绝安装，请重新下载"},
    {kArchiveUnpackFailed, L"游戏包解压失败，请删除后重新下载"},
    {kArchiveTooLarge, L"游戏包解压后过大，请检查后重新下载"},
    {kArchiveDiskFull, L"电脑磁盘空间不足，请清理后重试"},
    {kArchiveNameTooLong, L"游戏包内的文件名过长，无法解压，请删除后重新下载"},
    {kArchiveUnsafeName, L"游戏包内的文件名不安全，已停止安装"},
    {kGameAlreadyInstalling, L"该游戏正在安装，请等待安装完成"},
    {kBundleBroken, L"安装包已损坏，请删除后重新下载"},
    {kBundleProtected, L"安装包已加密，无法安装"},
    {kBundleUnsafeName, L"安装包内的文件名不安全，已停止安装"},
    {kBundleTooLarge, L"安装包解压后超过4GB，无法安装"},
    {kBundleNoBase, L"安装包中没有应用的基础APK，无法安装"},
    {kBundleAlreadyInstalling, L"该应用正在安装，请等待安装完成"},
    {kBundleDataCopy, L"应用数据复制到手机失败，请检查手机存储空间后重试"},
    {kBadPackageName, L"应用的包名不合法，已停止安装"},
    {kDownloadMissing, L"下载的文件已不存在，请删除后重新下载"},
};

}  // namespace

// For example, "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]" contains the second row's code and
// gives that row's reason. When a message holds two codes, the one earlier in the table wins.
std::wstring InstallFailureReason(const std::string& message) {
    // An empty message is one that no code was written into, such as a failed game data copy.
    if (message.empty()) return L"未知原因";
    for (const ReasonRow& row : kReasons) {
        if (message.find(row.code) != std::string::npos) return row.reason;
    }
    // A non-empty message that holds no known code.
    return L"未知错误[-1]";
}
