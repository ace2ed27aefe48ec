// File addresses between the program's drive letters and the Linux paths Chromium sees, with a
// stand-in for Wine's mapping (C: at /prefix/drive_c, everything else through Z:).
#include <windows.h>
#include <gtest/gtest.h>

#include "base/strings.h"
#include "web/wine_paths.h"

namespace {

std::string FakeUnix(const std::wstring& dos) {
    std::string path = str::WideToUtf8(dos.substr(2));
    for (char& c : path)
        if (c == '\\') c = '/';
    if (str::EqualsNoCase(dos.substr(0, 2), L"C:")) return "/prefix/drive_c" + path;
    if (str::EqualsNoCase(dos.substr(0, 2), L"Z:")) return path;
    return std::string();
}

std::wstring FakeDos(const std::string& unixPath) {
    std::string drive = "/prefix/drive_c";
    if (unixPath.rfind(drive, 0) == 0) return L"C:" + str::Utf8ToWide(unixPath.substr(drive.size()));
    return L"Z:" + str::Utf8ToWide(unixPath);
}

}  // namespace

TEST(WinePaths, FileAddressesMapBothWaysAndOthersStayAsTheyAre) {
    struct Case {
        const wchar_t* program;   // as the program writes it
        const wchar_t* chromium;  // as Chromium gets it
    } cases[] = {
        {L"file://C:\\bin\\template\\info.html#name=%E4%BD%A0&ver=1.0", L"file:///prefix/drive_c/bin/template/info.html#name=%E4%BD%A0&ver=1.0"},
        {L"file:///C:/a b/你.html?x=1", L"file:///prefix/drive_c/a%20b/%E4%BD%A0.html?x=1"},
        {L"file:///C:/a%20b/c.html", L"file:///prefix/drive_c/a%20b/c.html"},
        {L"FILE://c:\\100%\\x.html", L"file:///prefix/drive_c/100%25/x.html"},
        {L"file://Z:\\tmp\\p#q.html", L"file:///tmp/p#q.html"},  // "#" starts the fragment, as in any address
        {L"http://127.0.0.1/a.html#x", L"http://127.0.0.1/a.html#x"},
        {L"app:yes", L"app:yes"},
        {L"file://Q:\\nowhere.html", L"file://Q:\\nowhere.html"},  // no mapping: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str::WideToUtf8(c.program));
        EXPECT_EQ(wine_paths::ToChromium(c.program, FakeUnix), c.chromium);
    }
    struct Back {
        const wchar_t* chromium;
        const wchar_t* program;
    } back[] = {
        {L"file:///prefix/drive_c/bin/template/404.html", L"file:///C:/bin/template/404.html"},
        {L"file:///prefix/drive_c/a%20b/%E4%BD%A0.html#name=%E4%BD%A0", L"file:///C:/a b/你.html#name=%E4%BD%A0"},
        {L"file:///tmp/x.html?y", L"file:///Z:/tmp/x.html?y"},
        {L"http://127.0.0.1/x", L"http://127.0.0.1/x"},
        {L"chrome-error://chromewebdata/", L"chrome-error://chromewebdata/"},
    };
    for (const Back& b : back) {
        SCOPED_TRACE(str::WideToUtf8(b.chromium));
        EXPECT_EQ(wine_paths::FromChromium(b.chromium, FakeDos), b.program);
    }
}

// The real mapping of this prefix: a file Chromium is given is the file the program wrote.
TEST(WinePaths, UnderWineAProgramFileIsFoundAtItsLinuxPath) {
    std::wstring exe(MAX_PATH, L'\0');
    exe.resize(GetModuleFileNameW(nullptr, exe.data(), MAX_PATH));
    std::string unixPath = wine_paths::UnixPath(exe);
    ASSERT_FALSE(unixPath.empty());
    EXPECT_EQ(unixPath[0], '/');
    // Linux paths are reachable through Z: again, and name the same file.
    std::wstring back = wine_paths::DosPath(unixPath);
    EXPECT_NE(GetFileAttributesW(back.c_str()), INVALID_FILE_ATTRIBUTES);
}
