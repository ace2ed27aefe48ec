/*
 * Tests the download record. DownloadItemId hashes the fragment-free URL into a 32-character id,
 * and record::PathFor places the record as "<id>.ini" in the folder. record::WriteStart,
 * WriteProgress and WriteStatus fill a [Download] section that record::Read turns back into a
 * DownloadRecord. Expected files are built as UTF-16LE bytes with a byte-order mark, so the tests
 * fix both the encoding and the key order.
 */
#include "transfer/download_item_record.h"

#include <gtest/gtest.h>

#include "base/strings.h"
#include "tests/support/test_support.h"
#include "transfer/download_item_id.h"

using testing_support::ReadFileText;
using testing_support::ScratchFolder;

namespace {

// The profile file as UTF-16LE bytes with its byte-order mark.
std::string Utf16File(const std::wstring& text) {
    // Each wchar_t is written low byte first, then high byte. For example, 'a' becomes 61 00, and
    // each Chinese character in the titles also takes two bytes.
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes.push_back((char)(c & 0xFF));
        bytes.push_back((char)(c >> 8));
    }
    return bytes;
}

// A record with a package name and a data path, the shape the game tests read back with IsGame
// true. The title holds "../x" to show that records keep titles exactly as given.
DownloadRecord Game() {
    DownloadRecord r;
    r.url = L"http://127.0.0.1/g/游戏.zip";
    r.id = L"0123456789abcdef0123456789abcdef";
    r.createTime = 1700000000;
    r.type = L"apk";
    r.pn = L"com.example.game";
    r.title = L"游戏 ../x";
    r.icon = L"http://127.0.0.1/i.png";
    r.copyPath = L"/sdcard/Android/obb/";
    return r;
}

}  // namespace

TEST(DownloadItemId, Md5OfTheUtf16AddressWithoutFragment) {
    // md5 of "a" as UTF-16LE (61 00).
    EXPECT_EQ(DownloadItemId(L"a"), L"4144e195f46de78a3623da7364d04f11");
    // Everything from '#' on is ignored, so the hash is the same as for "a".
    EXPECT_EQ(DownloadItemId(L"a#frag"), L"4144e195f46de78a3623da7364d04f11");
    EXPECT_EQ(DownloadItemId(L"http://h/x.apk#1"), DownloadItemId(L"http://h/x.apk#2"));
    EXPECT_NE(DownloadItemId(L"http://h/x.apk"), DownloadItemId(L"http://h/y.apk"));
    EXPECT_EQ(DropFragment(L"http://h/x.apk#a#b"), L"http://h/x.apk");
    // Only "#" means the address is empty once the fragment is dropped. The earlier case shows the
    // cut is made at the first '#'.
    EXPECT_EQ(DropFragment(L"#"), L"");
}

TEST(DownloadRecordFile, GameRecordHasTheTableKeysInWriteOrder) {
    ScratchFolder dir;
    std::wstring path = record::PathFor(dir.Path(), L"0123456789abcdef0123456789abcdef");
    EXPECT_EQ(path, dir.Path() + L"0123456789abcdef0123456789abcdef.ini");
    IniSection file = record::Open(path);
    record::WriteStart(file, Game());
    // 3000000000 is beyond the 32-bit int range, and it is written and read back intact.
    record::WriteProgress(file, 5000, 3000000000LL);
    // Keys appear in the order they were written, each line ends in CRLF, and progress comes after
    // the start fields.
    EXPECT_EQ(ReadFileText(path), Utf16File(L"[Download]\r\n"
                                            L"url=http://127.0.0.1/g/游戏.zip\r\n"
                                            L"id=0123456789abcdef0123456789abcdef\r\n"
                                            L"create_time=1700000000\r\n"
                                            L"type=apk\r\n"
                                            L"pn=com.example.game\r\n"
                                            L"title=游戏 ../x\r\n"
                                            L"icon=http://127.0.0.1/i.png\r\n"
                                            L"status=downloading\r\n"
                                            L"copy_path=/sdcard/Android/obb/\r\n"
                                            L"downloaded=5000\r\n"
                                            L"total=3000000000\r\n"));
    // WriteStatus replaces only the status value. The read-back below still has every other field.
    record::WriteStatus(file, record::kDownloaded);
    DownloadRecord back = record::Read(file);
    DownloadRecord want = Game();
    EXPECT_EQ(back.url, want.url);
    EXPECT_EQ(back.id, want.id);
    EXPECT_EQ(back.createTime, want.createTime);
    EXPECT_EQ(back.type, L"apk");
    EXPECT_EQ(back.pn, want.pn);
    EXPECT_EQ(back.title, want.title);
    EXPECT_EQ(back.icon, want.icon);
    EXPECT_EQ(back.copyPath, want.copyPath);
    EXPECT_EQ(back.status, L"downloaded");
    EXPECT_EQ(back.downloaded, 5000);
    EXPECT_EQ(back.total, 3000000000LL);
    EXPECT_TRUE(back.IsGame());
    EXPECT_TRUE(back.IsDownloaded());
}

TEST(DownloadRecordFile, VideoRecordHasNoPackageOrDataPath) {
    ScratchFolder dir;
    std::wstring path = record::PathFor(dir.Path(), L"v");
    DownloadRecord v;
    v.url = L"http://127.0.0.1/v.mp4";
    v.id = L"v";
    v.createTime = 5;
    v.type = L"video";
    v.title = L"clip.mp4";
    v.icon = L"";
    record::WriteStart(record::Open(path), v);
    // A video record has no pn or copy_path lines, yet the empty icon is still written as "icon=".
    EXPECT_EQ(ReadFileText(path), Utf16File(L"[Download]\r\nurl=http://127.0.0.1/v.mp4\r\nid=v\r\ncreate_time=5\r\n"
                                            L"type=video\r\ntitle=clip.mp4\r\nicon=\r\nstatus=downloading\r\n"));
}

TEST(DownloadRecordFile, MissingKeysReadAsEmptyAndZero) {
    ScratchFolder dir;
    std::wstring path = dir.Path() + L"old.ini";
    // Written as plain ASCII without a byte-order mark. The non-numeric "x12" is read as 0.
    ASSERT_TRUE(testing_support::WriteFileText(path, "[Download]\r\ntype=apk\r\ntitle=Maps\r\ndownloaded=x12\r\n"));
    DownloadRecord r = record::Read(record::Open(path));
    EXPECT_EQ(r.title, L"Maps");
    EXPECT_EQ(r.pn, L"");
    EXPECT_EQ(r.downloaded, 0);
    EXPECT_EQ(r.total, 0);
    EXPECT_FALSE(r.IsGame());
    // With total 0 the percentage is 0 rather than a division by zero. 50 of 200 gives 25.
    EXPECT_EQ(r.Percent(), 0);
    r.downloaded = 50;
    r.total = 200;
    EXPECT_EQ(r.Percent(), 25);
}
