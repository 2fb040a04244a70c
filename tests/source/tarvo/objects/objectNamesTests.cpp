// Long names from the type names and the objects' own texts.
#include "objectTestSupport.h"
#include "source/enhanced/vdResTable.h"
#include "source/tarvo/objects/messageTexts.h"
#include "source/tarvo/objects/objectNames.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"

namespace
{
class ObjectNames : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        std::memset(obj_class_defaults, 0, sizeof obj_class_defaults);
        reset_object_store();
        // Real space, whatever a test before left in the level map.
        level_map.cyberspace = 0;
        std::vector<std::string> types(NUM_OBJ_TYPES, std::string(1, '\0'));
        types[triple_type_index(0x050000)] = std::string("sensor ware") + '\0';
        types[triple_type_index(0x030000)] = std::string("frag grenade") + '\0';
        types[triple_type_index(0x090000)] = std::string("switch") + '\0';
        resw::Writer w;
        w.AddCompound(36, RES_TYPE_TEXT, types);
        types[triple_type_index(0x060400)] = std::string("message") + '\0';
        std::vector<std::string> game(0x65, std::string(1, '\0'));
        game[95] = std::string("armed") + '\0';
        game[0x64] = std::string("data stream") + '\0';
        w.AddCompound(0x871, RES_TYPE_TEXT, game);
        w.AddCompound(0x869, RES_TYPE_TEXT, {std::string(1, '\0'), std::string("Main power") + '\0'});
        // Messages by title (item 1): e-mail 3, log 2 (47 + 2) and data item
        // 1 (271 + 1).
        for (const auto& m :
             {std::pair<int, const char*>{3, "Crew roster"}, {49, "Shift log"}, {272, "Core readings"}})
            w.AddCompound((u16)(EMAIL_RES_BASE + m.first), RES_TYPE_TEXT,
                          {std::string("S1") + '\0', std::string(m.second) + '\0'});
        Write("strings.res", w);
        vd::ResTable().SetBase("strings", "strings.res");
        ASSERT_GE(vd::ResTable().Open("strings", true), 0);
    }
};

TEST_F(ObjectNames, NamesComeFromTheTypeAndTheObjectsOwnData)
{
    char text[64];
    const ObjID ware = create_object(0x050000);
    ((Class5Record*)obj_class_record(ware))->version = 3;
    EXPECT_STREQ(get_object_long_name(ware, text, sizeof text), "sensor ware v3");

    const ObjID grenade = create_object(0x030000);
    EXPECT_STREQ(get_object_long_name(grenade, text, sizeof text), "frag grenade");
    ((Class3Record*)obj_class_record(grenade))->w8 |= 1;
    EXPECT_STREQ(get_object_long_name(grenade, text, sizeof text), "armed frag grenade");

    const ObjID lever = create_object(0x090000);
    EXPECT_STREQ(get_object_long_name(lever, text, sizeof text), "switch");
    objs[lever].mark_column = 1;
    EXPECT_STREQ(get_object_long_name(lever, text, sizeof text), "Main power");
    // A text index from the level's data past the resource: an empty name,
    // never the end of the game.
    objs[lever].mark_column = 200;
    EXPECT_STREQ(get_object_long_name(lever, text, sizeof text), "");
    EXPECT_STREQ(get_object_long_name(0, text, sizeof text), "");
}

// A message lying in the world is named by its title, found from the message
// id in its record (kind in the high byte: e-mail, log, data); in cyberspace
// every message is the same data stream.
TEST_F(ObjectNames, AMessageIsNamedByItsTitle)
{
    char text[64];
    const ObjID message = create_object(0x060400);
    for (const auto& c :
         {std::pair<u16, const char*>{0x003, "Crew roster"}, {0x102, "Shift log"}, {0x201, "Core readings"}})
    {
        ((Class6Record*)obj_class_record(message))->w7 = c.first;
        EXPECT_STREQ(get_object_long_name(message, text, sizeof text), c.second) << c.first;
    }
    level_map.cyberspace = 1;
    EXPECT_STREQ(get_object_long_name(message, text, sizeof text), "data stream");
    level_map.cyberspace = 0;
}
} // namespace
