// Installs an app made of several APKs (a base APK and its splits) in one install session of the
// phone's package manager:
//   install-create [-r] [-s|-f]            -> "Success: created install session [1234]"
//   install-write -S SIZE 1234 NAME -      (the APK streamed, where the phone has `cmd`)
//   install-write 1234 NAME /data/local/tmp/...   (else the APK pushed first)
//   install-commit 1234                    -> "Success" or "Failure [CODE: ...]"
// A failed step abandons the session, so nothing half-installed stays on the phone.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "linkcore/impl/adb_parsers.h"

namespace zum {
namespace linkcore {

// Install sessions came with Android 5.0.
constexpr int kFirstSessionSdk = 21;

// The session number in the answer of install-create; -1 when there is none.
int ParseSessionId(std::string_view text);

// `apks`: the base APK first, then the splits. The verdict as Install gives it, and
// "INSTALL_FAILED_OLDER_SDK" for a phone without install sessions.
PmResult InstallApkSet(const std::string& serial, const std::vector<std::wstring>& apks, bool replace, int location);

}  // namespace linkcore
}  // namespace zum
