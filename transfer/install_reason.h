// The reason shown to the user for a failed app install, from the package manager's text.
#pragma once
#include <string>

// Our own codes for a game archive that could not be unpacked; they travel in the install
// result's message like the package manager's codes do.
constexpr char kArchiveUnpackFailed[] = "INSTALL_FAILED_ARCHIVE_UNPACK";
constexpr char kArchiveTooLarge[] = "INSTALL_FAILED_ARCHIVE_TOO_LARGE";
constexpr char kArchiveDiskFull[] = "INSTALL_FAILED_ARCHIVE_DISK_FULL";
constexpr char kArchiveNameTooLong[] = "INSTALL_FAILED_ARCHIVE_NAME_TOO_LONG";
constexpr char kArchiveUnsafeName[] = "INSTALL_FAILED_ARCHIVE_UNSAFE_NAME";  // a member name could leave its folder
// A second install of a game whose install still runs.
constexpr char kGameAlreadyInstalling[] = "INSTALL_FAILED_GAME_ALREADY_INSTALLING";
// The APK's (or the link's) package name breaks Android's rule: nothing is done with it.
constexpr char kBadPackageName[] = "INSTALL_FAILED_BAD_PACKAGE_NAME";
// The downloaded file is no longer where the download left it.
constexpr char kDownloadMissing[] = "INSTALL_FAILED_DOWNLOAD_MISSING";

// Our own codes for an app bundle that cannot be installed.
constexpr char kBundleBroken[] = "INSTALL_FAILED_BUNDLE_BROKEN";        // not a readable archive, or damaged
constexpr char kBundleProtected[] = "INSTALL_FAILED_BUNDLE_PROTECTED";  // encrypted members
constexpr char kBundleUnsafeName[] = "INSTALL_FAILED_BUNDLE_UNSAFE_NAME";  // a member name leaves its folder
constexpr char kBundleTooLarge[] = "INSTALL_FAILED_BUNDLE_TOO_LARGE";
constexpr char kBundleNoBase[] = "INSTALL_FAILED_BUNDLE_NO_BASE";
constexpr char kBundleAlreadyInstalling[] = "INSTALL_FAILED_BUNDLE_ALREADY_INSTALLING";
constexpr char kBundleDataCopy[] = "INSTALL_FAILED_BUNDLE_DATA_COPY";  // the app's data did not reach the phone

// The first known code found anywhere in `message` (case-sensitive) picks the reason;
// "未知原因" when the message is empty, "未知错误[-1]" when no code matches.
std::wstring InstallFailureReason(const std::string& message);
