// The order of phone work: one at a time on each phone, in the order asked, phones side by side.
#include <gtest/gtest.h>

#include "transfer/install_queue.h"

namespace {

using Ask = InstallQueue::Ask;

TEST(InstallQueue, OneAtATimePerPhoneInTheOrderAsked) {
    InstallQueue q;
    EXPECT_EQ(q.Add(L"a1", L"A"), Ask::StartNow);
    EXPECT_EQ(q.Add(L"b1", L"B"), Ask::StartNow) << "another phone does not wait";
    EXPECT_EQ(q.Add(L"a2", L"A"), Ask::Wait);
    EXPECT_EQ(q.Add(L"a3", L"A"), Ask::Wait);
    EXPECT_EQ(q.Add(L"b2", L"B"), Ask::Wait);
    EXPECT_EQ(q.Add(L"a2", L"A"), Ask::Already) << "asked twice, queued once";
    EXPECT_EQ(q.Add(L"a1", L"A"), Ask::Already);

    EXPECT_EQ(q.Finished(L"b1"), std::optional<std::wstring>(L"b2"));
    EXPECT_EQ(q.Finished(L"a1"), std::optional<std::wstring>(L"a2"));
    EXPECT_TRUE(q.Running(L"a2"));
    q.Drop(L"a3");  // its row deleted while it waited
    EXPECT_FALSE(q.Waiting(L"a3"));
    EXPECT_EQ(q.Finished(L"a2"), std::nullopt);
    EXPECT_EQ(q.Finished(L"unknown"), std::nullopt) << "a result of no queued work changes nothing";
    EXPECT_EQ(q.Add(L"a4", L"A"), Ask::StartNow) << "the phone is free again";
}

// A running row that is deleted still ends with its result; the next one then starts.
TEST(InstallQueue, DroppingARunningRowLeavesItToFinish) {
    InstallQueue q;
    q.Add(L"x", L"");
    q.Add(L"y", L"");
    q.Drop(L"x");
    EXPECT_TRUE(q.Running(L"x"));
    EXPECT_EQ(q.Finished(L"x"), std::optional<std::wstring>(L"y"));
}

}  // namespace
