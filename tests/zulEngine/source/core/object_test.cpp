// Runtime classes: ids, parents and the class listing, factories, and ids
// that do not depend on the order in which records are registered.
#include <gtest/gtest.h>

#include <string>

#include "tests/zulEngine/source/core/cvar_testApp.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/object.h"
#include "zulEngine/source/network/netConnectInfo.h"

TEST(ObjectTest, ListingEndsWithTheEngineClassesNewestFirst)
{
    zultest::ScopedCaptureApp capture;
    Cmd_ListRuntimeClasses();
    // Only the tail is compared, so classes registered later may be listed above it. Ids fall from
    // 4 to 1 because a parent is numbered before its children.
    const std::string expectedTail = "zulNetConnectInfoDiscord zulNetConnectInfoManaged 4\n"
                                     "zulNetConnectInfoManaged zulNetConnectInfo 3\n"
                                     "zulNetConnectInfo zulObject 2\n"
                                     "zulObject (no parent) 1\n"
                                     "----------------------------------------------\n\n";
    const std::string& out = capture.app.printed;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(out.rfind("-------------- Runtime Classes ---------------\n", 0), 0u);
    ASSERT_GE(out.size(), expectedTail.size());
    EXPECT_EQ(out.substr(out.size() - expectedTail.size()), expectedTail);
}

TEST(ObjectTest, FactoriesMakeObjectsOfTheirClass)
{
    // The root class has no factory, so callers must check the pointer before calling it.
    EXPECT_EQ(zulObject::s_class.factory(), nullptr);
    // The factory hands over a heap object that the caller deletes.
    zulObject* o = zulNetConnectInfoDiscord::s_class.factory();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetClass(), &zulNetConnectInfoDiscord::s_class);
    EXPECT_EQ(o->GetClass()->parent->parent, &zulNetConnectInfo::s_class);
    delete o;
}

TEST(ObjectTest, AParentRegisteredLateStillGetsTheLowerId)
{
    // Static because the registry links the records themselves through their next pointers, which
    // must stay valid after the test.
    static zulRuntimeClass parent = {nullptr, 0, "tobjParent", nullptr, &zulObject::s_class, nullptr};
    static zulRuntimeClass child = {nullptr, 0, "tobjChild", nullptr, &parent, nullptr};
    // Registering the child files its unregistered parent first, which gives the parent the lower
    // id.
    RuntimeClass_Register(&child);
    RuntimeClass_Register(&parent); // already filed: unchanged
    // The four engine classes hold ids 1 to 4.
    EXPECT_GT(parent.id, 4);
    EXPECT_EQ(child.id, parent.id + 1);
    EXPECT_EQ(RuntimeClass_First(), &child);
    EXPECT_EQ(child.next, &parent);
}

TEST(ObjectTest, AddingTheListingCommandTwiceWarns)
{
    zultest::ScopedCaptureApp capture;
    Cmd_AddCommand("listRuntimeClasses", &Cmd_ListRuntimeClasses);
    Cmd_AddCommand("listRuntimeClasses", &Cmd_ListRuntimeClasses);
    // The whole text is compared, so the first call must stay silent.
    EXPECT_EQ(capture.app.warnings, "Cmd_AddCommand: listRuntimeClasses already defined\n");
}
