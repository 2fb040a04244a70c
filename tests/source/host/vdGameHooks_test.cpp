// The resource-item lookup slot.
#include <gtest/gtest.h>

#include <string>

#include "source/host/vdResourceItems.h"

namespace
{
class ItemsDouble : public vdResourceItems
{
public:
    std::string replaced;
    const char* GetBaseFile(const char* item) override
    {
        return std::string(item) == "strings" ? "s.res" : "";
    }
    i32 Open(const char* item, bool merge) override
    {
        return std::string(item) == "strings" ? (merge ? 7 : 6) : -1;
    }
    u32 GetCutsceneTag() override { return 0x20445453; }
    void ReplaceBase(const char* item, const char* file) override
    {
        replaced = std::string(item) + "=" + file;
    }
};
} // namespace

// Code below the host asks for items whether or not a table is installed:
// without one nothing is found and nothing is kept.
TEST(ResourceItems, CallsGoToTheInstalledLookupAndFindNothingWithoutOne)
{
    vdResourceItems* const saved = vd::ResourceItems();
    vd::ResourceItems() = nullptr;
    EXPECT_EQ(vd::ResourceItemBaseFile("strings"), nullptr);
    EXPECT_EQ(vd::ResourceItemOpen("strings", true), -1);
    EXPECT_EQ(vd::ResourceItemCutsceneTag(), 0u);
    vd::ResourceItemReplaceBase("strings", "x.res"); // no lookup: nothing to keep it, no crash

    ItemsDouble items;
    vd::ResourceItems() = &items;
    EXPECT_STREQ(vd::ResourceItemBaseFile("strings"), "s.res");
    EXPECT_EQ(vd::ResourceItemOpen("strings", true), 7);
    EXPECT_EQ(vd::ResourceItemOpen("strings", false), 6);
    EXPECT_EQ(vd::ResourceItemOpen("gamepal", true), -1);
    EXPECT_EQ(vd::ResourceItemCutsceneTag(), 0x20445453u);
    vd::ResourceItemReplaceBase("gamepal", "g.res");
    EXPECT_EQ(items.replaced, "gamepal=g.res");
    vd::ResourceItems() = saved;
}
