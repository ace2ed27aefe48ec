// Usage events: the body format to the byte, and uploads to the loopback sink.
#include <gtest/gtest.h>

#include <ctime>

#include "shell/pc_identity.h"
#include "base/reg_key.h"
#include "shell/usage_event.h"
#include "tests/shell/events/sink.h"

// A fixed header lets bodies be compared byte for byte.
static const UsageHeader kHeader = {"66efb1a45c262d043508813dc97c1d0bc19a7cf0", "2.0.1", "web", "unknown"};

// Builds params through a throwaway event, so the JSON has exactly the shape that set produces;
// Create returns a raw pointer that this helper deletes.
static Json::Value Params(std::initializer_list<std::pair<std::wstring, std::wstring>> text) {
    UsageEvent* ev = UsageEvent::Create(L"x");
    for (auto& kv : text) ev->set(kv.first, kv.second);
    Json::Value v = ev->params();
    delete ev;
    return v;
}

TEST(UsageBody, TwoLinesWithHeaderAndTabSeparatedRecord) {
    // Time 1700000000 is sent as milliseconds, 1700000000000.
    EXPECT_EQ(UsageBody(kHeader, "minizum2.app.general", Params({{L"action", L"start"}}), 1700000000),
              "pcid=66efb1a45c262d043508813dc97c1d0bc19a7cf0,version=2.0.1,source=web,lastsource=unknown\n"
              "minizum2.app.general\t{   \"action\" : \"start\"}\t1700000000000\n");
}

TEST(UsageBody, KeysInByteOrderIntegersBareLastSetWins) {
    UsageEvent* ev = UsageEvent::Create(L"minizum2.download.action");
    ev->set(L"type", 3);
    ev->set(L"action", L"add");
    ev->set(L"action", L"add_downloaditem");
    ev->set(L"Url", L"http://h/a?b=\"c\"");
    Json::Value params = ev->params();
    delete ev;
    // "Url" comes before "action" because uppercase letters sort first by byte. The second set of
    // "action" replaced the first, the integer 3 is unquoted, and the quotes are escaped. Time 5
    // becomes 5000.
    EXPECT_EQ(UsageBody(kHeader, "n", params, 5),
              "pcid=66efb1a45c262d043508813dc97c1d0bc19a7cf0,version=2.0.1,source=web,lastsource=unknown\n"
              "n\t{   \"Url\" : \"http://h/a?b=\\\"c\\\"\",   \"action\" : \"add_downloaditem\",   \"type\" : 3}\t5000\n");
}

TEST(UsageBody, HeaderDefaultsComeFromTheProductKey) {
    RegKey key(HKEY_CURRENT_USER, kProductKeyPath, KEY_READ | KEY_WRITE);
    std::wstring old[3];
    const wchar_t* names[3] = {L"CurrentVersion", L"Source", L"lastSource"};
    for (int i = 0; i < 3; i++) old[i] = key.StringOrEmpty(names[i]);
    // An empty version reads back as "" and a missing Source as "unknown". EXPECT rather than
    // ASSERT keeps the restore loop reachable on failure.
    key.WriteString(L"CurrentVersion", L"");
    key.DeleteValue(L"Source");
    key.WriteString(L"lastSource", L"store");
    UsageHeader h = ReadUsageHeader();
    EXPECT_EQ(h.version, "");
    EXPECT_EQ(h.source, "unknown");
    EXPECT_EQ(h.lastSource, "store");
    EXPECT_EQ(h.pcid, PcIdentity());
    // Old values that were empty are deleted rather than written back.
    for (int i = 0; i < 3; i++) old[i].empty() ? (void)key.DeleteValue(names[i]) : (void)key.WriteString(names[i], old[i]);
}

// The product key's header values for one test, put back as they were afterwards.
class HeaderValues {
  public:
    // For each value it records whether it existed and its old text, then overwrites it; the
    // destructor undoes this.
    HeaderValues(const wchar_t* version, const wchar_t* source, const wchar_t* lastSource)
        : key_(HKEY_CURRENT_USER, kProductKeyPath, KEY_READ | KEY_WRITE) {
        const wchar_t* values[3] = {version, source, lastSource};
        for (int i = 0; i < 3; i++) {
            // had_ comes from ReadString succeeding, so a value that existed but was empty is
            // restored as empty rather than deleted.
            had_[i] = key_.ReadString(kNames[i], old_[i]) == ERROR_SUCCESS;
            key_.WriteString(kNames[i], values[i]);
        }
    }
    ~HeaderValues() {
        for (int i = 0; i < 3; i++) had_[i] ? (void)key_.WriteString(kNames[i], old_[i]) : (void)key_.DeleteValue(kNames[i]);
    }

  private:
    // The order matches the constructor's parameters: version, source, lastSource.
    static constexpr const wchar_t* kNames[3] = {L"CurrentVersion", L"Source", L"lastSource"};
    RegKey key_;
    bool had_[3] = {};
    std::wstring old_[3];
};

TEST(UsageEventUpload, ReachesTheSinkWithExactBodyUrlAndAgent) {
    SinkSetting sink;
    HeaderValues header(L"2.0.7", L"web", L"store");
    // The identity is reloaded so PcIdentity() matches what the upload uses.
    LoadPcIdentity();
    // The seconds in the body must fall between this moment and the end of the upload.
    long long before = time(nullptr);
    UsageEvent* ev = UsageEvent::Create(L"minizum2.test.upload");
    ev->set(L"action", L"install_apk_finish");
    ev->set(L"reason", L"空间不足");
    ev->set(L"result", 0);
    UsageEvent::send(ev);
    // Waits up to 20 s for queued uploads to finish before the sink is searched.
    EXPECT_TRUE(UsageEvent::WaitForUploads(20000));
    auto found = Uploads("minizum2.test.upload");
    ASSERT_EQ(found.size(), 1u);
    const auto& r = found[0];
    EXPECT_EQ(r.requestLine, "POST /pulse/data/sink?profile=minizum HTTP/1.1");
    EXPECT_EQ(r.Header("user-agent"), "ZedoZUM2");
    EXPECT_EQ(r.Header("content-type"), "application/x-www-form-urlencoded");
    long long seconds = BodySeconds(r.body);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, (long long)time(nullptr));
    // Keys in byte order, the time in milliseconds; jsoncpp's writer sends non-ASCII text as
    // \u escapes of its UTF-16 units (空间不足), so the body itself is plain ASCII.
    EXPECT_EQ(r.body, "pcid=" + PcIdentity() + ",version=2.0.7,source=web,lastsource=store\n"
                      "minizum2.test.upload\t{   \"action\" : \"install_apk_finish\",   "
                      "\"reason\" : \"\\u7a7a\\u95f4\\u4e0d\\u8db3\",   \"result\" : 0}\t" +
                          std::to_string(seconds) + "000\n");
    EXPECT_EQ(PcIdentity().size(), 40u);
}

TEST(UsageEventUpload, EventWithoutPairsIsNotSent) {
    SinkSetting sink;
    // The empty event is queued before a marker. After the marker is found, the empty event is
    // looked for with a zero wait and must be absent.
    UsageEvent::send(UsageEvent::Create(L"minizum2.test.emptyevent"));
    UsageEvent* marker = UsageEvent::Create(L"minizum2.test.marker");
    marker->set(L"action", L"after");
    UsageEvent::send(marker);
    EXPECT_TRUE(UsageEvent::WaitForUploads(20000));
    EXPECT_EQ(Uploads("minizum2.test.marker").size(), 1u);
    EXPECT_EQ(Uploads("minizum2.test.emptyevent", 1, 0).size(), 0u);
}
