// Long names from the type names and the objects' own texts.
#include "objectTestSupport.h"
#include "source/enhanced/vdResTable.h"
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
        std::vector<std::string> types(NUM_TYPES, std::string(1, '\0'));
        types[triple_type_index(0x050000)] = std::string("sensor ware") + '\0';
        types[triple_type_index(0x030000)] = std::string("frag grenade") + '\0';
        types[triple_type_index(0x090000)] = std::string("switch") + '\0';
        resw::Writer w;
        w.AddCompound(36, RES_TYPE_TEXT, types);
        std::vector<std::string> game(96, std::string(1, '\0'));
        game[95] = std::string("armed") + '\0';
        w.AddCompound(0x871, RES_TYPE_TEXT, game);
        w.AddCompound(0x869, RES_TYPE_TEXT, {std::string(1, '\0'), std::string("Main power") + '\0'});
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
} // namespace
