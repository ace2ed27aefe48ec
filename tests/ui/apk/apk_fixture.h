// Where the APK dialog tests find the APKs that make_apks.py builds (APKDLG_APKS, a host path).
#pragma once
#include <string>
#include <vector>

#include "base/strings.h"
#include "tests/servers/loopback_servers.h"
#include "tests/support/test_support.h"

inline std::wstring ApkDir() { return testservers::HostPath(APKDLG_APKS) + L"\\"; }
inline std::wstring Apk(const std::wstring& name) { return ApkDir() + name; }

// The odd file names make_apks.py gave copies of ascii.apk (in ApkDir() + "odd\").
inline std::vector<std::wstring> OddNames() {
    std::vector<std::wstring> names;
    for (const std::wstring& line : str::Split(str::Utf8ToWide(testing_support::ReadFileText(Apk(L"odd_names.txt"))), L'\n'))
        if (!line.empty()) names.push_back(line);
    return names;
}

// The temporary files our runs leave ("minizum*.tmp" in the user's temporary folder).
inline size_t TempFileCount() {
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    return folders::ListEntries(folder, L"minizum*.tmp", folders::ListKind::FilesOnly).size();
}
