// Where the APK dialog tests find the APKs that make_apks.py builds (APKDLG_APKS, a host path),
// and the simulated phone behind Debian's adb server that they install on.
#pragma once
#include <string>
#include <vector>

#include "base/strings.h"
#include "tests/adb_sim/sim_phone.h"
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

// The fixture's phone unplugged (each case starts so), and plugged in again.
inline bool NoPhone() {
    sim::Unplug(sim::Serial());  // fails when it is out already
    return sim::WaitState(sim::Serial(), "absent");
}
inline bool PlugPhone() { return sim::Plug(sim::Serial()) && sim::WaitState(sim::Serial(), "device"); }

// How many installs the phone's package manager has made (of the apps on it).
inline int PhoneInstalls() {
    int n = 0;
    Json::Value phone = sim::State().Read();  // kept: the loop walks into it
    for (const Json::Value& p : phone["packages"]) n += p["installCount"].asInt();
    return n;
}

// The phone with `kb` KiB free while it lives, roomy again after.
class FullPhone {
  public:
    explicit FullPhone(int kb) : saved_(sim::State().Read()["storage"]) {
        Json::Value storage = saved_;
        storage["free_kb"] = kb;
        sim::State().Set("storage", storage);
    }
    ~FullPhone() { sim::State().Set("storage", saved_); }

  private:
    Json::Value saved_;
};
