// What the main and manage windows read out of addresses: the catalogue's download links, the
// manage page's requests and update addresses, and the addresses they open.
#include <gtest/gtest.h>

#include "base/strings.h"
#include "shell/settings.h"
#include "ui/main/catalogue_links.h"
#include "ui/main/main_page_ctrls.h"
#include "ui/manage/manage_dlg_shell.h"
#include "ui/manage/manage_requests.h"
#include "ui/page_addresses.h"

using catalogue_links::Kind;
using manage_requests::Action;

namespace {

// The fallback icons passed to Classify. Rows that expect kAppIcon or kVideoIcon pass only if the
// classifier returned these exact strings instead of an icon taken from the link.
const wchar_t kAppIcon[] = L"file://C:\\p\\template\\dropWindow\\images\\icon_default_app_36X36.png";
const wchar_t kVideoIcon[] = L"file://C:\\p\\template\\dropWindow\\images\\icon_default_video_36X36.png";

// One row of the catalogue table: a link, the kind Classify must report and, for Download rows
// only, the fields the download is built from. For Survey and Page rows the loop ignores type,
// name, pn, icon and filePath.
struct LinkCase {
    const char* what;
    std::wstring url;
    Kind kind;
    // As the rows expect: 0 for an app, 1 when the address holds application/zip as well as
    // application, and 3 for a video.
    int type;
    std::wstring name, pn, icon, filePath;
};

// Each value runs from its key's = to the next &, so a trailing value with no & after it is
// dropped. An icon that does not start with http gives way to the default. content-type=video wins
// wherever it appears, and then name is still read while pn is not. Escapes are decoded after the
// value is cut out: name=A%26B&pn=p yields name "A&B" and pn "p", because %26 is not yet an & when
// the cutting happens.
TEST(WindowTextsUi, CatalogueLinksBecomeDownloads) {
    const LinkCase cases[] = {
        {"app with an http icon keeps it",
         L"http://h/a.apk?content-type=application&name=Maps&pn=com.maps&icon=http://h/i.png", Kind::Download, 0,
         L"Maps", L"com.maps", L"http://h/i.png", L""},
        {"app with a relative icon gets the default",
         L"http://h/a.apk?content-type=application&name=Maps&pn=com.maps&icon=/i.png", Kind::Download, 0, L"Maps",
         L"com.maps", kAppIcon, L""},
        {"app without an icon gets the default", L"http://h/a.apk?content-type=application&name=Maps&pn=com.maps&",
         Kind::Download, 0, L"Maps", L"com.maps", kAppIcon, L""},
        {"a value needs a following & (the last one is lost)",
         L"http://h/a.apk?content-type=application&icon=http://h/i.png&name=Maps", Kind::Download, 0, L"", L"",
         L"http://h/i.png", L""},
        {"the icon stops at the next &",
         L"http://h/a.apk?icon=http://h/i.png&content-type=application&name=M&pn=p&", Kind::Download, 0, L"M", L"p",
         L"http://h/i.png", L""},
        {"a game address holds application/zip and application: type 1",
         L"http://h/g.zip?content-type=application/zip&name=Game&pn=com.g&icon=http://h/g.png&filepath=sdcard/"
         L"Android/obb/com.g&x=1",
         Kind::Download, 1, L"Game", L"com.g", L"http://h/g.png",
         L"sdcard/Android/obb/com.g"},
        {"video first, whatever else the address holds",
         L"http://v/f.mp4?content-type=video&also=content-type=application&name=Film&pn=ignored&icon=http://x/i.png",
         Kind::Download, 3, L"Film", L"", kVideoIcon, L""},
        {"encoded Chinese name and icon are decoded as UTF-8",
         L"http://h/a.apk?content-type=application&name=%E5%BE%AE%E4%BF%A1&pn=com.tencent.mm&icon=http%3A%2F%2Fh%"
         L"2F%E5%9B%BE.png",
         Kind::Download, 0, L"微信", L"com.tencent.mm", L"http://h/图.png", L""},
        {"an encoded http icon is decoded after extraction",
         L"http://h/a.apk?content-type=application&name=A%26B&pn=p&icon=http://h/%E5%9B%BE.png", Kind::Download, 0,
         L"A&B", L"p", L"http://h/图.png", L""},
        {"raw Chinese (not encoded) stays as it is",
         L"http://h/a.apk?content-type=application&name=地图 100%&pn=p&", Kind::Download, 0, L"地图 100%", L"p",
         kAppIcon, L""},
        {"the survey address asks for the start page", L"http://minizum/survey", Kind::Survey, 0, L"", L"", L"", L""},
        {"the survey address must match exactly", L"http://minizum/survey?x", Kind::Page, 0, L"", L"", L"", L""},
        {"an ordinary page goes on", L"http://h/apps/com.maps", Kind::Page, 0, L"", L"", L"", L""},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The survey address is passed in and compared against the whole link. Only an exact match
        // gives Survey, so the same address with "?x" appended is an ordinary Page.
        catalogue_links::Link link = catalogue_links::Classify(c.url, kAppIcon, kVideoIcon, L"http://minizum/survey");
        EXPECT_EQ(link.kind, c.kind);
        // For Survey and Page rows only the kind means anything; their other fields are left empty
        // in the table and not compared.
        if (c.kind != Kind::Download) continue;
        EXPECT_EQ(link.type, c.type);
        EXPECT_EQ(link.name, c.name);
        EXPECT_EQ(link.pn, c.pn);
        EXPECT_EQ(link.icon, c.icon);
        EXPECT_EQ(link.filePath, c.filePath);
    }
}

// PercentDecode changes the text only when the result is whole UTF-8. A lone %, a malformed escape
// such as %zz or %4, or escapes that decode to bytes that are not UTF-8 (%FF%FE) all leave the
// input as typed. Non-ASCII characters already present pass through while the escapes beside them
// are decoded, so %21 becomes !.
TEST(WindowTextsUi, PercentDecodeTable) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"plain", L"plain"},
        {L"%E5%BE%AE%E4%BF%A1", L"微信"},
        {L"a%20b%2bc", L"a b+c"},
        {L"100%", L"100%"},                      // a lone % stays
        {L"%zz%4", L"%zz%4"},                    // malformed escapes stay
        {L"%FF%FE", L"%FF%FE"},                  // not UTF-8: the text is kept as it came
        {L"已是中文%21", L"已是中文!"},          // non-ASCII already there is kept
        {L"", L""},
    };
    // The input is converted to UTF-8 for the failure message so the Chinese rows print readably.
    for (const auto& [in, want] : cases) EXPECT_EQ(str::PercentDecode(in), want) << str::WideToUtf8(in);
}

// arg holds the text after the first colon for accepted requests. For Refused it holds the exact
// reason string Read reports, and these strings are compared literally, so rewording a reason in
// manage_requests breaks this table.
struct RequestCase {
    std::wstring request;
    Action action;
    std::wstring arg;  // for Refused: the reason
};

// Only the leading command word counts, and only the words the manage page sends (task.js:
// its buttons, app icons, update rows and its onload).
TEST(WindowTextsUi, ManageRequestsGoByTheirLeadingWord) {
    // A request the page sends after "update:". Read returns it whole as the argument and leaves
    // its name, pn and icon to ReadUpdateAddress.
    const std::wstring update = L"http://h/x.apk?v=1&name=A&pn=com.a.b&icon=http://h/i.png";
    // Read splits the request at the first colon, and the word before it must be one of the page's
    // words, spelled exactly. A request with no colon is accepted only when it is exactly
    // "onload". The argument is then checked per word: item ids must be non-empty; package names
    // must look like Android packages; update addresses must be http or https with such a pn;
    // backup lists are comma-separated packages with no empty entry; restore names must be plain
    // .xapk file names after decoding. For example, %2E%2E%5Cx.xapk decodes to ..\x.xapk and is
    // refused.
    const RequestCase cases[] = {
        // What the page sends.
        {L"download_pause:abc", Action::Pause, L"abc"},
        {L"download_resume:0f", Action::Resume, L"0f"},
        {L"download_del:0f", Action::Delete, L"0f"},
        {L"install:0f", Action::Install, L"0f"},
        {L"delete:com.example.x", Action::Uninstall, L"com.example.x"},
        {L"show:com.example.x", Action::ShowApp, L"com.example.x"},
        {L"update:" + update, Action::Update, update},
        {L"update:https://h/x.apk&name=%E5%BE%AE&pn=com.tencent.mm&icon=", Action::Update,
         L"https://h/x.apk&name=%E5%BE%AE&pn=com.tencent.mm&icon="},
        {L"log:apps", Action::Log, L"apps"},
        {L"onload", Action::Onload, L""},
        // The argument is everything after the word's colon, colons included.
        {L"download_pause:a:b", Action::Pause, L"a:b"},
        {L"log:a:b", Action::Log, L"a:b"},
        // A command word inside another request's value is text of that value.
        {L"update:http://h/x.apk&name=A&pn=com.a.b&icon=x delete:com.victim.app", Action::Update,
         L"http://h/x.apk&name=A&pn=com.a.b&icon=x delete:com.victim.app"},
        {L"show:com.a.b delete:com.victim.app", Action::Refused, L"not an Android package name"},
        {L"download_delete:com.x", Action::Refused, L"unknown command word"},
        {L"xdelete:com.victim.app", Action::Refused, L"unknown command word"},
        {L" delete:com.victim.app", Action::Refused, L"unknown command word"},
        {L"uninstall:com.x", Action::Refused, L"unknown command word"},
        {L"Download_pause:0f", Action::Refused, L"unknown command word"},  // case-sensitive
        {L"Onload", Action::Refused, L"no command word the page sends"},
        {L"onload ", Action::Refused, L"no command word the page sends"},
        {L"onload:", Action::Refused, L"unknown command word"},
        {L"download_pause", Action::Refused, L"no command word the page sends"},
        {L"", Action::Refused, L"no command word the page sends"},
        {L"something", Action::Refused, L"no command word the page sends"},
        // Arguments that cannot be what the page sends.
        {L"download_pause:", Action::Refused, L"no item id"},
        {L"delete:../../x", Action::Refused, L"not an Android package name"},
        {L"delete:notes", Action::Refused, L"not an Android package name"},
        {L"delete:com.x;rm -rf /", Action::Refused, L"not an Android package name"},
        {L"show:", Action::Refused, L"not an Android package name"},
        {L"update:file:///C:/x.apk&pn=com.a.b&", Action::Refused, L"the update address is not http or https"},
        {L"update:http://h/x.apk&name=A&pn=../x&icon=", Action::Refused,
         L"the update's pn is not an Android package name"},
        {L"update:http://h/x.apk&name=A&icon=", Action::Refused, L"the update's pn is not an Android package name"},
        {L"log:" + std::wstring(20000, L'x'), Action::Refused, L"longer than 16384 characters"},
        // Backups and restores: a package name, and a plain .xapk name the program looks up itself.
        {L"backup:com.example.x&name=%E5%BE%AE", Action::Backup, L"com.example.x&name=%E5%BE%AE"},
        {L"backup_all:com.a.b,com.c.d", Action::BackupAll, L"com.a.b,com.c.d"},
        {L"backup_all:", Action::Refused, L"no package names"},
        {L"backup_all:com.a.b,../x", Action::Refused, L"not a list of Android package names"},
        {L"backup_all:com.a.b,", Action::Refused, L"not a list of Android package names"},
        {L"restore:微信 8.0.xapk", Action::Restore, L"微信 8.0.xapk"},
        {L"restore:%E5%BE%AE%E4%BF%A1%20%26%25 1.xapk", Action::Restore, L"微信 &% 1.xapk"},
        {L"restore:%2E%2E%5Cx.xapk", Action::Refused, L"the restore's name is no plain .xapk file name"},
        {L"backup:../../x&name=a", Action::Refused, L"the backup's package is not an Android package name"},
        {L"backup:&name=com.example.x", Action::Refused, L"the backup's package is not an Android package name"},
        {L"restore:..\\..\\x.xapk", Action::Refused, L"the restore's name is no plain .xapk file name"},
        {L"restore:C:x.xapk", Action::Refused, L"the restore's name is no plain .xapk file name"},
        {L"restore:a/b.xapk", Action::Refused, L"the restore's name is no plain .xapk file name"},
        {L"restore:a.apk", Action::Refused, L"the restore's name is no plain .xapk file name"},
        {L"restore:", Action::Refused, L"the restore's name is no plain .xapk file name"},
    };
    for (const RequestCase& c : cases) {
        // Only the first 80 characters go to the trace, because one row carries a 20000-character
        // log request.
        SCOPED_TRACE(str::WideToUtf8(c.request.substr(0, 80)));
        manage_requests::Step step = manage_requests::Read(c.request);
        // The action and the argument are compared for every row, so a refusal for the wrong
        // reason also fails.
        EXPECT_EQ(step.action, c.action);
        EXPECT_EQ(step.arg, c.arg);
    }
}

// ReadBackup takes the text before "&name=" as the package and percent-decodes the rest as the
// label, so %26%25 become "&%". Without a name part the label is empty.
TEST(WindowTextsUi, BackupRequestValues) {
    manage_requests::BackupApp app = manage_requests::ReadBackup(L"com.tencent.mm&name=%E5%BE%AE%E4%BF%A1%26%25");
    EXPECT_EQ(app.pn, L"com.tencent.mm");
    EXPECT_EQ(app.label, L"微信&%");
    // PackageList splits the backup_all argument at commas and keeps the order.
    EXPECT_EQ(manage_requests::PackageList(L"com.a.b,com.c.d"), (std::vector<std::wstring>{L"com.a.b", L"com.c.d"}));
    app = manage_requests::ReadBackup(L"com.tencent.mm");
    EXPECT_EQ(app.pn, L"com.tencent.mm");
    EXPECT_EQ(app.label, L"");
}

TEST(WindowTextsUi, UpdateAddressValues) {
    struct Case {
        std::wstring address, name, pn, icon;
    } cases[] = {
        // What the page sends: name, pn and icon appended in this order, each value escaped.
        {L"http://h/x.apk?v=2&src=u&name=%E5%BE%AE%E4%BF%A1&pn=com.tencent.mm&icon=http://h/i.png?a=1%26b=2",
         L"微信", L"com.tencent.mm", L"http://h/i.png?a=1&b=2"},
        {L"http://h/x.apk&name=A%26B%20%231%20100%25&pn=com.ab&icon=", L"A&B #1 100%", L"com.ab", L""},
        {L"http://h/x.apk&pn=com.ab&name=Last", L"", L"com.ab", L"default"},  // no & after name; no icon
        {L"http://h/x.apk", L"", L"", L"default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str::WideToUtf8(c.address));
        auto app = manage_requests::ReadUpdateAddress(c.address, L"default");
        EXPECT_EQ(app.name, c.name);
        EXPECT_EQ(app.pn, c.pn);
        EXPECT_EQ(app.icon, c.icon);
    }
}

// Page addresses are built on WebServer() and VideoServer() as read at the time of the call.
TEST(WindowTextsUi, AddressesOfThePages) {
    std::wstring web = WebServer(), video = VideoServer();
    EXPECT_EQ(pages::CatalogueStartPage(), web + L"/");
    EXPECT_EQ(pages::VideoPage(), video + L"/api/tiny");
    EXPECT_EQ(pages::AppPage(L"com.example.x"), web + L"/apps/com.example.x?pos=zedo/index/hotgame");
    // AppPage percent-encodes the package as UTF-8 bytes, including /, ?, &, #, the space and
    // non-ASCII characters, before appending the fixed pos query. A name therefore cannot add a
    // path segment or change the query.
    EXPECT_EQ(pages::AppPage(L"a/b?c&d#e 微"), web + L"/apps/a%2Fb%3Fc%26d%23e%20%E5%BE%AE?pos=zedo/index/hotgame");
    EXPECT_EQ(pages::SidebarTarget(L"/category/games", web), web + L"/category/games");
    // SidebarTarget prefixes the web server only to a target that starts with /. An absolute
    // address passes through unchanged, and an empty target stays empty.
    EXPECT_EQ(pages::SidebarTarget(L"http://other/page", web), L"http://other/page");
    EXPECT_EQ(pages::SidebarTarget(L"", web), L"");
}

// When total is zero or below, Percent returns 100 whatever the progress, even 0 or -3. Otherwise
// it computes progress*100/total in a wide integer, truncating, and clamps the result to 0..100.
// Worked examples: 2 of 3 gives 66, not 67; 21474837*100 = 2147483700, and dividing by 2147483647
// gives 1; 150 of 100 is clamped to 100.
TEST(WindowTextsUi, ProgressPercentAndPlacement) {
    // Whole-number arithmetic: floating point would make 29 of 100 and 57 of 100 one less.
    const long cases[][3] = {{50, 100, 50}, {1, 3, 33}, {2, 3, 66}, {100, 100, 100}, {5, 0, 100}, {5, -1, 100},
                             {0, 100, 0}, {7, 7, 100}, {29, 100, 29}, {57, 100, 57}, {58, 100, 58},
                             {99, 100, 99}, {1, 100, 1}, {0, 0, 100}, {-3, 0, 100},
                             // huge counts: progress x 100 needs more than 32 bits
                             {2147483646, 2147483647, 99}, {2147483647, 2147483647, 100},
                             {21474837, 2147483647, 1}, {21474836, 2147483647, 0}, {1073741824, 2147483647, 50},
                             {1, 2147483647, 0},
                             // outside the line: kept on its ends
                             {150, 100, 100}, {-1, 100, 0}, {2147483647, 2, 100}};
    // The pair is printed on failure because most rows differ only in their numbers.
    for (const auto& c : cases) EXPECT_EQ(CContentHtmlCtrl::Percent(c[0], c[1]), c[2]) << c[0] << "/" << c[1];

    // Under the float window, centred on it (the picture is 316 wide), 30 below its centre.
    POINT p = ManagePlacement(RECT{800, 600, 900, 700});
    // The float window's centre is ((800+900)/2, (600+700)/2) = (850, 650). Half of the 316-pixel
    // width gives x = 692, and 30 below the centre gives y = 680.
    EXPECT_EQ(p.x, 850 - 158);
    EXPECT_EQ(p.y, 650 + 30);
    p = ManagePlacement(RECT{-50, -40, 50, 40});  // no clamping to the screen
    // The centre of {-50, -40, 50, 40} is (0, 0), so the result lies partly off screen at (-158,
    // 30).
    EXPECT_EQ(p.x, -158);
    EXPECT_EQ(p.y, 30);
}

}  // namespace
