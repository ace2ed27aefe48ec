/*
 * Checks that InstallFailureReason turns an install message into the reason text of the first code
 * it finds from its own table, with one fallback for an empty message and another for text that
 * matches no code.
 */
#include "transfer/install_reason.h"

#include <gtest/gtest.h>

TEST(InstallReason, FirstCodeFoundInTheMessagePicksTheReason) {
    // Each case pairs a raw message with the exact wide reason expected; an unknown code such as
    // ALREADY_EXISTS gets the same fallback as a lowercase one.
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
    };
    // Streaming the message into the failure output makes a mismatch name the case that failed.
    for (const Case& c : cases) EXPECT_EQ(InstallFailureReason(c.message), c.reason) << c.message;
}
