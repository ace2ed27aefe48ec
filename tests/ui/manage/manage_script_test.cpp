// The manage page's script texts: exact texts, presence rules, and the escaping, checked both as
// text and by running the texts in the system's JScript engine.
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "base/strings.h"
#include "tests/support/test_support.h"
#include "ui/manage/manage_script.h"

using namespace manage_script;

namespace {

// One row of the exact-text table: a label streamed into the failure message, the text a builder
// produced, and the literal it must equal.
struct TextCase {
    const char* what;
    std::wstring script;
    std::wstring expected;
};

}  // namespace

// Each builder's whole output is compared with a literal. These strings therefore fix the member
// order (sorted by key), the three-space indent, the newline before ");" and which members appear.
TEST(ManageScript, ExactTexts) {
    const std::wstring folder = L"C:\\Prog\\";
    // Fields are given as name, icon, package name and download address; the expected AddApp text
    // maps them to name, icon, pn and url.
    AppRow maps{"Maps", "http://i.example/m.png", "com.maps", "http://d.example/m.apk"};
    // With an empty icon the default icon file is used. The empty address is kept as "url" : "".
    AppRow noIcon{"Maps", "", "com.maps", ""};
    // In the AddDownloadItem cases, zero counts and progress that is zero or below are left out.
    // Only kListPaused ("pause") and kListDownloaded ("downloaded") add a status; kListNone and 1
    // add none. 5000000000 is above 4294967296, so a 32-bit count would wrap.
    const TextCase cases[] = {
        {"bare row: only id, name, img",
         AddDownloadItem(L"Maps", L"http://i.example/m.png", L"0123abcd", 0, 0, 0, kListNone),
         L"AddDownloadItem({\n   \"id\" : \"0123abcd\",\n   \"img\" : \"http://i.example/m.png\",\n"
         L"   \"name\" : \"Maps\"\n}\n);"},
        {"paused row with counts, members in key order",
         AddDownloadItem(L"Maps", L"i", L"ab", 42, 420, 1000, kListPaused),
         L"AddDownloadItem({\n   \"cur_bytes\" : 420,\n   \"id\" : \"ab\",\n   \"img\" : \"i\",\n   \"name\" : \"Maps\",\n"
         L"   \"progress\" : 42,\n   \"status\" : \"pause\",\n   \"total_bytes\" : 1000\n}\n);"},
        {"downloaded row",
         AddDownloadItem(L"M", L"", L"ab", 100, 5, 5, kListDownloaded),
         L"AddDownloadItem({\n   \"cur_bytes\" : 5,\n   \"id\" : \"ab\",\n   \"img\" : \"\",\n   \"name\" : \"M\",\n"
         L"   \"progress\" : 100,\n   \"status\" : \"downloaded\",\n   \"total_bytes\" : 5\n}\n);"},
        {"negative progress and an unknown list state are left out",
         AddDownloadItem(L"M", L"", L"ab", -3, 0, 7, 1),
         L"AddDownloadItem({\n   \"id\" : \"ab\",\n   \"img\" : \"\",\n   \"name\" : \"M\",\n   \"total_bytes\" : 7\n}\n);"},
        {"byte counts beyond 32 bits are not cut",
         AddDownloadItem(L"M", L"", L"ab", 0, 5000000000ull, 0, kListNone),
         L"AddDownloadItem({\n   \"cur_bytes\" : 5000000000,\n   \"id\" : \"ab\",\n   \"img\" : \"\",\n"
         L"   \"name\" : \"M\"\n}\n);"},
        {"progress info always has every member",
         UpdateDownloadInfo(37, L"ab", 0, 0),
         L"UpdateDownloadInfo({\n   \"cur_bytes\" : 0,\n   \"id\" : \"ab\",\n   \"progress\" : 37,\n   \"total_bytes\" : 0\n}\n);"},
        {"negative progress is sent as 0",
         UpdateDownloadInfo(-5, L"ab", 10, 0),
         L"UpdateDownloadInfo({\n   \"cur_bytes\" : 10,\n   \"id\" : \"ab\",\n   \"progress\" : 0,\n   \"total_bytes\" : 0\n}\n);"},
        {"status word with an empty message",
         UpdateDownloadStatus(L"installing", L"", L"ab"),
         L"UpdateDownloadStatus({\n   \"id\" : \"ab\",\n   \"msg\" : \"\",\n   \"status\" : \"installing\"\n}\n);"},
        {"Chinese text leaves as \\u escapes",
         UpdateDownloadStatus(L"install-failed", L"空间不足", L"ab"),
         L"UpdateDownloadStatus({\n   \"id\" : \"ab\",\n   \"msg\" : \"\\u7a7a\\u95f4\\u4e0d\\u8db3\",\n"
         L"   \"status\" : \"install-failed\"\n}\n);"},
        {"app row",
         AddApp(maps, folder),
         L"AddApp({\n   \"icon\" : \"http://i.example/m.png\",\n   \"name\" : \"Maps\",\n   \"pn\" : \"com.maps\",\n"
         L"   \"url\" : \"http://d.example/m.apk\"\n}\n);"},
        {"app without icon gets the default icon file",
         AddUpdateApp(noIcon, folder),
         L"AddUpdateApp({\n   \"icon\" : \"file://C:\\\\Prog\\\\template\\\\dropWindow\\\\images\\\\icon_default_app_36X36.png\",\n"
         L"   \"name\" : \"Maps\",\n   \"pn\" : \"com.maps\",\n   \"url\" : \"\"\n}\n);"},
        {"plain package name", RemoveUpdateAppByPn(L"com.maps"), L"RemoveUpdateAppByPn('com.maps');"},
        {"package name with a quote keeps the call's shape", RemoveUpdateAppByPn(L"a'b"),
         L"RemoveUpdateAppByPn('a\\'b');"},
    };
    // The label names the failing case, since the table's entries otherwise look alike.
    for (const auto& c : cases) EXPECT_EQ(c.script, c.expected) << c.what;
}

TEST(ManageScript, AppsWithoutNameAreShownNowhere) {
    AppRow unnamed{"", "i", "com.x", "u"};
    EXPECT_EQ(AddApp(unnamed, L"C:\\"), L"");
    EXPECT_EQ(AddUpdateApp(unnamed, L"C:\\"), L"");
    EXPECT_EQ(DefaultAppIcon(L"D:\\m\\"), L"file://D:\\m\\template\\dropWindow\\images\\icon_default_app_36X36.png");
}

TEST(ManageScript, JsStringBodyEscapes) {
    const struct {
        std::wstring in, out;
    } cases[] = {
        {L"com.example.app", L"com.example.app"},
        {L"", L""},
        {L"a'b", L"a\\'b"},
        {L"a\"b", L"a\\\"b"},
        {L"a\\b", L"a\\\\b"},
        {L"a\\'b", L"a\\\\\\'b"},  // a backslash cannot swallow the escape of the quote
        {L"1\n2\r3\t", L"1\\u000a2\\u000d3\\u0009"},
        {L"x\u2028y\u2029z", L"x\\u2028y\\u2029z"},
        {std::wstring(L"n\0l", 3), L"n\\u0000l"},
        {L"\x7f", L"\\u007f"},
        {L"中", L"\\u4e2d"},
        {L"\xd83d\xde00", L"\\ud83d\\ude00"},  // a surrogate pair stays a pair
        {L"\xd800", L"\\ud800"},               // a lone surrogate is carried, not dropped
    };
    // The input is turned into UTF-8 only to print it when a case fails.
    for (const auto& c : cases) EXPECT_EQ(JsStringBody(c.in), c.out) << str::WideToUtf8(c.in);
}

// Values a catalogue or a package name could carry that break a naive script call.
static std::vector<std::wstring> HostileTexts() {
    return {L"it's",
            L"back\\slash\\",
            L"quote\"d",
            L"line\nbreak\r\n",
            L"ls\u2028ps\u2029",
            L"x');Hacked();//",
            L"x\"});Hacked();//",
            L"x'+Hacked()+'",
            L"</script><script>Hacked()</script>",
            L"中文名称 ✓",
            L"emoji \xd83d\xde00",
            std::wstring(L"nul\0byte", 8),
            L"\\u0027);Hacked();//"};
}

// Every text must be ASCII, and no string value may hold a raw line terminator.
TEST(ManageScript, HostileTextsGiveAsciiScripts) {
    AppRow row;
    for (const auto& t : HostileTexts()) {
        std::string u = str::WideToUtf8(t);
        // All four fields get the same text, so AddApp and AddUpdateApp meet the hostile value in
        // every member they read.
        row = {u, u, u, u};
        // The same text fills every string parameter at once, the folder argument included.
        for (const std::wstring& s :
             {AddDownloadItem(t, t, t, 1, 1, 2, kListPaused), UpdateDownloadInfo(1, t, 1, 2),
              UpdateDownloadStatus(t, t, t), AddApp(row, t), AddUpdateApp(row, t), RemoveUpdateAppByPn(t)}) {
            for (wchar_t c : s) {
                // A newline is allowed only as the builders' own line break between members. A raw
                // line terminator or any non-ASCII unit left in a value fails here.
                ASSERT_TRUE(c == L'\n' || (c >= 0x20 && c < 0x7f)) << "in " << str::WideToUtf8(s);
            }
        }
    }
}

namespace {

// An independent encoder for the expected values: a JSON string is a JavaScript literal.
std::string JsLiteral(const std::string& utf8) {
    // Default writer settings give a quoted JSON string. JScript reads it as a literal and
    // compares it with !==, so this encoder and the builders must decode to the same string.
    Json::StreamWriterBuilder b;
    return Json::writeString(b, Json::Value(utf8));
}

// A JScript program that defines the page's functions as recorders, runs the calls and exits
// with 100 + the number of failed checks (a script that does not even parse exits otherwise).
class JScriptRun {
  public:
    // Each page function only stores its argument in got. Hacked counts its calls, so injected
    // code that runs is noticed.
    JScriptRun() {
        text_ =
            "var got = null, hacked = 0, failed = 0;\n"
            "function Hacked() { hacked++; }\n"
            "function AddDownloadItem(o) { got = o; }\n"
            "function UpdateDownloadInfo(o) { got = o; }\n"
            "function UpdateDownloadStatus(o) { got = o; }\n"
            "function AddApp(o) { got = o; }\n"
            "function AddUpdateApp(o) { got = o; }\n"
            "function RemoveUpdateAppByPn(p) { got = p; }\n"
            "function check(a, b) { if (a !== b) failed++; }\n";
    }
    // Runs `script` and checks that the argument (or its `member`) equals `value`.
    void Add(const std::wstring& script, const char* member, const std::string& valueUtf8) {
        // got is reset first, so a script that never calls its function leaves null and fails the
        // check instead of matching the previous value. With a member the check reads got.member;
        // with nullptr it compares got itself, the plain string RemoveUpdateAppByPn passes.
        text_ += "got = null;\n" + str::WideToUtf8(script) + "\ncheck(got" + (member ? std::string(".") + member : "") +
                 ", " + JsLiteral(valueUtf8) + ");\n";
        ++checks_;
    }
    long Run(const testing_support::ScratchFolder& dir) {
        // A Hacked call adds 1000. The exit code is 100 plus the mismatches only when no injected
        // code ran.
        text_ += "if (hacked) failed += 1000;\nWScript.Quit(100 + failed);\n";
        std::wstring path = dir.Path() + L"calls.js";
        EXPECT_TRUE(testing_support::WriteFileText(path, text_));
        testing_support::ChildProcess js;
        // //B runs in batch mode, so no prompt or error box blocks the child. If the child cannot
        // start, Run returns -2, which never equals the expected code.
        if (!js.Start(L"cscript.exe //nologo //B \"" + path + L"\"")) return -2;
        // Waits up to 60 seconds and returns the child's exit code.
        return js.WaitExit(60000);
    }
    int checks() const { return checks_; }

  private:
    std::string text_;
    int checks_ = 0;
};

}  // namespace

// The texts run in a real JScript engine: each call receives exactly the value it was given,
// and nothing else runs.
TEST(ManageScript, HostileTextsArriveIntactInJScript) {
    // All checks go into one program, so one cscript run covers every text and builder.
    JScriptRun run;
    for (const auto& t : HostileTexts()) {
        std::string u = str::WideToUtf8(t);
        AppRow row{u, u, u, u};
        run.Add(RemoveUpdateAppByPn(t), nullptr, u);
        run.Add(AddDownloadItem(t, L"i", L"id", 0, 0, 0, kListNone), "name", u);
        run.Add(AddDownloadItem(L"n", t, L"id", 0, 0, 0, kListNone), "img", u);
        run.Add(UpdateDownloadInfo(3, t, 1, 2), "id", u);
        run.Add(UpdateDownloadStatus(L"install-failed", t, L"id"), "msg", u);
        // row carries the text in every field; AddApp is checked on pn and AddUpdateApp on url.
        run.Add(AddApp(row, L"C:\\"), "pn", u);
        run.Add(AddUpdateApp(row, L"C:\\"), "url", u);
    }
    // UpdateDownloadInfo sends progress as the number 0, and !== against "" always fails. This
    // proves the checks can fail and that the program ran to its end: 100 + 1 = 101.
    run.Add(UpdateDownloadInfo(-5, L"id", 1, 2), "progress", "");  // a number: must fail this one check
    testing_support::ScratchFolder dir;
    // A script that does not parse, a crash or a timeout gives another code, and an injection adds
    // 1000.
    EXPECT_EQ(run.Run(dir), 101) << "expected exactly the one deliberate mismatch";
}
