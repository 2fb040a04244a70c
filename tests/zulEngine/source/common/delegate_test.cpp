#include <gtest/gtest.h>

#include <string>

#include "zulEngine/source/common/delegate.h"

namespace
{
struct Subscriber
{
    std::string* log;
    char tag;
    void OnEvent() { *log += tag; }
    void OnValue(int v) { *log += tag + std::to_string(v); }
};
} // namespace

TEST(DelegateMap, BroadcastCallsMatchingCallbacksInSubscriptionOrder)
{
    zulDelegateMap events;
    std::string log;
    Subscriber a{&log, 'a'}, b{&log, 'b'}, c{&log, 'c'};
    events.Broadcast("OnRestart"); // nobody subscribed: nothing happens
    events.Add("OnRestart", &a, &Subscriber::OnEvent);
    events.Add("OnRestart", &b, &Subscriber::OnValue);
    events.Add("OnRestart", &c, &Subscriber::OnEvent);
    events.Add("OnRestart", &b, &Subscriber::OnEvent);
    events.Add("OnResize", &c, &Subscriber::OnEvent);

    // One map entry per event; the rest of the chain hangs off the first.
    EXPECT_EQ(events.Count(), 2u);
    events.Broadcast("OnRestart");
    EXPECT_EQ(log, "acb");
    log.clear();
    events.Broadcast<int>("OnRestart", 7);
    EXPECT_EQ(log, "b7");
    log.clear();
    events.Broadcast("OnResize");
    events.Broadcast("onresize"); // names are case-sensitive
    EXPECT_EQ(log, "c");
}

// AddOnce skips only the same member of the same object: another member,
// another object or another event still subscribes.
TEST(DelegateMap, AddOnceSubscribesEachObjectAndMemberOnce)
{
    zulDelegateMap events;
    std::string log;
    Subscriber a{&log, 'a'}, b{&log, 'b'};
    for (int i = 0; i < 2; i++)
    {
        events.AddOnce("OnRestart", &a, &Subscriber::OnEvent);
        events.AddOnce("OnRestart", &a, &Subscriber::OnValue);
        events.AddOnce("OnRestart", &b, &Subscriber::OnEvent);
        events.AddOnce("OnResize", &a, &Subscriber::OnEvent);
    }
    events.Broadcast("OnRestart");
    events.Broadcast<int>("OnRestart", 1);
    events.Broadcast("OnResize");
    EXPECT_EQ(log, "aba1a");
}
