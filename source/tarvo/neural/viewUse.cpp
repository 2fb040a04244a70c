// Look, use and pick-up through the 3D view.
#include "source/tarvo/neural/viewUse.h"

#include <cstdio>

#include "source/libraries/res/res.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/hud/lookAt.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/levelTextures.h"
#include "source/tarvo/objects/objectNames.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/render/picking.h"
#include "source/tarvo/utils/uiText.h"
#include "source/tarvo/neural/inventory/grenades.h"
#include "source/tarvo/utils/hudState.h"

// Turns a point in the 3D view into a look, a use or a pick-up and answers with a line of text.
// use_at_view_point picks what lies there, may fall back on the object the look-at line names,
// records the point in these two variables and hands the object to use_view_object. That function
// decides from the object's property flags whether to take it or use it, with reach measured from
// the player's object. A positive pick is an object and a negative one a surface.
// look_at_view_point picks in the same way but changes only the message line.
i32 view_use_x, view_use_y;

namespace
{
const u32 kTexts = 0x871;
const u32 kWallNames = 0x86A, kWallUses = 0x86B;
const fix kReach = 0x28000; // 2.5 tiles

bool Active(ObjID id)
{
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}

bool Cyberspace()
{
    return level_map.cyberspace != 0;
}

void Show(const char* text)
{
    show_message_line(text);
}

void ShowRef(u32 ref)
{
    char text[LOOK_TEXT_SIZE];
    get_string_by_ref(ref, text, sizeof text);
    Show(text);
}

// Fixed texts carry one placeholder for a name.
void ShowNamed(u32 ref, const char* name)
{
    char format[LOOK_TEXT_SIZE], text[LOOK_TEXT_SIZE];
    get_string_by_ref(ref, format, sizeof format);
    ui_format_text(text, sizeof text, format, name);
    Show(text);
}

// A surface under the pointer: the negated pick colour, the face's
// texture slot + 1.
i32 WallNameIndex(ObjID pick)
{
    const i32 slot = -(i32)pick - 1;
    return slot >= 0 && slot < LEVEL_TEXTURES ? level_texture_list[slot] : -1;
}

u16 PropWord(ObjID id)
{
    const i32 t = obj_type_index(objs[id]);
    return obj_type_props(t).flags;
}

// Takes the object out of the tile lists by relinking it with no location and an empty list, then
// drops its physics body. The table entry has to be cleared before ph becomes -1, since ph is its
// index. An object without a location or a body skips that step.
void TakeOffMap(ObjID id)
{
    ObjRecord& o = objs[id];
    if (o.loc.x != OBJ_NO_LOCATION)
    {
        ObjTileList off = {};
        off.id = id;
        off.loc = o.loc;
        off.loc.x = OBJ_NO_LOCATION;
        off.tiles[0] = -1;
        relink_object_tiles(&off);
    }
    if (obj_has_body(o))
    {
        phys_remove_body(o.ph);
        obj_body_table[(i32)o.ph] = 0;
        o.ph = -1;
    }
}

void PickUp(ObjID id, ObjID player, bool from_pickup)
{
    // A unit of the bonus is a sixteenth of a tile, so a bonus of 16 extends the reach from 2.5 to
    // 3.5 tiles.
    if (!objects_within_range(player, id, kReach + ((fix)look_reach_bonus[0] << 12)))
    {
        ShowRef(RES_REF(kTexts, 0x18));
        return;
    }
    TakeOffMap(id);
    put_object_on_cursor(id);
    if (objs[id].obj_class == 3)
        grenade_check_impact(id);
    // The object is checked again because the steps above may have removed it or changed what the
    // cursor holds. The results 1, 2 and above 4 empty the cursor; with 0, 3 or 4 the object stays
    // on it.
    if (from_pickup && Active(id) && object_on_cursor == id)
    {
        const u8 r = inventory_add_object(id, true);
        if (r == 1 || r == 2 || r > 4)
            clear_object_on_cursor();
    }
}

// Objects of class 14 and one further type can be used from any distance. When use_object reports
// that it did nothing with the object, the player gets its name instead, bare for class 10 and
// inside a fixed sentence for the rest.
void Use(ObjID id, ObjID player, ObjID held)
{
    const ObjRecord& o = objs[id];
    const bool any_reach = o.obj_class == 14 || obj_triple(o) == 0x0C0203;
    if (!any_reach && !objects_within_range(player, id, kReach + ((fix)look_reach_bonus[1] << 12)))
    {
        ShowRef(RES_REF(kTexts, 0x19));
        return;
    }
    if (use_object(id, 0, held))
        return;
    char name[LOOK_TEXT_SIZE];
    get_object_long_name(id, name, sizeof name);
    if (o.obj_class == 10)
        Show(name);
    else
        ShowNamed(RES_REF(kTexts, 0x61), name);
}
} // namespace

void use_view_object(ObjID id, bool from_pickup)
{
    if (!Active(id))
        return;
    const ObjRecord& o = objs[id];
    // Two bits of the property flags choose the action: 0 picks the object up, 1 uses it, and 2 or
    // 3 only name it. Flags of 4 give 1.
    const i32 u = (PropWord(id) >> 2) & 3;
    if (from_pickup && u != 0)
        return;
    const i32 triple = obj_triple(o);
    // In cyberspace the function ends in this block for all but one type: at most a message is
    // shown, and nothing is taken or used.
    if (Cyberspace() && triple != 0x080506)
    {
        if (o.obj_class == 14)
            return;
        i32 item = o.obj_class == 7 ? 0x23 : u == 0 ? 0x23 : u == 1 ? 0x24 : -1;
        if (item < 0)
            return;
        char name[LOOK_TEXT_SIZE];
        get_string_by_ref(RES_REF(0x87E, item), name, sizeof name);
        ShowNamed(RES_REF(kTexts, 53), name);
        return;
    }
    // The object held on the cursor is applied to the one used (an eye to
    // a scanner, an item to its slot). A card reaches a little further and
    // stays out of the way while it is used.
    const ObjID held = object_cursor_mode == 1 && Active(object_on_cursor) ? object_on_cursor : 0;
    const bool set_aside = held && obj_triple(objs[held]) == 0x080302;
    if (set_aside)
    {
        // The raised reach and the emptied cursor are undone at the end of the function, so no
        // return may be added in between. held keeps the card's id, which Use still needs after
        // the cursor is cleared.
        look_reach_bonus[1] += 16;
        clear_object_on_cursor();
    }
    const ObjID player = (ObjID)player_state.player_obj;
    const Class7Record* r7 = o.obj_class == 7 ? (const Class7Record*)obj_class_record(id) : nullptr;
    char text[LOOK_TEXT_SIZE];
    if (triple == 0x070207 && r7)
    {
        get_string_by_ref(RES_REF(kWallUses, r7->d12 & 0xFFFF), text, sizeof text);
        Show(text);
    }
    else if (triple == 0x070700 && r7 && (i16)(r7->d8 >> 16) < 0)
    {
        // The sign bit of the upper half marks a surface text and its low seven bits are the
        // number, so 0x8005 there shows text 5.
        get_string_by_ref(RES_REF(kWallNames, (r7->d8 >> 16) & 0x7F), text, sizeof text);
        Show(text);
    }
    else if (!Active(player))
        ;
    else if (u == 0)
        PickUp(id, player, from_pickup);
    else if (u == 1)
        Use(id, player, held);
    else
    {
        get_object_long_name(id, text, sizeof text);
        ShowNamed(RES_REF(kTexts, 0x61), text);
    }
    // The use may have removed the object, so it is checked again before its record is written.
    if (!Cyberspace() && Active(id))
        objs[id].flags |= 0x20;
    if (set_aside)
    {
        // A card the use took (a slot uses its item up) is gone: only one
        // that still exists goes back on the cursor.
        if (object_cursor_mode == 0 && Active(held))
            put_object_on_cursor(held);
        look_reach_bonus[1] -= 16;
    }
}

void use_at_view_point(i32 x, i32 y)
{
    if (player_movement_lock || object_cursor_mode > 1)
        return;
    const ObjID first = pick_at_screen_point(x, y, 0);
    const ObjID second = pick_at_screen_point(x, y, 1);
    // An object of class 10 at frame 0 that only the first pick finds blocks the use of what the
    // second pick finds, with the same text as a pick-up out of reach.
    if (Active(first) && objs[first].obj_class == 10 && second != first && objs[first].frame == 0)
    {
        ShowRef(RES_REF(kTexts, 0x18));
        return;
    }
    // The look-at line names the object it expects a use to reach, chosen
    // from a wider look than the point itself; where the point holds no
    // object, the use goes to that named object while it is in reach.
    const ObjID named = look_at_pointed;
    // describe_object has to accept the named object as well, otherwise the point is handled as
    // the surface or the empty spot it is.
    if (!Active(second) && Active(named) && describe_object(named))
    {
        view_use_x = x;
        view_use_y = y;
        use_view_object(named, false);
        return;
    }
    if (second < 0)
    {
        if (Cyberspace())
            ShowRef(RES_REF(kTexts, 0x67));
        else
            ShowRef(RES_REF(kWallUses, WallNameIndex(second)));
    }
    else if (Active(second))
    {
        view_use_x = x;
        view_use_y = y;
        use_view_object(second, false);
    }
    else if (!Cyberspace() && !(render_extra_flags & VIEW_CUSTOM_NOISE))
        ShowRef(RES_REF(kTexts, 0x63));
}

// Needs no reach and leaves the objects alone. A point with neither object nor surface gets a text
// only outside cyberspace and while the noise effect is off.
void look_at_view_point(i32 x, i32 y)
{
    const ObjID pick = pick_at_screen_point(x, y, 1);
    char text[LOOK_TEXT_SIZE];
    if (Active(pick))
    {
        get_object_long_name(pick, text, 200);
        Show(text);
    }
    else if (pick < 0)
        ShowRef(Cyberspace() ? RES_REF(kTexts, 0x66) : RES_REF(kWallNames, WallNameIndex(pick)));
    else if (!Cyberspace() && !(render_extra_flags & VIEW_CUSTOM_NOISE))
        ShowRef(RES_REF(kTexts, 0x62));
}
