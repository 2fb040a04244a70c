// Item slots: panels that open for an item applied to them, the retinal
// scanner among them.
#include <cstdio>
#include <string>
#include <vector>

#include "objectTestSupport.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/objectUse.h"
#include "tests/support/tarvoTables.h"

namespace
{
std::vector<std::string> g_events;

class ItemSlots : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        g_events.clear();
        tarvo::Install(&m_systems);
        static struct : PlayerInterfaceNone
        {
            void ShowMessageLine(const char* text) override
            {
                g_events.push_back(std::string("message ") + text);
            }
        } s_interface;
        tarvo::Install(&s_interface);
        tarvo::Install(&achievements);
    }
    struct Achievements : ObjectShellNone
    {
        void RetinaScanAccepted() override { g_events.push_back("achievement"); }
    } achievements;
    void TearDown() override { WorldTest::TearDown(); }
    static ObjID Held(i32 triple, u8 frame)
    {
        const ObjID id = create_object(triple);
        objs[id].frame = frame;
        return id;
    }
    struct Systems : GameSystemsNone
    {
        bool ActivateTrap(ObjID id, u8*) override
        {
            g_events.push_back("activate " + std::to_string(id));
            return true;
        }
        const char* GetStringByRef(u32 ref, char* dst, size_t len) override
        {
            std::snprintf(dst, len, "%X:%u", ref >> 16, ref & 0xFFFF);
            return dst;
        }
    } m_systems;
    InstalledSaver<GameSystems> m_savedSystems;
    PlayerInterfaceTablesSaver m_interface;
};

// The scanner takes the key value of a held eye (0x8020D: its frame;
// 0x8020E: its frame + 11) against the low 24 bits of its word: a match
// earns the achievement and opens it, showing frame 1; anything else shows
// frame 2 and, from mission level 1, refuses with a message, while at level
// 0 it opens anyway; with nothing held it only speaks from level 1.
TEST_F(ItemSlots, TheRetinalScannerComparesTheHeldEyesKeyValue)
{
    struct Case
    {
        const char* name;
        i16 mission;
        i32 held_triple; // 0: nothing held
        u8 held_frame;
        bool activated, achievement;
        u8 frame;
        bool message;
    };
    const Case cases[] = {
        {"eye by its frame", 2, 0x08020D, 14, true, true, 1, false},
        {"eye by its frame + 11", 2, 0x08020E, 3, true, true, 1, false},
        {"wrong eye", 2, 0x08020D, 3, false, false, 2, true},
        {"wrong eye at level 0", 0, 0x08020D, 3, true, false, 2, false},
        {"another item with the key's frame", 2, 0x080302, 14, false, false, 2, true},
        {"nothing held", 2, 0, 0, false, false, 7, true},
        {"nothing held at level 0", 0, 0, 0, false, false, 7, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_events.clear();
        player_state.quest_vars[13] = c.mission;
        const ObjID scanner = create_object(0x090106);
        ((Class9Record*)obj_class_record(scanner))->d8[0] = 14 | 9u << 24;
        objs[scanner].frame = 7;
        const ObjID held = c.held_triple ? Held(c.held_triple, c.held_frame) : 0;
        EXPECT_TRUE(use_object(scanner, 0, held));
        std::vector<std::string> expected;
        if (c.achievement)
            expected.push_back("achievement");
        if (c.activated)
            expected.push_back("activate " + std::to_string(scanner));
        if (c.message)
            expected.push_back("message 871:55");
        EXPECT_EQ(g_events, expected);
        EXPECT_EQ(objs[scanner].frame, c.frame);
        if (held)
        {
            EXPECT_TRUE(objs[held].active) << "the scanner keeps nothing";
            remove_object(held);
        }
        remove_object(scanner);
    }
}

// Other item slots open for the item whose triple is in the low 24 bits of
// their word and use it up; below mission level 1 any use opens them. A
// wrong item shows the slot's trap message (the word's top byte), if any.
TEST_F(ItemSlots, OtherSlotsOpenForTheirItemAndUseItUp)
{
    struct Case
    {
        const char* name;
        i32 slot;
        i16 mission;
        i32 held_triple;
        u32 message;
        bool activated, used_up;
    };
    const Case cases[] = {
        {"the required item", 0x090100, 2, 0x080302, 9, true, true},
        {"the required item, subclass 4", 0x090401, 2, 0x080302, 9, true, true},
        {"nothing held", 0x090100, 2, 0, 9, false, false},
        {"nothing held at level 0", 0x090100, 0, 0, 9, true, false},
        {"a wrong item at level 0", 0x090100, 0, 0x08020D, 9, true, true},
        {"a wrong item", 0x090100, 2, 0x08020D, 9, false, false},
        {"a wrong item, no message", 0x090400, 2, 0x08020D, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_events.clear();
        player_state.quest_vars[13] = c.mission;
        const ObjID slot = create_object(c.slot);
        ((Class9Record*)obj_class_record(slot))->d8[0] = 0x080302 | c.message << 24;
        const ObjID held = c.held_triple ? Held(c.held_triple, 0) : 0;
        EXPECT_TRUE(use_object(slot, 0, held));
        std::vector<std::string> expected;
        if (c.activated)
            expected.push_back("activate " + std::to_string(slot));
        if (!c.activated && held && c.message)
            expected.push_back("message 867:" + std::to_string(c.message));
        EXPECT_EQ(g_events, expected);
        if (held)
        {
            EXPECT_EQ(objs[held].active != 0, !c.used_up);
            if (objs[held].active)
                remove_object(held);
        }
        remove_object(slot);
    }
}
} // namespace
