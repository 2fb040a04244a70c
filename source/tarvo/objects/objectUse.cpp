// Object use, touch and the animated fixtures.
#include "source/tarvo/objects/objectUse.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "source/libraries/res/res.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/doors.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/surveillanceLinks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/sound/audiolog.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/core/vdInterpolation.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerDamage.h"
#include "zulEngine/source/common/platformApp.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/objects/scheduleQueue.h"

u16 touch_last_obj = 0;
u8 camera_view = 0;
u32 touch_next_time = 0;

namespace
{
bool flicker_guard = false;

bool Active(ObjID id)
{
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}
// Object ids read from class records are used only when they name a live
// object.
void TriggerId(u32 id)
{
    if (id >= 1 && id < NUM_OBJECTS && objs[id].active)
        tarvo::Systems().TriggerObject((ObjID)id);
}
void ShowItem(i32 item)
{
    char msg[160];
    tarvo::Interface().ShowMessageLine(game_string(RES_REF(0x0871, item), msg, sizeof msg));
}
bool Condition(u32 word, ObjID obj)
{
    u8 scratch = 0;
    return tarvo::Systems().TestConditionWord(word, obj, &scratch);
}
Class9Record* Panel(ObjID id)
{
    return (Class9Record*)obj_class_record(id);
}
i16 MissionLevel()
{
    return player->quest_vars[13];
}

bool IsMonitor(i32 triple, const Class7Record* r)
{
    switch (triple)
    {
        case 0x070006:
        case 0x070007:
        case 0x070206:
        case 0x070208:
        case 0x070209:
            return true;
        case 0x070505:
        case 0x070506:
            return (r->d8 & 0xFF) == 0;
        default:
            return false;
    }
}

// A monitor showing a surveillance camera puts the main view on that camera
// until the player moves; a monitor of a picture says it shows no camera.
bool UseMonitor(const Class7Record* r)
{
    const i32 index = (i32)(r->d12 & 0x7F);
    if (index < 120)
    {
        ShowItem(94);
        return true;
    }
    const ObjID camera = surveillance_links[index - 120].camera;
    if (!Active(camera))
        return false;
    if (player->hardware_status[2] & 1)
        tarvo::Interface().WareToggle(0, 2);
    tarvo::Interface().ZoomViewFromPointer();
    tarvo::Render().BeginObjectView(camera);
    camera_view = (u8)(index - 119);
    return true;
}

bool UseFixture(ObjID obj, i32 triple)
{
    Class7Record* r = (Class7Record*)obj_class_record(obj);
    bool handled = false;
    if (IsMonitor(triple, r))
        handled = UseMonitor(r);
    if (triple == 0x070403)
    {
        if (Condition(r->d8, obj))
        {
            const i32 amount = (u16)r->d12;
            ObjRecord& p = objs[(ObjID)player->player_obj];
            const i32 hp = amount == 0 ? 255 : std::min(255, (i32)p.hit_points + amount);
            if (Active((ObjID)player->player_obj))
                p.hit_points = (i16)hp;
            ShowItem(78);
            tarvo::Game().SetViewEffect(0, 0x2, -1, 560);
            TriggerId(r->d12 >> 16);
            play_sound_effect(102, 1, obj, 0, 0);
        }
    }
    const u16 kind = (obj_common_props[obj_type_index(objs[obj])].flags >> 12) & 7;
    if (kind == 1 && r->d8)
    {
        TriggerId(r->d8 & 0xFFFF);
        TriggerId(r->d8 >> 16);
        return true;
    }
    return handled || triple == 0x070403;
}

// Byte 9 of a tile record: all of bits 5..7 set on an elevator car.
u8 TileByte9(i32 x, i32 y)
{
    const MapTile* t = level_tile(x, y);
    return t ? t->bytes[1] : 0;
}

bool OnElevatorCar()
{
    const ObjID me = (ObjID)player->player_obj;
    return Active(me) && (TileByte9(objs[me].loc.x >> 8, objs[me].loc.y >> 8) & 0xE0) == 0xE0;
}

// An elevator panel: the floors it offers (class-9 byte 24) and the current
// floor go to the elevator panel's data; a condition that fails with an out
// value opens the panel out of order.
bool UseElevatorPanel(ObjID obj, Class9Record* r)
{
    if (!OnElevatorCar())
    {
        ShowItem(25);
        return true;
    }
    u8 out = 0;
    if (MissionLevel() >= 1 && !tarvo::Systems().TestConditionWord(r->d8[0], obj, &out) && out == 0)
        return true;
    u8* d = player->mfd_func_data[9];
    std::memcpy(d, &r->d8[4], 4);
    d[4] = (u8)(player->level | 0xF0);
    tarvo::Interface().MfdOpenElevator(out);
    // Set once the panel holds slot 4: closing the function it replaced
    // releases that function's panel object.
    player->open_panel_obj = (u16)obj;
    return true;
}

bool IsPuzzlePanel(i32 triple)
{
    return (triple >= 0x090300 && triple <= 0x090303) || triple == 0x090309 || triple == 0x09030A;
}

// An item used up on an object leaves the cursor and the world.
void UseUpHeldItem(ObjID held)
{
    if (!Active(held))
        return;
    if (object_on_cursor == held)
        tarvo::Systems().ClearObjectOnCursor();
    remove_object(held);
}

// The retinal scanner reads the key value of the held item (a frame stands
// for the eye it shows) against the value in the low 24 bits of its word.
bool UseRetinalScanner(ObjID obj, Class9Record* r, u8 from_inventory, ObjID held)
{
    ObjRecord& o = objs[obj];
    const i16 w = MissionLevel();
    if (!Active(held))
    {
        if (w >= 1)
            ShowItem(55);
        return true;
    }
    const i32 item = obj_triple(objs[held]);
    const i32 key = item == 0x08020D ? objs[held].frame : item == 0x08020E ? objs[held].frame + 11 : -1;
    if (key == (i32)(r->d8[0] & 0xFFFFFF))
    {
        tarvo::ObjectsShell().RetinaScanAccepted();
        // The result frame is set after activating: activating flips the
        // picture, which would otherwise hide the scanner's answer.
        use_switch_object(obj, from_inventory != 0, 0);
        if (Active(obj))
            o.frame = 1;
        return true;
    }
    if (w == 0)
        use_switch_object(obj, from_inventory != 0, 0);
    if (Active(obj))
        o.frame = 2;
    if (w >= 1)
        ShowItem(55);
    return true;
}

// Item slots (subclasses 1 and 4) take the item whose triple is in the low
// 24 bits of their word; below mission level 1 any use opens them. A wrong
// item names the slot's trap message (the word's top byte) and plays its log.
bool UseItemSlot(ObjID obj, i32 triple, u8 from_inventory, ObjID held)
{
    Class9Record* r = Panel(obj);
    if (triple == 0x090106)
        return UseRetinalScanner(obj, r, from_inventory, held);
    const i16 w = MissionLevel();
    if (!Active(held) && w >= 1)
        return true;
    if ((Active(held) && obj_triple(objs[held]) == (i32)(r->d8[0] & 0xFFFFFF)) || w < 1)
    {
        use_switch_object(obj, from_inventory != 0, 0);
        UseUpHeldItem(held);
        return true;
    }
    const u32 m = r->d8[0] >> 24;
    if (m)
    {
        char text[256];
        tarvo::Interface().ShowMessageLine(game_string(RES_REF(0x0867, m), text, sizeof text));
        if (!level_map.cyberspace)
            audiolog_play((int)(m + 359));
    }
    return true;
}

bool UsePanel(ObjID obj, i32 triple, u8 from_inventory, ObjID held)
{
    Class9Record* r = Panel(obj);
    ObjRecord& o = objs[obj];
    if (IsPuzzlePanel(triple))
    {
        freelook_sync();
        if (Condition(r->d8[0], obj))
            tarvo::ObjectsInterface().UsePuzzlePanel(obj, held);
        return true;
    }
    if (triple == 0x090201)
    {
        if (!Condition(r->d8[0], obj))
            return true;
        if (player->game_time >= r->d8[4])
        {
            player->energy = (u8)std::min<i64>(255, (i64)player->energy + r->d8[1]);
            r->d8[4] = player->game_time + r->d8[2] * 280;
            ShowItem(32);
            play_sound_effect(98, 1, obj, 0, 0);
            TriggerId(r->d8[3] & 0xFFFF);
        }
        else
            ShowItem(31);
        return true;
    }
    if (triple == 0x090307 || triple == 0x090308)
    {
        u8 out = 0;
        const bool holds = tarvo::Systems().TestConditionWord(r->d8[0], obj, &out);
        if (holds && MissionLevel() <= 1)
        {
            for (i32 k = 1; k <= 3; ++k)
                TriggerId(tarvo::Systems().GetQuestValue((u16)(r->d8[k] >> 16)));
            play_sound_effect(78, 1, obj, 0, 0);
            return true;
        }
        // A failed condition with an out value opens the keypad out of order.
        if (holds || out)
        {
            freelook_sync();
            tarvo::Interface().MfdOpenKeypad(obj, out);
        }
        return true;
    }
    if (triple >= 0x090304 && triple <= 0x090306)
        return UseElevatorPanel(obj, r);
    // 0x090103 has a use of its own (an item arms it, a timed blast
    // follows) that is not built yet: it keeps the plain panel path.
    if ((o.subclass == 1 || o.subclass == 4) && triple != 0x090103)
        return UseItemSlot(obj, triple, from_inventory, held);
    // Panels that need an access card.
    const u16 bit = r->w28;
    if (bit && MissionLevel() >= 2)
    {
        bool ok = false;
        for (u16 slot : player->general_items)
        {
            const ObjID c = (ObjID)slot;
            if (Active(c) && obj_triple(objs[c]) == ACCESS_CARD_TRIPLE &&
                (((Class7Record*)obj_class_record(c))->d8 & (1u << (bit & 31))))
                ok = true;
        }
        if (!ok)
        {
            ShowItem(56);
            return true;
        }
    }
    if (!Condition(r->d8[0], obj))
        return true;
    if (o.subclass == 0)
    {
        static const i32 sounds[8] = {36, 36, 71, 71, 62, 62, 61, 62};
        play_sound_effect(sounds[o.type & 7], 1, obj, 0, 0);
    }
    use_switch_object(obj, from_inventory != 0, 0);
    if (triple == 0x090500 && Active(obj))
        o.type = 1;
    return true;
}

// Opens a container on the panel (its contents are made on first access);
// the open one used again with nothing held hands out an item.
bool UseContainer(ObjID obj, ObjID held)
{
    if (player->open_panel_obj == (u16)obj && held == 0)
    {
        (void)tarvo::Interface().ContainerTakeFirst();
        return true;
    }
    freelook_sync();
    if (player->open_panel_obj != (u16)obj)
        tarvo::Critters().FillContainerContents(obj);
    tarvo::Interface().MfdOpenObjectPanel(23, obj);
    return true;
}

// An item used up from the inventory leaves its slot and the world.
void UseUpItem(ObjID obj)
{
    for (u16& slot : player->general_items)
        if (slot == (u16)obj)
            slot = 0;
    append_destroyed_object(obj);
    game_request_flags |= 0x1; // the status display is drawn again
}

bool UseSmallItem(ObjID obj, i32 triple, u8 from_inventory)
{
    if (!from_inventory)
        return false;
    switch (triple)
    {
        case 0x080301:
        case 0x080305:
            player->energy = triple == 0x080301 ? 255 : (u8)std::min(255, player->energy + 80);
            play_sound_effect(28, 1, obj, 0, 0);
            UseUpItem(obj);
            break;
        case 0x080303:
            ShowItem(37);
            player->hit_points = 255;
            UseUpItem(obj);
            break;
        case 0x080304:
            toggle_powered_object(obj, !(objs[obj].flags & 0x80));
            break;
        default:
            break;
    }
    tarvo::Mfds().SetSlotFunction(1, 1, 1, 2, 0);
    return true;
}

// A text trap shows its text, kept among the level's texts at the offset
// its record's last word gives, in quotes on the message line.
bool UseTrap(ObjID obj, i32 triple)
{
    if (triple != 0x0C0203)
        return false;
    const TriggerRecord* r = static_cast<const TriggerRecord*>(obj_class_record(obj));
    const u32 at = r ? r->operands[3] : AMAP_STRING_SIZE;
    const char* text = at < (u32)AMAP_STRING_SIZE ? level_notes + at : "";
    const int length = (int)strnlen(text, AMAP_STRING_SIZE - (at < (u32)AMAP_STRING_SIZE ? at : 0));
    char line[320];
    std::snprintf(line, sizeof line, "\"%.*s\"", length, text);
    tarvo::Interface().ShowMessageLine(line);
    return true;
}

bool UseCritter(ObjID obj, ObjID held)
{
    if (held)
        return false;
    if (player->target_obj != (u16)obj)
    {
        player->target_obj = (u16)obj;
        tarvo::Mfds().SetSlotFunction(3, 3, 1, 2, 1);
        return true;
    }
    // The player object's hit points stand for "the player exists".
    const ObjID p = (ObjID)player->player_obj;
    if (player->hardware_version[1] && Active(p) && objs[p].hit_points > 0)
    {
        objs[obj].flags &= ~OBJ_FLAG_MARKED;
        player->target_obj = 0;
        tarvo::Mfds().SetSlotFunction(3, 3, 1, 2, 0);
    }
    return true;
}
} // namespace

bool use_cyberspace_item(ObjID obj)
{
    const ObjRecord& o = objs[obj];
    if (!level_map.cyberspace || o.obj_class != 8 || o.subclass != 5)
        return false;
    const u32 v = ((const Class7Record*)obj_class_record(obj))->d8;
    switch (o.type)
    {
        case 1:
            if (player->cyber_integrity == 255)
                ShowItem(89);
            else
            {
                player->cyber_integrity = (u8)std::min<u32>(255, player->cyber_integrity + v + 70);
                tarvo::Interface().HudClearFlag(0x10000);
                ShowItem(59);
                append_destroyed_object(obj);
            }
            return true;
        case 2:
            take_player_damage((i32)((v + 1) * 15), 1, 0);
            return true;
        case 3:
            if (MissionLevel() >= 2)
                touch_pick_up(obj);
            return false;
        case 6:
        case 8:
            // 76 is the text's colour: the data nodes show no picture (no
            // picture item 76 exists, and a missing item stops the game).
            tarvo::Interface().MfdShowInfoText(obj, 0, RES_REF(o.type == 6 ? 0x0878 : 0x087A, v & 0xFFFF),
                                               76);
            return true;
        case 7:
        {
            if (player->difficulty[3] > 2)
                player->cyber_time_left = player->cyber_time_left > 1400 ? player->cyber_time_left - 1400 : 0;
            const u32 least = player->difficulty[3] ? 25200 : 504000;
            player->cyber_time_left = std::max(player->cyber_time_left, least);
            const ObjLoc back = player->cyber_return_loc;
            tarvo::Systems().ChangeLevel(player->cyber_return_level);
            if (Active((ObjID)player->player_obj))
                move_object_to((ObjID)player->player_obj, &back, true);
            if (vd::cInterpolation)
                vd::cInterpolation->SnapViewpoint();
            return true;
        }
        default:
            return false;
    }
}

bool use_object(ObjID obj, u8 from_inventory, ObjID held)
{
    if (!Active(obj))
        return false;
    const i32 triple = obj_triple(objs[obj]);
    u32 *first, *second;
    if (get_container_slots(obj, &first, &second))
        return UseContainer(obj, held);
    if (use_cyberspace_item(obj))
        return true;
    switch (objs[obj].obj_class)
    {
        case 8:
            return UseSmallItem(obj, triple, from_inventory);
        case 7:
            return UseFixture(obj, triple);
        case 9:
            return UsePanel(obj, triple, from_inventory, held);
        case 10:
            return operate_door(obj, from_inventory);
        case 12:
            return UseTrap(obj, triple);
        case 14:
            return UseCritter(obj, held);
        default:
            return false;
    }
}

namespace
{
fix FloorZ(const MapTile* t)
{
    return t ? ((t->floor & 0x1F) << 3) : 0;
}

// Objects with a body on the car's tiles (the rectangle of car tiles
// around the player) are moved off the map, one at a time.
void ClearElevatorCar()
{
    const ObjID me = (ObjID)player->player_obj;
    if (!Active(me))
        return;
    const i32 px = objs[me].loc.x >> 8, py = objs[me].loc.y >> 8;
    i32 x0 = px, x1 = px, y0 = py, y1 = py;
    while (x0 > 0 && TileByte9(x0 - 1, py) > 223)
        --x0;
    while (x1 < MAP_SIZE - 1 && TileByte9(x1 + 1, py) > 223)
        ++x1;
    while (y0 > 0 && TileByte9(px, y0 - 1) > 223)
        --y0;
    while (y1 < MAP_SIZE - 1 && TileByte9(px, y1 + 1) > 223)
        ++y1;
    const u8 z = (u8)FloorZ(level_tile(255 % MAP_SIZE, 255 / MAP_SIZE));
    for (i32 y = y0; y <= y1; ++y)
        for (i32 x = x0; x <= x1; ++x)
        {
            if (TileByte9(x, y) <= 223)
                continue;
            for (bool moved = true; moved;)
            {
                moved = false;
                const MapTile* t = level_tile(x, y);
                for (ObjRefID ref = t ? t->first_ref : 0; ref > 0 && ref < NUM_REF_OBJECTS;
                     ref = obj_refs[ref].next_in_tile)
                {
                    const ObjID id = obj_refs[ref].obj;
                    if (id == me || !Active(id) ||
                        obj_common_props[obj_type_index(objs[id])].physics_kind == 0)
                        continue;
                    ObjLoc l = objs[id].loc;
                    l.x = (u16)((crt_rand() & 0xBF) + 31);
                    l.y = (u16)((crt_rand() & 0xBF) + 32);
                    l.z = z;
                    move_object_to(id, &l, true);
                    moved = true;
                    break;
                }
            }
        }
}

ObjLoc arrival_loc;
bool arrival_set = false;
} // namespace

ObjID find_elevator_door(const ObjLoc& loc)
{
    const MapTile* t = level_tile(loc.x >> 8, loc.y >> 8);
    for (ObjRefID ref = t ? t->first_ref : 0; ref > 0 && ref < NUM_REF_OBJECTS;
         ref = obj_refs[ref].next_in_tile)
    {
        const ObjID id = obj_refs[ref].obj;
        if (Active(id) && objs[id].obj_class == 10 &&
            ((obj_common_props[obj_type_index(objs[id])].flags >> 2) & 3) == 1)
            return id;
    }
    return 0;
}

bool use_elevator(u16 level, u8 panel_type)
{
    const ObjID me = (ObjID)player->player_obj;
    const ObjID src = (ObjID)player->open_panel_obj;
    if (level == player->level)
    {
        ShowItem(5);
        return false;
    }
    if (Active(src))
    {
        const MapTile* t = level_tile(objs[src].loc.x >> 8, objs[src].loc.y >> 8);
        for (ObjRefID ref = t ? t->first_ref : 0; ref > 0 && ref < NUM_REF_OBJECTS;
             ref = obj_refs[ref].next_in_tile)
        {
            const ObjID id = obj_refs[ref].obj;
            if (Active(id) && objs[id].obj_class == 10 && objs[id].frame != 0)
            {
                ShowItem(6);
                return false;
            }
        }
    }
    ShowItem(4);
    ObjID dest = 0;
    u8 frame = 0;
    ObjLoc src_loc = {}, me_loc = {};
    if (Active(src) && objs[src].obj_class == 9)
    {
        const Class9Record* r = Panel(src);
        const u32 word = panel_type < 2   ? r->d8[1]
                         : panel_type < 4 ? r->d8[2]
                         : panel_type < 6 ? r->d8[3]
                                          : 0;
        dest = (ObjID)((panel_type & 1) ? word & 0xFFFF : word >> 16);
        frame = level > player->level ? 1 : 0;
        objs[src].frame = frame;
        src_loc = objs[src].loc;
    }
    if (Active(me))
        me_loc = objs[me].loc;
    tarvo::Interface().UpdateTargetMfd(0);
    const i32 old_shift = level_map.header[4];
    const u16 to = level > 4095 ? player->level : level;
    const bool changed = to != player->level;
    if (changed)
        tarvo::Systems().ChangeLevel(to);
    if (Active((ObjID)player->player_obj))
    {
        const ObjLoc here = objs[(ObjID)player->player_obj].loc;
        move_object_to((ObjID)player->player_obj, &here, true);
    }
    if (vd::cInterpolation)
        vd::cInterpolation->SnapViewpoint();
    if (Active(dest) && Active((ObjID)player->player_obj))
    {
        const ObjID p = (ObjID)player->player_obj;
        objs[dest].frame = frame;
        ObjLoc l = objs[p].loc;
        const ObjLoc& d = objs[dest].loc;
        l.x = (u16)(d.x + (me_loc.x - src_loc.x));
        l.y = (u16)(d.y + (me_loc.y - src_loc.y));
        i32 dz = (i32)me_loc.z - src_loc.z;
        const i32 new_shift = level_map.header[4];
        if (new_shift > old_shift)
            dz <<= new_shift - old_shift;
        else if (new_shift < old_shift)
            dz >>= old_shift - new_shift;
        l.z = (u8)std::clamp((i32)d.z + dz, 0, 255);
        move_object_to(p, &l, true);
        if (vd::cInterpolation)
            vd::cInterpolation->SnapViewpoint();
    }
    if (changed && Active((ObjID)player->player_obj))
    {
        arrival_loc = objs[(ObjID)player->player_obj].loc;
        arrival_set = true;
        if (music_on)
            tarvo::Systems().StartLevelMusic();
    }
    ClearElevatorCar();
    sound_stop_all();
    if (Active(dest))
    {
        const ObjID door = find_elevator_door(objs[dest].loc);
        const Class10Record* dr = Active(door) ? (const Class10Record*)obj_class_record(door) : nullptr;
        if (dr && objs[door].frame == 0 && !door_locked(door) && dr->b8[3] == 0)
            use_object(door, 0, 0);
    }
    return true;
}

bool check_keypad_code(u32 operands, const u8 digits[3])
{
    const u16 code = tarvo::Systems().GetQuestValue((u16)operands);
    const u16 target = tarvo::Systems().GetQuestValue((u16)(operands >> 16));
    if (code == 0)
        return false;
    if (digits[0] != ((code >> 8) & 0xF) || digits[1] != ((code >> 4) & 0xF) || digits[2] != (code & 0xF))
        return false;
    play_sound_effect(78, 1, (ObjID)target, 0, 0);
    TriggerId(target);
    return true;
}

void schedule_puzzle_trigger(ObjID puzzle)
{
    if (!Active(puzzle) || objs[puzzle].obj_class != 9)
        return;
    const u16 target = (u16)Panel(puzzle)->d8[1];
    const ScheduleEvent e = {(u16)((player->game_time >> 4) + 1),
                             SCHED_DELAYED_TRIGGER,
                             {(u8)target, (u8)(target >> 8), 0xFF, 0xFF}};
    if (!trap_schedule_insert(&level_map.schedule, e))
        TriggerId(target);
    play_sound_effect(78, 1, puzzle, 0, 0);
}

void player_touch_object(ObjID obj, ObjID toucher)
{
    if (!Active(obj))
        return;
    // Anything but the player touching an object is a plain collision.
    if (toucher != (ObjID)player->player_obj)
    {
        if (toucher > 0 && toucher < NUM_OBJECTS)
            tarvo::PhysicsDriver().ObjectCollision(toucher, obj);
        return;
    }
    ObjRecord& o = objs[obj];
    if (o.obj_class == 12)
        return;
    if (touch_last_obj == (u16)obj && player->game_time < touch_next_time)
        return;
    touch_last_obj = (u16)obj;
    touch_next_time = player->game_time + TOUCH_REPEAT_TIME;
    if (o.frame != 0 && o.obj_class != 11 && o.obj_class != 14)
    {
        if (!(player->hud_flags & 0x1000))
        {
            ShowItem(58);
            return;
        }
        tarvo::Interface().HudClearFlag(0x1000);
    }
    if (o.obj_class == 8 || o.obj_class == 9)
    {
        tarvo::Systems().TriggerObject(obj);
        return;
    }
    touch_pick_up(obj);
}

bool touch_pick_up(ObjID obj)
{
    ObjRecord& o = objs[obj];
    // What the object is offered as, and its version or count.
    i32 triple = obj_triple(o);
    u32 amount = 0;
    if (o.obj_class == 7)
    {
        const Class7Record* r = (const Class7Record*)obj_class_record(obj);
        triple = MAKE_TRIPLE(6, r->d8 & 0xFF, r->d12 & 0xFF);
        amount = r->w6 & 0xFF;
    }
    else if (obj_common_props[obj_type_index(o)].flags & 0x0C)
        return false;
    else if (o.obj_class == 6)
        amount = ((const u8*)obj_class_record(obj))[6];
    bool not_newer = false;
    const u8 r = tarvo::Interface().InventoryAddObject(obj, true, &not_newer);
    if (r == 0 || r == 3 || r == 4)
        return false;
    if (Active(obj) && objs[obj].loc.x != OBJ_NO_LOCATION)
    {
        ObjTileList off = {};
        off.id = obj;
        off.loc = objs[obj].loc;
        off.loc.x = OBJ_NO_LOCATION;
        off.tiles[0] = -1;
        relink_object_tiles(&off);
    }
    if (not_newer)
        return true;
    if (TRIPLE_CLASS(triple) == 6 && TRIPLE_SUBCLASS(triple) == 4)
    {
        ShowItem(101);
        return true;
    }
    char name[128], extra[128], line[TOUCH_LINE_SIZE + 1];
    const i32 ti = triple_type_index(triple);
    game_string(RES_REF(0x086D, ti < 0 ? 0 : ti), name, sizeof name);
    if (triple == 0x060300 && amount)
    {
        i32 bit = 0;
        while (!(amount & (1u << bit)))
            ++bit;
        game_string(RES_REF(0x0883, 19 + bit), extra, sizeof extra);
        std::snprintf(line, sizeof line, "\"%s\" %s", extra, name);
    }
    else if (amount)
    {
        game_string(RES_REF(0x087E, 39), extra, sizeof extra);
        std::snprintf(line, sizeof line, "%s %s%u", name, extra, amount);
    }
    else
        std::snprintf(line, sizeof line, "%s", name);
    game_string(RES_REF(0x0871, 57), extra, sizeof extra);
    const size_t used = std::strlen(line);
    std::snprintf(line + used, sizeof line - used, "%s", extra);
    tarvo::Interface().ShowMessageLine(line);
    return true;
}

void mark_level_art(u8 marks[LEVEL_ART_MARK_BYTES])
{
    std::memset(marks, 0, LEVEL_ART_MARK_BYTES);
    auto mark = [marks](u32 first, u32 count)
    {
        if (first + count > LEVEL_ART_MARK_BYTES * 8)
            return false;
        for (u32 i = first; i < first + count; ++i)
            marks[i >> 3] |= (u8)(1 << (i & 7));
        return true;
    };
    for (ObjID id = 1; id < NUM_OBJECTS; ++id)
    {
        const ObjRecord& o = objs[id];
        if (!o.active || (o.obj_class != 7 && o.obj_class != 8))
            continue;
        const i32 triple = obj_triple(o);
        if (obj_common_props[obj_type_index(o)].render_kind != 1 && triple != 0x070206 &&
            triple != 0x070208 && triple != 0x070209)
            continue;
        const Class7Record* r = (const Class7Record*)obj_class_record(id);
        const u32 w = r->d12;
        if (!(w & 0x100) || (w & 0x80))
            continue;
        if (!mark(w & 0x7F, r->w6))
            mark((w >> 16) & 0x7F, r->w6);
    }
}

i32 find_unloaded_level_art(const u8 marks[LEVEL_ART_MARK_BYTES])
{
    for (i32 n = 0; LEVEL_ART_FIRST_RES + n <= res_id_limit && ResExists((ResId)(LEVEL_ART_FIRST_RES + n));
         ++n)
        if (n < LEVEL_ART_MARK_BYTES * 8 && (marks[n >> 3] & (1 << (n & 7))) &&
            !res_desc_table[LEVEL_ART_FIRST_RES + n].data)
            return LEVEL_ART_FIRST_RES + n;
    return -1;
}

void check_level_art_resources()
{
    u8 marks[LEVEL_ART_MARK_BYTES];
    mark_level_art(marks);
    const i32 missing = find_unloaded_level_art(marks);
    if (missing >= 0)
    {
        ResNotLoaded((ResId)missing);
    }
}

void restart_object_animation(ObjID obj)
{
    remove_object_animation(obj);
    if (!Active(obj) || (objs[obj].obj_class != 7 && objs[obj].obj_class != 8))
        return;
    const Class7Record* r = (const Class7Record*)obj_class_record(obj);
    const bool loop = (r->d8 & 2) != 0, second = (r->d8 & 1) != 0;
    if (r->d12 >> 16)
        add_object_animation(obj, loop, second, false, 0, 5, 0, 3);
    else
        add_object_animation(obj, loop, second, false, 0, 0, 0, 0);
}

i32 screen_flicker_step(ObjID obj, u64)
{
    if (flicker_guard || !time_running || !Active(obj))
        return 0;
    objs[obj].frame = 0;
    flicker_guard = true;
    Class7Record* r = (Class7Record*)obj_class_record(obj);
    const u32 w = r->d8;
    const u32 range = (w >> 16) & 0xFFF;
    if (w > 0xFFFF && w < 0x10000000 && range && std::rand() % range == 1)
    {
        add_object_animation(obj, false, false, false, 0, 4, r->d12, 1);
        r->d12 >>= 16;
    }
    flicker_guard = false;
    return 0;
}

i32 screen_flicker_restart(ObjID obj, u64 user)
{
    if (flicker_guard || !time_running || !Active(obj))
        return 0;
    objs[obj].frame = 0;
    Class7Record* r = (Class7Record*)obj_class_record(obj);
    add_object_animation(obj, (r->d8 & 2) != 0, (r->d8 & 1) != 0, false, 0, 5, 0, 3);
    r->d12 = (u32)user;
    return 0;
}

void move_player_to_recall()
{
    const ObjID me = (ObjID)player->player_obj;
    if (!arrival_set || !Active(me))
        return;
    move_object_to(me, &arrival_loc, true);
    if (vd::cInterpolation)
        vd::cInterpolation->SnapViewpoint();
}

ObjRecord* active_object_record(ObjID id)
{
    return id > 0 && id < NUM_OBJECTS && objs[id].active ? &objs[id] : nullptr;
}

void install_object_use_calls()
{
    anim_end_callbacks[4] = &screen_flicker_restart;
    anim_end_callbacks[5] = &screen_flicker_step;
}
