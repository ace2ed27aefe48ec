// "kickoff uninstall" as a real process: it starts the uninstaller, removes the data folder
// and undoes the association and the autorun value. These cases change the shared data
// folder, so ctest runs them alone.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include "base/reg_key.h"
#include "shell/shell_chores.h"
#include "shell/shell_integration.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/support/test_support.h"

using namespace launcher_testing;
using testing_support::BinFolder;
using testing_support::FileExists;
using testing_support::ScratchFolder;
using testing_support::WaitUntil;
using testing_support::WriteFileText;

class UninstallTest : public testing::Test {
  protected:
    void SetUp() override {
        wchar_t base[MAX_PATH] = {};
        ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base), S_OK);
        data_ = std::wstring(base) + L"\\minizum2\\";
        testing_support::DeleteTree(data_);
        ASSERT_TRUE(CreateDirectoryW(data_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((data_ + L"download").c_str(), nullptr));
        ASSERT_TRUE(WriteFileText(data_ + L"config.ini", "[Global]\r\n"));
        ASSERT_TRUE(WriteFileText(data_ + L"download\\0123.ini", "[Download]\r\n"));
        SetFileAttributesW((data_ + L"config.ini").c_str(), FILE_ATTRIBUTE_READONLY);

        odd_ = scratch_.Path() + kOddName + L"\\";
        ASSERT_TRUE(CreateDirectoryW(odd_.c_str(), nullptr));
        uninstaller_ = odd_ + L"uninst.exe";
        ASSERT_TRUE(PlaceRecorder(uninstaller_));
        SetRegText(HKEY_CURRENT_USER, kProductKeyPath, L"Uninst", uninstaller_);

        WriteAutorun(BinFolder() + L"kickoff.exe");
        RegisterApkFileType(BinFolder() + L"kickoff.exe");
        // Until the machine-wide "assoc" has run too: it must not land after the clean-up's.
        ASSERT_TRUE(WaitUntil([] { return ApkAssocOutput().find(".apk=minizumapkfile") != std::string::npos; }, 20000));
    }

    void TearDown() override { testing_support::DeleteTree(data_); }

    long Uninstall() { return RunToEnd(L"\"" + BinFolder() + L"kickoff.exe\" uninstall"); }

    ScratchFolder scratch_;
    std::wstring data_, odd_, uninstaller_;
    SavedRegValue uninst_{HKEY_CURRENT_USER, kProductKeyPath, L"Uninst"};
    SavedRegValue autorun_{HKEY_CURRENT_USER, kRunKeyPath, kAutorunValue};
};

TEST_F(UninstallTest, StartsTheUninstallerAndCleansUp) {
    ASSERT_EQ(Uninstall(), 0);
    Record record;
    ASSERT_TRUE(WaitForRecord(uninstaller_, &record));
    EXPECT_EQ(record.cmdLine, L"\"" + uninstaller_ + L"\" ");
    EXPECT_EQ(record.folder + L"\\", odd_);
    EXPECT_FALSE(FileExists(data_));
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kRunKeyPath, kAutorunValue));
    EXPECT_TRUE(WaitUntil([] { return !IsApkAssociated(); }, 20000)) << ApkAssocOutput();
}

TEST_F(UninstallTest, DotNamedFileKeepsTheDataFolderButTheRestGoes) {
    ASSERT_TRUE(WriteFileText(data_ + L".keep", "x"));
    DeleteRegValue(HKEY_CURRENT_USER, kProductKeyPath, L"Uninst");  // no uninstaller: the rest still runs
    testing_support::ProcessWatch started;
    ASSERT_TRUE(started.Ok());
    ASSERT_EQ(Uninstall(), 0);
    // kickoff starts its programs before it ends: once all of them have ended too, an uninstaller
    // among them would have left its record.
    EXPECT_TRUE(testing_support::WaitProcessesEnded(started.New(), 30000));
    EXPECT_TRUE(FileExists(data_ + L".keep"));
    EXPECT_FALSE(FileExists(data_ + L"config.ini"));
    EXPECT_FALSE(FileExists(data_ + L"download"));
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kRunKeyPath, kAutorunValue));
    EXPECT_TRUE(WaitUntil([] { return !IsApkAssociated(); }, 20000)) << ApkAssocOutput();
    EXPECT_FALSE(FileExists(uninstaller_ + L".txt"));
}
