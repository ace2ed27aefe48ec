// Command lines split as Windows splits them, checked against the system's own CommandLineToArgvW.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "base/command_line.h"

namespace {

// The system's reading of the arguments after a program name.
std::vector<std::wstring> SystemSplit(const std::wstring& args) {
    std::wstring line = L"prog.exe " + args;
    int n = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &n);
    std::vector<std::wstring> out;
    for (int i = 1; argv && i < n; ++i) out.push_back(argv[i]);
    LocalFree(argv);
    return out;
}

}  // namespace

TEST(CommandLineSplit, ArgumentsAsWindowsReadsThem) {
    using V = std::vector<std::wstring>;
    const std::pair<std::wstring, V> cases[] = {
        {L"", {}},
        {L"   \t ", {}},
        {L"a b\tc", {L"a", L"b", L"c"}},
        {L"  a   b  ", {L"a", L"b"}},
        {L"\"--open-apk-file\" \"C:\\a b\\c.apk\"", {L"--open-apk-file", L"C:\\a b\\c.apk"}},
        {L"\"\"", {L""}},
        {L"a \"\" b", {L"a", L"", L"b"}},
        {L"\"a b\"c d", {L"a bc", L"d"}},
        {L"a\"b c\"d", {L"ab cd"}},
        {L"C:\\dir\\file", {L"C:\\dir\\file"}},
        {L"C:\\dir\\\\ x", {L"C:\\dir\\\\", L"x"}},  // backslashes before no quote stay
        {L"\"C:\\dir\\\\\"", {L"C:\\dir\\"}},          // 2n before a quote: n, and the quote closes
        {L"\"C:\\dir\\\"", {L"C:\\dir\""}},            // 2n+1: n and a literal quote; still quoted
        {L"a\\\\\\\"b", {L"a\\\"b"}},
        {L"a\\\\\\\\\"b c\"", {L"a\\\\b c"}},
        {L"\"a\"\"b\"", {L"a\"b"}},                    // a doubled quote inside quotes
        {L"\"a\"\"\"b\"", {L"a\"b"}},
        {L"\"\"\"\"", {L"\""}},
        {L"\"\"\"\"\"\" x", {L"\"\"", L"x"}},
        {L"\"unterminated arg", {L"unterminated arg"}},
        {L"tail\\", {L"tail\\"}},
        {L"x--disassoc.apk", {L"x--disassoc.apk"}},
        {L"\"C:\\a b\\--assoc.apk\"", {L"C:\\a b\\--assoc.apk"}},
        {L"微信 \"地 图\"", {L"微信", L"地 图"}},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(cmdline::SplitArguments(text), want);
        EXPECT_EQ(SystemSplit(text), want) << "the system reads it otherwise";
    }
}
