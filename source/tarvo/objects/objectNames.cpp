/*
 * Builds an object's display name in the caller's buffer and returns that buffer. An empty string
 * is stored first, so an id out of range leaves an empty name. The type's own name is then looked
 * up, and a switch on the class either writes a more specific text and returns or breaks to the
 * plain name at the end. Class records are found through the object store, which must be loaded
 * first.
 */
#include "source/tarvo/objects/objectNames.h"

#include <cstdio>
#include <cstring>

#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/messageTexts.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/libraries/res/res.h"

namespace
{
const u16 kTypeNames = 36, kGameStrings = 0x871, kFixtureTexts = 0x869, kScreenTexts = 0x876;

void TypeName(i32 triple, char* text, size_t size)
{
    game_string(RES_REF(kTypeNames, triple_type_index(triple)), text, size);
}
} // namespace

const char* get_object_long_name(ObjID id, char* text, size_t size)
{
    if (!text || size == 0)
        return text;
    text[0] = 0;
    if (id <= 0 || id >= NUM_OBJECTS)
        return text;
    const ObjRecord& o = objs[id];
    const i32 triple = obj_triple(o);
    char name[200];
    TypeName(triple, name, sizeof name);
    switch (o.obj_class)
    {
        case 3:
        {
            const Class3Record* r = (const Class3Record*)obj_class_record(id);
            if (r && (r->w8 & 1))
            {
                char label[64];
                game_string(RES_REF(kGameStrings, 95), label, sizeof label);
                std::snprintf(text, size, "%s %s", label, name);
                return text;
            }
            break;
        }
        case 5:
        {
            const Class5Record* r = (const Class5Record*)obj_class_record(id);
            // The version comes from the object's class record, so two wares of one type can
            // differ in name; a missing record shows as v0.
            std::snprintf(text, size, "%s v%d", name, r ? r->version : 0);
            return text;
        }
        case 6:
        {
            if (o.subclass != 4)
                break;
            // A message is named by its title; in cyberspace all are one
            // kind of data.
            if (level_map.cyberspace)
            {
                game_string(RES_REF(kGameStrings, 0x64), text, size);
                return text;
            }
            const Class6Record* r = (const Class6Record*)obj_class_record(id);
            const u16 message = r ? (u16)(r->w7 & 0xFFF) : 0;
            const i32 kind = message >> 8;
            // The low byte is the number within its kind and the next four bits are the kind. A
            // message of 0x105 is kind 1, number 5, and so reads EMAIL_FIRST_LOG + 5.
            const i32 n = (message & 0xFF) + (kind == 1 ? EMAIL_FIRST_LOG : kind == 2 ? EMAIL_FIRST_DATA : 0);
            game_string(RES_REF(EMAIL_RES_BASE + n, 1), text, size);
            return text;
        }
        case 7:
            if (level_map.cyberspace)
                break;
            if (triple == 0x070201)
            {
                game_string(RES_REF(kScreenTexts, o.frame), text, size);
                return text;
            }
            // Other class 7 types take the same path as classes 9 and 10: a nonzero mark_column
            // picks the text, and zero keeps the type name.
            [[fallthrough]];
        case 9:
        case 10:
            // A fixture's own text, from its record.
            if (o.mark_column)
            {
                game_string(RES_REF(kFixtureTexts, o.mark_column), text, size);
                return text;
            }
            break;
        default:
            break;
    }
    std::snprintf(text, size, "%s", name);
    return text;
}
