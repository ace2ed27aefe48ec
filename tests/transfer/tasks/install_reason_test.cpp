/*
 * Checks how InstallFailureReason turns a package manager or task message into the text shown to
 * the user. The mapping searches the message for codes from a fixed table, case-sensitively and
 * anywhere in the text, so bracketed and suffixed forms match too. When two codes occur, the
 * table's order, not their position in the message, decides. An empty message gives one text, and
 * a message with no known code gives another that carries a number. The task-side constants such
 * as kArchiveTooLarge map to their own texts.
 */
#include "transfer/install_reason.h"

#include <gtest/gtest.h>

// ALREADY_EXISTS and the lower-case code both fall to the fallback text, so neither is in the
// table as written.
TEST(InstallReason, FirstCodeFoundInTheMessagePicksTheReason) {
    struct Case {
        const char* message;
        const wchar_t* reason;
    } cases[] = {
        {"", L"未知原因"},
        {"INSTALL_FAILED_INVALID_APK", L"安装包异常"},
        {"Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]", L"空间不足"},
        {"INSTALL_FAILED_MEDIA_UNAVAILABLE", L"未知错误[2]"},
        {"INSTALL_FAILED_DEVICE_OFFLINE", L"请重新连接手机"},
        {"INSTALL_FAILED_DEVICE_NOTFOUND", L"请连接手机"},
        {"INSTALL_FAILED_ERROR_PROTOCOL_FAILURE", L"未知错误[3]"},
        {"INSTALL_FAILED_DEVICE_NOTRESPONSE", L"未知错误[4]"},
        {"INSTALL_FAILED_PACKAGE_USAGE_FAILED", L"未知错误[5]"},
        {"Failure [INSTALL_FAILED_VERSION_DOWNGRADE]", L"手机上已有更新版本"},
        {"Failure [INSTALL_FAILED_ALREADY_EXISTS]", L"未知错误[-1]"},
        {"install_failed_invalid_apk", L"未知错误[-1]"},  // case matters
        // Table order decides when two codes occur.
        {"INSTALL_FAILED_VERSION_DOWNGRADE INSTALL_FAILED_INVALID_APK", L"安装包异常"},
        {kArchiveUnpackFailed, L"游戏包解压失败，请删除后重新下载"},
        {kArchiveTooLarge, L"游戏包解压后过大，请检查后重新下载"},
        {kArchiveDiskFull, L"电脑磁盘空间不足，请清理后重试"},
        {kArchiveNameTooLong, L"游戏包内的文件名过长，无法解压，请删除后重新下载"},
        {kGameAlreadyInstalling, L"该游戏正在安装，请等待安装完成"},
        {kDownloadMissing, L"下载的文件已不存在，请删除后重新下载"},
        // The phone's refusals, as its package manager words them, say what to do next.
        {"Failure [INSTALL_FAILED_USER_RESTRICTED: Install canceled by user]",
         L"手机禁止了USB安装，请在手机设置中打开“USB安装”，并在手机弹出的提示中允许安装"},
        {"Failure [INSTALL_FAILED_VERIFICATION_FAILURE]",
         L"手机验证应用未通过，请在手机开发者选项中关闭“通过USB验证应用”后重试"},
        {"Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.example.app signatures do not match previously "
         "installed version; ignoring!]",
         L"手机上已装的版本签名不同，请先在手机上卸载该应用再安装"},
        {"Failure [INSTALL_FAILED_SHARED_USER_INCOMPATIBLE: Package couldn't be installed in /data/app/x: "
         "Package com.example.app has no signatures that match those in shared user android.uid.system; ignoring!]",
         L"手机上已装的版本签名不同，请先在手机上卸载该应用再安装"},
        {"Failure [INSTALL_FAILED_OLDER_SDK: Failed parse during installPackageLI: Requires newer sdk version #30 "
         "(current version is #23)]",
         L"手机的安卓系统版本过低，无法安装此应用"},
        {"Failure [INSTALL_FAILED_NO_MATCHING_ABIS: Failed to extract native libraries, res=-113]",
         L"此应用不适用于这部手机的处理器，无法安装"},
    };
    // Each failure prints the message that produced the wrong reason.
    for (const Case& c : cases) EXPECT_EQ(InstallFailureReason(c.message), c.reason) << c.message;
}
