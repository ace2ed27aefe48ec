// The order in which the engine looks for adb.exe when no adb server answers.
#include <gtest/gtest.h>

#include "base/strings.h"
#include "linkcore/impl/adb_locate.h"

using namespace zum::linkcore;

TEST(AdbSearch, PlacesInOrderFromTheEnvironment) {
    struct Case {
        const char* what;
        // Filled by position: the engine's folder, ANDROID_HOME, ANDROID_SDK_ROOT, LOCALAPPDATA,
        // then the whole PATH as one semicolon-separated string.
        AdbSearchInputs in;
        // Each pair is the full adb.exe path and the label of its source; several PATH entries can
        // share the label "PATH".
        std::vector<std::pair<std::wstring, std::string>> want;  // program, where
    } cases[] = {
        {"every place, best first",
         {L"C:\\Program Files\\minizum\\", L"D:\\sdk", L"E:\\sdk2\\", L"C:\\Users\\u\\AppData\\Local",
          L"C:\\Windows\\system32;C:\\tools"},
         {{L"C:\\Program Files\\minizum\\adb.exe", "beside the engine"},
          {L"D:\\sdk\\platform-tools\\adb.exe", "ANDROID_HOME"},
          {L"E:\\sdk2\\platform-tools\\adb.exe", "ANDROID_SDK_ROOT"},
          {L"C:\\Users\\u\\AppData\\Local\\Android\\Sdk\\platform-tools\\adb.exe", "LOCALAPPDATA"},
          {L"C:\\Windows\\system32\\adb.exe", "PATH"},
          {L"C:\\tools\\adb.exe", "PATH"}}},
        {"nothing set but the engine's folder",
         {L"C:\\m\\", L"", L"", L"", L""},
         {{L"C:\\m\\adb.exe", "beside the engine"}}},
        {"ANDROID_HOME and ANDROID_SDK_ROOT naming one SDK: tried once, as ANDROID_HOME",
         {L"", L"D:\\sdk", L"d:\\SDK\\", L"", L""},
         {{L"D:\\sdk\\platform-tools\\adb.exe", "ANDROID_HOME"}}},
        {"relative folders and the current one never count",
         {L"", L"sdk", L".\\x", L"Local", L".;;bin; ;C:\\ok;\\\\?\\C:\\odd;\\\\.\\pipe"},
         {{L"C:\\ok\\adb.exe", "PATH"}}},
        {"quoted PATH entries, blanks, forward slashes and a server share",
         {L"", L"", L"", L"", L" \"C:\\Program Files\\Android\\platform-tools\" ;C:/sdk/pt/;\\\\srv\\share\\adb"},
         {{L"C:\\Program Files\\Android\\platform-tools\\adb.exe", "PATH"},
          {L"C:/sdk/pt\\adb.exe", "PATH"},
          {L"\\\\srv\\share\\adb\\adb.exe", "PATH"}}},
        {"a PATH entry equal to the engine's folder is not tried twice; a drive's root works",
         {L"C:\\m\\", L"", L"", L"", L"c:\\M;C:\\"},
         {{L"C:\\m\\adb.exe", "beside the engine"}, {L"C:\\adb.exe", "PATH"}}},
        {"an SDK folder given in quotes",
         {L"", L"\"D:\\my sdk\\\"", L"", L"", L""},
         {{L"D:\\my sdk\\platform-tools\\adb.exe", "ANDROID_HOME"}}},
    };
    for (const Case& c : cases) {
        // Duplicates are matched regardless of case and of a trailing backslash, as the "d:\SDK\"
        // and "c:\M" cases show. Each place is tried only once, under its earliest label.
        std::vector<AdbPlace> got = AdbCandidates(c.in);
        // A count mismatch ends the whole test here, so later cases go unchecked and the loop
        // below never indexes past either vector.
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].program, c.want[i].first) << c.what << " #" << i;
            EXPECT_EQ(got[i].where, c.want[i].second) << c.what << " #" << i;
        }
    }
}
