/*
 * Tests a hidden window that passes messages of number 1024 and up to registered receivers.
 * Recorder logs each OnMessage call. Each test creates a proxy and registers routes or a timer by
 * message number. It then sends, posts or times messages and checks what each recorder heard.
 * Posted messages and timer ticks need the message loop to run, so those tests wait in PumpUntil;
 * sent messages arrive before SendMessageW returns.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/notify_proxy.h"
#include "tests/support/test_support.h"

namespace {

struct Received {
    unsigned message;
    WPARAM wp;
    LPARAM lp;
};

class Recorder : public IMsgReceiver {
  public:
    // Every call is kept in arrival order, so tests can check both the count and the arguments.
    void OnMessage(unsigned message, WPARAM wp, LPARAM lp) override { got.push_back({message, wp, lp}); }
    std::vector<Received> got;
};

}  // namespace

TEST(NotifyProxy, RegisterRefusals) {
    CNotifyProxy proxy;
    ASSERT_TRUE(proxy.Create());
    Recorder a, b;
    // Numbers below 1024 and a null receiver are refused with 0. A successful registration returns
    // its own number.
    EXPECT_EQ(proxy.Register(1023, &a), 0u);
    EXPECT_EQ(proxy.Register(0, &a), 0u);
    EXPECT_EQ(proxy.Register(1024, nullptr), 0u);
    EXPECT_EQ(proxy.Register(1024, &a), 1024u);
    EXPECT_EQ(proxy.Register(1024, &b), 0u);  // the first route stays
    SendMessageW(proxy.GetHwnd(), 1024, 5, 6);
    ASSERT_EQ(a.got.size(), 1u);
    EXPECT_EQ(a.got[0].wp, 5u);
    EXPECT_EQ(a.got[0].lp, 6);
    EXPECT_TRUE(b.got.empty());
}

TEST(NotifyProxy, RoutesPostedMessagesAndDropsTheRest) {
    CNotifyProxy proxy;
    ASSERT_TRUE(proxy.Create());
    Recorder r;
    ASSERT_EQ(proxy.Register(1025, &r), 1025u);
    // A message with no route returns 0 and reaches no receiver.
    EXPECT_EQ(SendMessageW(proxy.GetHwnd(), 1200, 1, 2), 0);  // no route: swallowed
    PostMessageW(proxy.GetHwnd(), 1025, 7, 8);
    EXPECT_TRUE(testing_support::PumpUntil([&] { return !r.got.empty(); }, 3000));
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_EQ(r.got[0].message, 1025u);
    EXPECT_EQ(r.got[0].wp, 7u);
    // Below 1024 the window gets default handling and no receiver hears of it.
    SendMessageW(proxy.GetHwnd(), WM_SETTEXT, 0, (LPARAM)L"renamed");
    wchar_t title[32] = {};
    GetWindowTextW(proxy.GetHwnd(), title, 32);
    EXPECT_STREQ(title, L"renamed");
    EXPECT_EQ(r.got.size(), 1u);
}

TEST(NotifyProxy, IsAHiddenTopLevelWindow) {
    CNotifyProxy proxy;
    ASSERT_TRUE(proxy.Create());
    EXPECT_TRUE(proxy.IsCreated());
    EXPECT_FALSE(IsWindowVisible(proxy.GetHwnd()));
    EXPECT_EQ(GetParent(proxy.GetHwnd()), nullptr);
    wchar_t title[32] = {};
    GetWindowTextW(proxy.GetHwnd(), title, 32);
    EXPECT_STREQ(title, L"notify proxy");
}

TEST(NotifyProxy, TimerCallsItsReceiver) {
    CNotifyProxy proxy;
    ASSERT_TRUE(proxy.Create());
    Recorder r;
    // Timer id 1027 fires every 20 ms. The receiver hears the id as the message, with zero wparam
    // and lparam.
    ASSERT_EQ(proxy.RegisterTimer(1027, 20, &r), 1027u);
    EXPECT_TRUE(testing_support::PumpUntil([&] { return r.got.size() >= 2; }, 3000));
    ASSERT_GE(r.got.size(), 2u);
    EXPECT_EQ(r.got[0].message, 1027u);
    EXPECT_EQ(r.got[0].wp, 0u);
    EXPECT_EQ(r.got[0].lp, 0);
}

// Destroying the proxy calls each route's receiver with message 2, the value of WM_DESTROY, and
// wparam 0. Recorder a has two routes, so it hears this twice.
TEST(NotifyProxy, DestructionTellsEveryRoute) {
    Recorder a, b;
    {
        CNotifyProxy proxy;
        ASSERT_TRUE(proxy.Create());
        proxy.Register(1025, &a);
        proxy.Register(1124, &a);
        proxy.Register(1126, &b);
    }
    ASSERT_EQ(a.got.size(), 2u);  // once per route
    ASSERT_EQ(b.got.size(), 1u);
    for (auto& m : a.got) EXPECT_EQ(m.message, 2u);
    EXPECT_EQ(b.got[0].wp, 0u);
}
