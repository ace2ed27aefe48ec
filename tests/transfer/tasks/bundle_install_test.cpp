// App bundles installed on the simulated phone through Debian's adb server: bundles built here
// from real APKs (a base APK with ABI, density and language splits) in the three usual packings,
// the splits each phone gets, an XAPK's data, and the bundles that must fail without leaving
// anything behind. The same cases run against a phone without `cmd` (APKs pushed, not streamed),
// but for the refusals that come before the phone is asked anything (left out of that variant).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "base/folders.h"
#include "base/log.h"
#include "base/strings.h"
#include "tests/adb_sim/sim_phone.h"
#include "tests/support/test_support.h"
#include "tests/transfer/tasks/task_test_support.h"
#include "tests/transfer/tasks/zip_fixture.h"
#include "linkcore/linkcore.h"
#include "transfer/app_backup.h"
#include "transfer/bundle_archive.h"
#include "transfer/bundle_install_task.h"
#include "transfer/game_archive.h"
#include "transfer/install_reason.h"

using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::ScratchFolder;

namespace {

constexpr char kPackage[] = "com.example.bundled";
constexpr char kObb[] = "main.5.com.example.bundled.obb";

std::string Apk(const std::string& name) { return ReadFileText(std::wstring(BUNDLE_APK_DIR) + str::Utf8ToWide(name) + L".apk"); }

const std::vector<std::string> kSplits = {"config.arm64_v8a", "config.armeabi_v7a", "config.x86_64", "config.xhdpi",
                                          "config.xxhdpi",    "config.xxxhdpi",     "config.fr",     "config.de"};

enum class Packing { Apks, Xapk, Apkm };

// The members as each packer lays them out.
std::vector<ZipMember> Pack(Packing packing, const std::vector<std::string>& splits = kSplits) {
    std::vector<ZipMember> m;
    switch (packing) {
    case Packing::Apks:
        m.push_back({"base.apk", Apk("base")});
        for (const std::string& s : splits) m.push_back({"split_" + s + ".apk", Apk(s)});
        m.push_back({"toc.pb", "table of contents"});
        break;
    case Packing::Xapk:
        m.push_back({"manifest.json", "{\"package_name\":\"com.example.bundled\",\"version_code\":\"5\"}"});
        m.push_back({"icon.png", "PNG"});
        m.push_back({"com.example.bundled.apk", Apk("base")});
        for (const std::string& s : splits) m.push_back({s + ".apk", Apk(s)});
        m.push_back({"Android/obb/com.example.bundled/" + std::string(kObb), std::string(70000, 'o')});
        m.push_back({"Android/obb/com.example.bundled/patch/extra.bin", "EXTRA"});
        break;
    case Packing::Apkm:
        m.push_back({"info.json", "{\"pname\":\"com.example.bundled\"}"});
        for (const std::string& s : splits) m.push_back({"split_" + s + ".apk", Apk(s)});
        m.push_back({"base.apk", Apk("base")});  // the base need not come first
        break;
    }
    return m;
}

// "/sdcard/x" on the phone as seen from here.
std::wstring OnPhone(const std::string& path) {
    return sim::HostPath(std::string(getenv("MINIZUM_SIM_PHONE_DIR")) + "/fs" + path);
}

// Where the bundle's data may land: the shared obb folder, or below the data path.
const char* const kObbFolders[] = {"/storage/emulated/obb/com.example.bundled",
                                   "/storage/emulated/0/Android/obb/com.example.bundled"};

bool NoCmd() { return getenv("MINIZUM_SIM_NO_CMD") != nullptr; }

struct Bundles : ::testing::Test {
    void SetUp() override {
        ASSERT_FALSE(sim::Serial().empty()) << "run under the adb_sim fixture";
        ASSERT_TRUE(sim::WaitState(sim::Serial(), "device"));
        Json::Value packages = state.Read()["packages"];
        packages.removeMember(kPackage);
        ASSERT_TRUE(state.Set("packages", packages));
        original = state.Read()["properties"];
        storage = state.Read()["storage"];
        // What an earlier case copied.
        for (const char* folder : kObbFolders) testing_support::DeleteTree(OnPhone(folder));
    }
    void TearDown() override {
        state.Set("properties", original);
        state.Set("storage", storage);
    }

    void SetPhone(const char* abilist, const char* abi, const char* density, const char* locale, const char* sdk = "29") {
        Json::Value p = original;
        p["ro.product.cpu.abilist"] = abilist;
        p["ro.product.cpu.abi"] = abi;
        p["ro.sf.lcd_density"] = density;
        p["persist.sys.locale"] = locale;
        p["ro.build.version.sdk"] = sdk;
        ASSERT_TRUE(state.Set("properties", p));
    }

    // Runs the task on `members` packed under `name`; the result it posted.
    InstallResult Install(const std::vector<ZipMember>& members, const wchar_t* name, uint64_t limit = 0) {
        std::wstring archive = dir.Path() + name;
        EXPECT_TRUE(WriteZip(archive, members));
        return InstallFile(archive, limit);
    }
    InstallResult InstallFile(const std::wstring& archive, uint64_t limit = 0) {
        BundleInstallTask task(archive, "b1", "", results.Window(), TestMonitor(), settings, dir.Path());
        task.SetAapt(testing_support::BinFolder() + L"aapt.exe");
        if (limit) task.SetUnpackLimit(limit);
        results.Clear();
        task.Run();
        EXPECT_FALSE(FileExists(task.WorkFolder())) << "the work folder stays";
        const std::vector<Posted>& posted = results.Drain();
        EXPECT_EQ(posted.size(), 1u);
        return posted.empty() ? InstallResult() : posted[0].install;
    }
    std::vector<std::string> InstalledSplits() {
        std::vector<std::string> names;
        Json::Value phone = state.Read();  // kept: the loop below walks into it
        for (const Json::Value& s : phone["packages"][kPackage]["splits"]) names.push_back(s.asString());
        return names;
    }
    bool Installed() { return state.Read()["packages"].isMember(kPackage); }
    // Install sessions and copies of APKs the phone still holds.
    std::vector<std::wstring> Leftovers() {
        std::vector<std::wstring> left;
        for (const char* folder : {"/data/app", "/data/local/tmp"}) {
            for (const std::wstring& e : folders::ListEntries(OnPhone(folder) + L"\\", L"*", folders::ListKind::All)) {
                if (e.find(L"vmdl") != std::wstring::npos || e.find(L"linkcore") != std::wstring::npos) left.push_back(e);
            }
        }
        return left;
    }

    sim::State state;
    Json::Value original, storage;
    ScratchFolder dir;
    IniSection settings{dir.Path() + L"config.ini", L"Global"};
    ResultCollector results;
    ConnectedPhone phone{sim::Serial().c_str(), sim::Serial().c_str()};
};

}  // namespace

// Each phone gets the split for its most preferred ABI, the nearest density at or above its own
// (else the highest), and its languages; the package manager lists what was installed.
TEST_F(Bundles, EachPhoneGetsTheSplitsItNeeds) {
    struct Case {
        Packing packing;
        const wchar_t* name;
        const char* abilist;
        const char* abi;
        const char* density;
        const char* locale;
        std::vector<std::string> splits;
    } cases[] = {
        {Packing::Apks, L"app.apks", "arm64-v8a,armeabi-v7a,armeabi", "arm64-v8a", "420", "fr-FR",
         {"config.arm64_v8a", "config.fr", "config.xxhdpi"}},
        {Packing::Apkm, L"app.apkm", "x86_64,x86,arm64-v8a", "x86_64", "640", "de-DE",
         {"config.de", "config.x86_64", "config.xxxhdpi"}},
        // No ABI list (before Android 5.0 phones had only ro.product.cpu.abi); a language without a split.
        {Packing::Xapk, L"app.xapk", "", "armeabi-v7a", "160", "ja-JP", {"config.armeabi_v7a", "config.xhdpi"}},
        // Denser than every split: the densest; a name that says nothing of a bundle.
        {Packing::Apks, L"download.bin", "arm64-v8a", "arm64-v8a", "800", "zh-CN", {"config.arm64_v8a", "config.xxxhdpi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPhone(c.abilist, c.abi, c.density, c.locale);
        Json::Value packages = state.Read()["packages"];
        packages.removeMember(kPackage);
        ASSERT_TRUE(state.Set("packages", packages));
        InstallResult r = Install(Pack(c.packing), c.name);
        EXPECT_TRUE(r.success) << r.message;
        EXPECT_EQ(r.pn, kPackage);
        EXPECT_EQ(InstalledSplits(), c.splits);
        EXPECT_EQ(Leftovers(), std::vector<std::wstring>());
        if (NoCmd()) break;  // one bundle shows the pushed path works
    }
}

// The data of an XAPK reaches the phone before the app, at the same relative places.
TEST_F(Bundles, XapkDataArrivesWithTheApp) {
    SetPhone("arm64-v8a", "arm64-v8a", "480", "en-US");
    InstallResult r = Install(Pack(Packing::Xapk), L"game.xapk");
    ASSERT_TRUE(r.success) << r.message;
    // From Android 4.2 on a game's data goes to the shared obb folder first, as for game archives.
    std::string folder = "/storage/emulated/obb/com.example.bundled/";
    EXPECT_EQ(ReadFileText(OnPhone(folder + kObb)), std::string(70000, 'o'));
    EXPECT_EQ(ReadFileText(OnPhone(folder + "patch/extra.bin")), "EXTRA");
    EXPECT_EQ(InstalledSplits(), (std::vector<std::string>{"config.arm64_v8a", "config.xxhdpi"}));
}

// The common .xapk layout: manifest.json lists the APKs and the data files, which may lie anywhere
// in the archive; its install paths say where they go. A manifest that would lead the data
// elsewhere, or names another app, refuses the whole bundle before anything is sent.
TEST_F(Bundles, XapkManifestPlacesItsExpansionsAndIsNeverTrustedAsAPath) {
    SetPhone("arm64-v8a", "arm64-v8a", "480", "en-US");
    auto layout = [&](const std::string& package, const std::string& installPath) {
        std::vector<ZipMember> m;
        m.push_back({"manifest.json", R"({"xapk_version": 2, "package_name": ")" + package +
                                          R"(", "name": "Bundled App", "version_code": "5", "version_name": "2.0",
                                          "split_apks": [{"file": "base.apk", "id": "base"},
                                                         {"file": "split_0.apk", "id": "config.arm64_v8a"},
                                                         {"file": "split_1.apk", "id": "config.xxhdpi"}],
                                          "expansions": [{"file": "expansion.obb", "install_location": "EXTERNAL_STORAGE",
                                                          "install_path": ")" + installPath + R"("}]})"});
        m.push_back({"base.apk", Apk("base")});
        m.push_back({"split_0.apk", Apk("config.arm64_v8a")});
        m.push_back({"split_1.apk", Apk("config.xxhdpi")});
        m.push_back({"expansion.obb", std::string(5000, 'e')});
        return m;
    };
    InstallResult r = Install(layout(kPackage, std::string("Android/obb/com.example.bundled/") + kObb), L"common.xapk");
    ASSERT_TRUE(r.success) << r.message;
    EXPECT_EQ(ReadFileText(OnPhone(std::string("/storage/emulated/obb/com.example.bundled/") + kObb)), std::string(5000, 'e'));
    EXPECT_EQ(InstalledSplits(), (std::vector<std::string>{"config.arm64_v8a", "config.xxhdpi"}));
    for (const char* folder : kObbFolders) testing_support::DeleteTree(OnPhone(folder));

    struct Case {
        const char* what;
        std::string package, installPath;
    } cases[] = {
        {"climbing out of the data folder", kPackage, "Android/obb/com.example.bundled/../../../../escaped.obb"},
        {"into another app's data", kPackage, "Android/obb/com.example.other/x.obb"},
        {"another package than the APKs", "com.example.other", "Android/obb/com.example.other/x.obb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value packages = state.Read()["packages"];
        packages.removeMember(kPackage);
        ASSERT_TRUE(state.Set("packages", packages));
        InstallResult bad = Install(layout(c.package, c.installPath), L"hostile.xapk");
        EXPECT_FALSE(bad.success);
        EXPECT_EQ(bad.message, kBundleBroken);
        EXPECT_FALSE(Installed());
        EXPECT_TRUE(testing_support::LogHasLine("refused: manifest.json of the bundle", "hostile.xapk"));
        EXPECT_FALSE(FileExists(OnPhone("/sdcard/escaped.obb")));
        EXPECT_FALSE(FileExists(OnPhone("/storage/emulated/obb/com.example.other")));
        EXPECT_FALSE(FileExists(OnPhone("/storage/emulated/obb/com.example.bundled")));
    }
}

// Refusals that come before anything is sent: no split for the phone's processors, a phone
// without install sessions. The reasons are the ones the page shows.
TEST_F(Bundles, PhonesThatCannotTakeTheBundleAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* abilist;
        const char* sdk;
        const char* code;
        const wchar_t* reason;
    } cases[] = {
        {"mips64,mips", "29", "INSTALL_FAILED_NO_MATCHING_ABIS", L"此应用不适用于这部手机的处理器，无法安装"},
        {"arm64-v8a", "19", "INSTALL_FAILED_OLDER_SDK", L"手机的安卓系统版本过低，无法安装此应用"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SetPhone(c.abilist, "", "480", "en-US", c.sdk);
        InstallResult r = Install(Pack(Packing::Xapk), L"app.xapk");
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.message, c.code);
        EXPECT_EQ(InstallFailureReason(r.message), c.reason);
        EXPECT_FALSE(Installed());
        for (const char* folder : kObbFolders) EXPECT_FALSE(FileExists(OnPhone(folder))) << folder;
        EXPECT_EQ(Leftovers(), std::vector<std::wstring>());
    }
}

namespace {

// Marks every member as encrypted, in both the local headers and the central directory.
bool MarkEncrypted(const std::wstring& path) {
    std::string zip = ReadFileText(path);
    for (size_t at = 0; at + 10 < zip.size(); ++at) {
        if (zip.compare(at, 4, "PK\x03\x04") == 0) zip[at + 6] |= 1;
        if (zip.compare(at, 4, "PK\x01\x02") == 0) zip[at + 8] |= 1;
    }
    return testing_support::WriteFileText(path, zip);
}

}  // namespace

// Bad bundles fail with their own reason, before the phone is asked for anything, and leave
// neither files here (the work folder) nor anything on the phone.
TEST_F(Bundles, BadBundlesFailClearlyAndLeaveNothingBehind) {
    SetPhone("arm64-v8a", "arm64-v8a", "480", "en-US");
    std::vector<ZipMember> good = Pack(Packing::Apks);
    std::vector<ZipMember> noBase(good.begin() + 1, good.end());
    std::vector<ZipMember> escaping = good;
    escaping.push_back({"../../escaped.apk", Apk("config.fr")});
    std::vector<ZipMember> notApk = good;
    notApk.push_back({"split_broken.apk", "not a zip at all"});

    std::string truncated;
    {
        std::wstring whole = dir.Path() + L"whole.apks";
        ASSERT_TRUE(WriteZip(whole, good));
        truncated = ReadFileText(whole).substr(0, 3000);
    }
    struct Case {
        const char* what;
        std::vector<ZipMember> members;
        std::string rawBytes;  // used instead of members when set
        bool encrypt;
        uint64_t limit;
        const char* code;
    } cases[] = {
        {"no base APK", noBase, "", false, 0, kBundleNoBase},
        {"a member climbing out", escaping, "", false, 0, kBundleUnsafeName},
        {"a member that is no APK", notApk, "", false, 0, kBundleBroken},
        {"a cut-off archive", {}, truncated, false, 0, kBundleBroken},
        {"encrypted members", good, "", true, 0, kBundleProtected},
        {"above the size cap", good, "", false, 4000, kBundleTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring archive = dir.Path() + L"bad.apks";
        if (c.rawBytes.empty()) {
            ASSERT_TRUE(WriteZip(archive, c.members));
        } else {
            ASSERT_TRUE(testing_support::WriteFileText(archive, c.rawBytes));
        }
        if (c.encrypt) ASSERT_TRUE(MarkEncrypted(archive));
        InstallResult r = InstallFile(archive, c.limit);
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.message, c.code);
        EXPECT_NE(InstallFailureReason(r.message), L"未知错误[-1]");
        EXPECT_FALSE(Installed());
        EXPECT_FALSE(FileExists(dir.Path() + L"escaped.apk"));
        EXPECT_EQ(Leftovers(), std::vector<std::wstring>());
    }
}

// A member whose bytes were damaged after packing fails when it is read, not before.
TEST_F(Bundles, DamagedMemberFailsTheInstall) {
    SetPhone("arm64-v8a", "arm64-v8a", "480", "en-US");
    std::wstring archive = dir.Path() + L"damaged.apks";
    std::vector<ZipMember> members = Pack(Packing::Apks, {"config.fr"});
    members.push_back({"split_config.de.apk", Apk("config.de") + std::string(4000, 'Q')});
    ASSERT_TRUE(WriteZip(archive, members, false));
    std::string bytes = ReadFileText(archive);
    size_t at = bytes.find(std::string(4000, 'Q'));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 100] = 'X';  // stored, so the damage shows only as a bad checksum
    ASSERT_TRUE(testing_support::WriteFileText(archive, bytes));
    ASSERT_TRUE(bundle::IsBundle(archive));
    InstallResult r = InstallFile(archive);
    EXPECT_EQ(r.message, kBundleBroken);
    EXPECT_FALSE(Installed());
}

// A phone too full for the app: the first APK cannot be written into the install session
// (streamed with `cmd`, pushed first without), the session is abandoned with nothing of it left
// on the phone, and the reason is the phone's space.
TEST_F(Bundles, AFullPhoneAbandonsTheSessionAndNamesTheSpace) {
    SetPhone("arm64-v8a", "arm64-v8a", "480", "en-US");
    Json::Value full = storage;
    full["free_kb"] = 1;
    ASSERT_TRUE(state.Set("storage", full));
    InstallResult r = Install(Pack(Packing::Apks), L"full.apks");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "INSTALL_FAILED_INSUFFICIENT_STORAGE");
    EXPECT_EQ(InstallFailureReason(r.message), L"空间不足");
    EXPECT_FALSE(Installed());
    EXPECT_EQ(Leftovers(), std::vector<std::wstring>());
}

namespace {

// Every entry below `folder`, as relative paths.
void ListTree(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>* out) {
    for (const std::wstring& e : folders::ListEntries(folder, L"*", folders::ListKind::All)) {
        std::wstring name = prefix + e.substr(folder.size());
        out->push_back(name);
        if (GetFileAttributesW(e.c_str()) & FILE_ATTRIBUTE_DIRECTORY) ListTree(e + L"\\", name + L"\\", out);
    }
}

}  // namespace

// Hostile bundles (the fixtures of tests/hostile): a base APK naming the package
// "../../../zzsentinel" (or another name no package can have), or members named to leave the
// work folder. None of them reaches the phone, the sentinel folder the old work folder name
// pointed at survives whole, nothing lands outside the work folders, and the log says why.
TEST_F(Bundles, HostileBundlesHarmNothing) {
    SetPhone("arm64-v8a", "arm64-v8a", "480", "en-US");
    zlog::SetFolder(dir.Path() + L"log\\");
    // The download folder sits two levels down, so "<folder>bundle_install_temp\..\..\..\zzsentinel"
    // is the sentinel beside them.
    std::wstring downloads = dir.Path() + L"a\\b\\", sentinel = dir.Path() + L"zzsentinel\\";
    ASSERT_TRUE(folders::MakeFolders(downloads));
    ASSERT_TRUE(folders::MakeFolders(sentinel + L"inner\\"));
    ASSERT_TRUE(testing_support::WriteFileText(sentinel + L"inner\\keep.txt", "KEEP"));
    std::vector<std::wstring> before;
    ListTree(dir.Path(), L"", &before);
    Json::Value packagesBefore = state.Read()["packages"];

    struct Case {
        const wchar_t* file;
        std::string id;
        const char* code;
    } cases[] = {
        {L"bundle_traversal.xapk", "b1", kBadPackageName},
        {L"bundle_backslash.apks", "b1", kBadPackageName},
        {L"bundle_drive.apkm", "b1", kBadPackageName},
        {L"bundle_overlong.apks", "b1", kBadPackageName},
        {L"bundle_onesegment.apkm", "b1", kBadPackageName},
        // The old attack: the package name as the install's id, so as the work folder's name.
        {L"bundle_traversal.xapk", "../../../zzsentinel", kBundleBroken},
        {L"bundle_reserved.xapk", "con.aux", kBundleBroken},
        {L"bundle_member_dotdot.apks", "b1", kBundleUnsafeName},
        {L"bundle_member_deepdotdot.apks", "b1", kBundleUnsafeName},
        {L"bundle_member_stream.apks", "b1", kBundleUnsafeName},
        {L"bundle_member_drive.apks", "b1", kBundleUnsafeName},
        {L"bundle_member_driveabs.apks", "b1", kBundleUnsafeName},
        {L"bundle_member_absolute.apks", "b1", kBundleUnsafeName},
        {L"bundle_member_backslash.apks", "b1", kBundleUnsafeName},
        {L"bundle_member_backslashdir.apks", "b1", kBundleUnsafeName},
        {L"bundle_member_device.apks", "b1", kBundleUnsafeName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str::WideToUtf8(c.file) + " as " + c.id);
        std::wstring archive = std::wstring(HOSTILE_DIR) + L"\\" + c.file;
        ASSERT_TRUE(FileExists(archive)) << "the hostile fixtures are missing";
        BundleInstallTask task(archive, c.id, "", results.Window(), TestMonitor(), settings, downloads);
        task.SetAapt(testing_support::BinFolder() + L"aapt.exe");
        results.Clear();
        task.Run();
        const std::vector<Posted>& posted = results.Drain();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_FALSE(posted[0].install.success);
        EXPECT_EQ(posted[0].install.message, c.code);
        EXPECT_EQ(ReadFileText(sentinel + L"inner\\keep.txt"), "KEEP");
        EXPECT_EQ(state.Read()["packages"], packagesBefore) << "something reached the phone";
        std::vector<std::wstring> after;
        ListTree(dir.Path(), L"", &after);
        for (const std::wstring& e : after) {
            bool known = std::find(before.begin(), before.end(), e) != before.end();
            bool ours = e.rfind(L"a\\b\\bundle_install_temp", 0) == 0 || e.rfind(L"log", 0) == 0;
            EXPECT_TRUE(known || ours) << "new entry " << str::WideToUtf8(e);
            EXPECT_EQ(e.find(L"zzescape"), std::wstring::npos) << str::WideToUtf8(e);
        }
    }
    std::string log = ReadFileText(zlog::FilePath());
    EXPECT_NE(log.find("refused: package name \"../../../zzsentinel\""), std::string::npos) << log;
    EXPECT_NE(log.find("refused: bundle install ../../../zzsentinel"), std::string::npos) << log;
    EXPECT_NE(log.find("refused: bundle "), std::string::npos) << log;
    zlog::SetFolder(dir.Path());
}

// Backups: an app with splits and data is backed up from the phone, removed, restored through
// the bundle install and is then the same app; a phone with another processor refuses it; a
// phone unplugged in the middle leaves no file. Names in the archive are ours.
namespace {

struct Backups : Bundles {
    void SetUp() override {
        Bundles::SetUp();
        ASSERT_TRUE(folders::MakeFolders(backups));
    }
    // The app on the phone as the comparison needs it.
    std::string PhoneApp() {
        Json::Value phone = state.Read();
        const Json::Value& p = phone["packages"][kPackage];
        if (p.isNull()) return "(none)";
        std::string text = "version " + p["versionCode"].asString() + " " + p["versionName"].asString() + " splits";
        for (const Json::Value& s : p["splits"]) text += " " + s.asString();
        return text;
    }
    BackupResult Backup() {
        AppBackupTask task(kPackage, L"Bundled App", backups, TestMonitor());
        return task.Backup();
    }
    void Remove() {
        ASSERT_TRUE(zum::linkcore::Uninstall(sim::Serial().c_str(), kPackage));
        for (const char* folder : kObbFolders) testing_support::DeleteTree(OnPhone(folder));
    }
    std::vector<std::wstring> Files() { return folders::ListEntries(backups, L"*", folders::ListKind::All); }
    std::wstring backups = dir.Path() + L"backup\\";
};

}  // namespace

TEST_F(Backups, BackedUpRemovedRestoredAndTheSame) {
    SetPhone("arm64-v8a", "arm64-v8a", "480", "en-US");
    ASSERT_TRUE(Install(Pack(Packing::Xapk), L"game.xapk").success);
    const std::string app = PhoneApp();
    ASSERT_EQ(app, "version 5 2.0 splits config.arm64_v8a config.xxhdpi");
    const std::string obb = "/storage/emulated/obb/com.example.bundled/";

    BackupResult b = Backup();
    ASSERT_TRUE(b.ok) << b.failure;
    EXPECT_EQ(b.path, backups + L"Bundled App 2.0.xapk");
    EXPECT_EQ(Files(), std::vector<std::wstring>{b.path}) << "no part file stays";
    // Our names inside: base.apk, split_<n>.apk, the data under Android/obb/<package>/.
    bundle::Contents contents = bundle::ReadContents(b.path);
    ASSERT_EQ(contents.verdict, bundle::Verdict::Ok);
    std::vector<std::wstring> names = contents.files;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Android/obb/com.example.bundled/main.5.com.example.bundled.obb",
                                                L"Android/obb/com.example.bundled/patch/extra.bin", L"base.apk",
                                                L"manifest.json", L"split_1.apk", L"split_2.apk"}));
    bundle::Manifest m = bundle::ReadManifest(b.path, contents);
    ASSERT_TRUE(m.read) << m.refusal;
    EXPECT_EQ(m.package, kPackage);
    EXPECT_EQ(m.versionCode, 5);
    EXPECT_EQ(m.versionName, "2.0");
    EXPECT_EQ(m.label, "Bundled App");
    EXPECT_EQ(m.splitIds, (std::vector<std::string>{"base", "config.arm64_v8a", "config.xxhdpi"}));

    Remove();
    ASSERT_EQ(PhoneApp(), "(none)");
    InstallResult r = InstallFile(b.path);
    ASSERT_TRUE(r.success) << r.message;
    EXPECT_EQ(PhoneApp(), app);
    EXPECT_EQ(ReadFileText(OnPhone(obb + kObb)), std::string(70000, 'o'));
    EXPECT_EQ(ReadFileText(OnPhone(obb + "patch/extra.bin")), "EXTRA");

    // A second backup never replaces the first.
    ASSERT_TRUE(testing_support::WriteFileText(b.path, "EARLIER"));
    BackupResult again = Backup();
    ASSERT_TRUE(again.ok) << again.failure;
    EXPECT_EQ(again.path, backups + L"Bundled App 2.0 (2).xapk");
    EXPECT_EQ(ReadFileText(b.path), "EARLIER");
}

TEST_F(Backups, APhoneWithAnotherProcessorRefusesTheRestore) {
    SetPhone("arm64-v8a", "arm64-v8a", "480", "en-US");
    ASSERT_TRUE(Install(Pack(Packing::Apks, {"config.arm64_v8a", "config.xxhdpi"}), L"app.apks").success);
    BackupResult b = Backup();
    ASSERT_TRUE(b.ok) << b.failure;
    Remove();
    SetPhone("x86", "x86", "480", "en-US");
    InstallResult r = InstallFile(b.path);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "INSTALL_FAILED_NO_MATCHING_ABIS");
    EXPECT_NE(InstallFailureReason(r.message).find(L"处理器"), std::wstring::npos);
    EXPECT_EQ(PhoneApp(), "(none)");
}

TEST_F(Backups, UnpluggedMidwayOrUnknownLeavesNoFile) {
    SetPhone("arm64-v8a", "arm64-v8a", "480", "en-US");
    ASSERT_TRUE(Install(Pack(Packing::Apks, {"config.arm64_v8a"}), L"app.apks").success);
    // Data big enough that the unplugging comes in the middle.
    std::wstring big = OnPhone("/storage/emulated/obb/com.example.bundled/main.5.com.example.bundled.obb");
    ASSERT_TRUE(folders::MakeFolders(big.substr(0, big.rfind(L'\\') + 1)));
    ASSERT_TRUE(testing_support::WriteFileText(big, std::string(300 << 20, 'b')));
    const std::string serial = sim::Serial(), port = serial.substr(10), server = std::to_string(sim::ServerPort());
    zum::linkcore::SetStallTimeout(5000);
    AppBackupTask task(kPackage, L"Bundled App", backups, TestMonitor());
    BackupResult result;
    std::atomic<bool> done{false};
    std::thread run([&] {
        result = task.Backup();
        done = true;
    });
    bool started = testing_support::WaitUntil([&] { return task.Done() > (1u << 20); }, 60000);
    int unplugged = sim::Script("disconnect " + server + " " + port);
    bool ended = testing_support::WaitUntil([&] { return done.load(); }, 60000);
    run.join();
    EXPECT_TRUE(started);
    EXPECT_EQ(unplugged, 0);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(Files(), std::vector<std::wstring>()) << "a stopped backup leaves nothing";
    ASSERT_EQ(sim::Script("connect " + server + " " + port), 0);
    ASSERT_TRUE(sim::WaitState(serial, "device"));
    testing_support::DeleteTree(OnPhone("/storage/emulated/obb/com.example.bundled"));

    // An app the phone does not have, and a name that is no package, make no file either.
    for (const char* pn : {"com.example.absent", "../../x"}) {
        AppBackupTask none(pn, L"", backups, TestMonitor());
        EXPECT_FALSE(none.Backup().ok) << pn;
    }
    EXPECT_TRUE(testing_support::LogHasLine("refused: backup of \"../../x\""));
    EXPECT_EQ(Files(), std::vector<std::wstring>());
}

// The user stops it: the same, and the result says it was stopped.
TEST_F(Backups, StoppedLeavesNoFile) {
    SetPhone("arm64-v8a", "arm64-v8a", "480", "en-US");
    ASSERT_TRUE(Install(Pack(Packing::Apks, {"config.arm64_v8a"}), L"app.apks").success);
    std::wstring big = OnPhone("/storage/emulated/obb/com.example.bundled/main.5.com.example.bundled.obb");
    ASSERT_TRUE(folders::MakeFolders(big.substr(0, big.rfind(L'\\') + 1)));
    ASSERT_TRUE(testing_support::WriteFileText(big, std::string(200 << 20, 'b')));
    AppBackupTask task(kPackage, L"Bundled App", backups, TestMonitor());
    BackupResult result;
    std::thread run([&] { result = task.Backup(); });
    EXPECT_TRUE(testing_support::WaitUntil([&] { return task.Done() > (1u << 20); }, 60000));
    task.Stop();
    run.join();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(Files(), std::vector<std::wstring>());
    testing_support::DeleteTree(OnPhone("/storage/emulated/obb/com.example.bundled"));
}
