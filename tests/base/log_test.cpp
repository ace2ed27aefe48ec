// The program's log: line shape, one line per entry, many threads, rotation, and the default file.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/folders.h"
#include "base/log.h"
#include "base/strings.h"
#include "tests/support/test_support.h"

using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::ScratchFolder;

namespace {

// Only text followed by "\r\n" becomes a line, so a trailing fragment without one is dropped:
// "a\r\nb\r\n" gives {"a", "b"}, while "a\r\nb" gives {"a"}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

class LogTest : public ::testing::Test {
  protected:
    // Each test writes to a fresh scratch folder, so the file it reads holds only that test's
    // entries.
    void SetUp() override { zlog::SetFolder(scratch_.Path()); }
    // The rotation size outlives a test, so it is put back to 1 MiB after the rotation test lowers
    // it to 4096.
    void TearDown() override { zlog::SetRotateSize(1024 * 1024); }
    std::string Text() { return ReadFileText(zlog::FilePath()); }
    ScratchFolder scratch_;
};

}  // namespace

TEST_F(LogTest, LinesCarryTimeProcessThreadAndLevelInUtf8) {
    zlog::Error(L"push of C:\\游戏\\a.obb failed");
    zlog::Warn("second\r\nline joined");
    zlog::Info(std::string("plain"));
    std::vector<std::string> lines = Lines(Text());
    ASSERT_EQ(lines.size(), 3u) << Text();
    // The groups are the process id, the thread id, the level letter and the message, after a date
    // and a time with milliseconds.
    std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(\d+):(\d+)\] ([EWI]) (.*))");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, shape)) << lines[0];
    EXPECT_EQ(std::stoul(m[1]), GetCurrentProcessId());
    EXPECT_EQ(std::stoul(m[2]), GetCurrentThreadId());
    EXPECT_EQ(m[3], "E");
    // A wide message is expected in the file as its UTF-8 bytes.
    EXPECT_EQ(m[4], str::WideToUtf8(L"push of C:\\游戏\\a.obb failed"));
    ASSERT_TRUE(std::regex_match(lines[1], m, shape));
    EXPECT_EQ(m[3], "W");
    EXPECT_EQ(m[4], "second  line joined");  // a line break inside an entry never starts a new line
    ASSERT_TRUE(std::regex_match(lines[2], m, shape));
    EXPECT_EQ(m[3], "I");
}

TEST_F(LogTest, ManyThreadsNeverInterleaveLines) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            // 8 threads times 50 entries make 400 lines; each must match the pattern whole, so two
            // entries mixed into one line would fail the count or the match.
            for (int i = 0; i < 50; ++i) zlog::Info(str::FormatA("thread %d entry %d %s", t, i, std::string(200, 'x').c_str()));
        });
    for (auto& th : threads) th.join();
    std::vector<std::string> lines = Lines(Text());
    ASSERT_EQ(lines.size(), 400u);
    // One digit suffices for the thread, since t runs from 0 to 7.
    std::regex shape(R"(.* I thread \d entry \d+ x{200})");
    for (const std::string& line : lines) ASSERT_TRUE(std::regex_match(line, shape)) << line;
}

TEST_F(LogTest, RotatesBySizeKeepingTwoOlderFiles) {
    zlog::SetRotateSize(4096);
    for (int i = 0; i < 400; ++i) zlog::Info(str::FormatA("entry %03d %s", i, std::string(60, 'y').c_str()));
    std::wstring current = zlog::FilePath();
    // Dropping the four characters of ".log" gives the stem: "...\x.log" becomes "...\x", so the
    // older files are "...\x.1.log" and "...\x.2.log".
    std::wstring base = current.substr(0, current.size() - 4);
    EXPECT_TRUE(FileExists(base + L".1.log"));
    EXPECT_TRUE(FileExists(base + L".2.log"));
    EXPECT_FALSE(FileExists(base + L".3.log"));
    // The newest entries are in the current file, none lost between it and the one before.
    std::vector<std::string> newest = Lines(Text());
    ASSERT_FALSE(newest.empty());
    EXPECT_NE(newest.back().find("entry 399"), std::string::npos);
    // The current file may exceed the 4096 limit by at most 200 bytes.
    EXPECT_LE(Text().size(), 4096u + 200u);
    std::vector<std::string> older = Lines(ReadFileText(base + L".1.log"));
    ASSERT_FALSE(older.empty());
    // "entry " is six characters, so the next three are the %03d number: "... entry 137 yyy"
    // yields 137.
    int lastOld = std::stoi(older.back().substr(older.back().find("entry ") + 6, 3));
    int firstNew = std::stoi(newest.front().substr(newest.front().find("entry ") + 6, 3));
    // Consecutive numbers across the two files show that no entry was lost at rotation.
    EXPECT_EQ(firstNew, lastOld + 1);
}

// A plain TEST, so no fixture calls SetFolder before FilePath is read.
TEST(LogDefaults, ProgramLogsToItsOwnFileInTheDataFolder) {
    // Before any SetFolder in this process: the file is named after the program.
    std::wstring path = zlog::FilePath();
    EXPECT_TRUE(str::StartsWith(path, folders::DataFolder() + L"log\\")) << str::WideToUtf8(path);
    EXPECT_TRUE(str::EndsWith(path, L"\\base_tests.log")) << str::WideToUtf8(path);
}

TEST(LogErrorText, NamesCodeAndMessage) {
    std::string text = zlog::ErrorText(ERROR_FILE_NOT_FOUND);
    // ERROR_FILE_NOT_FOUND is 2; rfind at position 0 checks that the text begins with "2 (".
    EXPECT_EQ(text.rfind("2 (", 0), 0u) << text;
    // A code for which the call finds no text yields only its decimal number.
    EXPECT_EQ(zlog::ErrorText(0x7fff1234), std::to_string(0x7fff1234));
}
