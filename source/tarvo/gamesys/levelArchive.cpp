// Level archives: writing the current level into "currsave.dat" and
// reading a level back from it.
#include "source/tarvo/gamesys/levelArchive.h"

#include <cstring>
#include <vector>

#include "source/host/vdGameHooks.h"
#include "source/tarvo/objects/vdSaveLevel.h"
#include "source/tarvo/objects/vdSaveRecords.h"
#include "source/host/vdText.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/twmsg.h"
#include "source/tarvo/critters/pathFind.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/saveSlots.h"
#include "source/tarvo/gamesys/startup.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/levelTextures.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/cvar.h"
#include "source/tarvo/objects/objectUse.h"

// Sixteen records of four bytes, carried unchanged between memory and the archive as resource 51.
u8 schedule_side_records[16][4];

i32* player_saved_body()
{
    // The player record keeps the body state in these twelve words.
    static_assert(sizeof(player_state.respawn_records) == 12 * sizeof(i32),
                  "six coordinates, six velocities");
    // This is a view of the record's own storage, not a copy: writing through it replaces the
    // respawn records.
    return reinterpret_cast<i32*>(player->respawn_records);
}

// Hands out the cyberspace return location itself, so a location stored here overwrites the one
// kept for the return.
ObjLoc* player_saved_loc()
{
    return &player->cyber_return_loc;
}

namespace
{
// Packs count records one after the other in the file's layout. The stride is apart from the
// layout, so one field can be drawn out of an array of structures: an i16 layout with the stride
// of SurveillanceLink picks only the cameras or only the monitors.
std::vector<u8> Pack(const vdRecordLayout& layout, const void* records, i32 count, size_t stride)
{
    std::vector<u8> out((size_t)vd_layout_packed_size(layout) * (size_t)count);
    u8* cursor = out.data();
    for (i32 i = 0; i < count; i++)
        vd_pack_record(layout, &cursor, (const u8*)records + stride * (size_t)i);
    return out;
}

void WriteTable(i32 base, i32 offset, const vdRecordLayout& layout, const void* records, i32 count,
                size_t stride, i32 slot, i32 flags)
{
    // The packed bytes need to live only until the call returns, because write_level_resource
    // drops its pointer to them before that.
    const std::vector<u8> bytes = Pack(layout, records, count, stride);
    write_level_resource(base, offset, bytes.data(), (i32)bytes.size(), slot, flags);
}

// Class tables whose records are written compressed.
bool ClassCompressed(i32 cls)
{
    // These are classes 2, 7 to 10, and 12 upwards; 0, 1, 3 to 6 and 11 go out plain. The choice
    // matters only to the writer, as the reader never asks for it.
    return cls == 2 || (cls >= 7 && cls <= 10) || cls >= 12;
}

bool PlayerPresent()
{
    const ObjID id = (ObjID)player->player_obj;
    // The id is checked against the table before objs is indexed, and 0 stands for no object.
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}

// Removes the player's object, keeping where it stood.
bool TakePlayerOut(ObjLoc* kept)
{
    if (!PlayerPresent())
        return false;
    *kept = objs[player->player_obj].loc;
    // The location has to be copied before this call, while the record is still the player's.
    // Clearing player_obj then makes PlayerPresent false until the object is created again.
    remove_object((ObjID)player->player_obj);
    player->player_obj = 0;
    return true;
}

void PutPlayerBack(const ObjLoc& loc)
{
    create_player_object(&loc);
}

// Looks up data already in memory and lends the pointer; the caller must not free it. An id out of
// range or without data gives null and a size of 0.
const u8* Resource(i32 id, i32* size)
{
    if (id < 0 || id >= RES_MAX_IDS || !res_desc_table[id].data)
    {
        *size = 0;
        return nullptr;
    }
    *size = res_desc_table[id].size_in_memory;
    return (const u8*)res_desc_table[id].data;
}

// A resource the archive must hold: a missing one ends the program, as a
// reader's length error does.
const u8* Required(i32 id, i32* size)
{
    const u8* data = Resource(id, size);
    if (!data)
        ResGetPtr((ResId)id);
    return data;
}

// The destination must have room for the whole table. The offset within the level's block also
// tells unpack_level_resource which kind of record it is dealing with.
void ReadTable(i32 base, i32 offset, void* dest)
{
    i32 size;
    const u8* data = Required(base + offset, &size);
    unpack_level_resource(offset, dest, data, size);
}

// The physics world starts empty with every level: the bodies of the
// level's objects are made again as they are placed.
void ResetPhysics()
{
    physics_init();
}

void ReadSchedule(i32 base)
{
    Schedule& s = level_map.schedule;
    // The count comes from the map header, so resource 2 must have been read before. An empty
    // schedule leaves resource 4 untouched.
    if (s.count > 0)
    {
        i32 size;
        const u8* data = Required(base + 4, &size);
        const i32 room = s.capacity * (i32)sizeof(ScheduleEvent);
        // Cleared first, so no event of the level played before stays behind the ones read now.
        std::memset(s.storage, 0, (size_t)room);
        if (size > room)
        {
            tw_warning("Truncating schedule with %d entries at %d entries\n", (int)s.count,
                       (int)(s.capacity - 1));
            unpack_level_resource(4, s.storage, data, room);
            // One slot stays spare, matching the writer, which stores one event more than the
            // count: a capacity of 64 keeps 63 entries.
            s.count = s.capacity - 1;
        }
        else
            unpack_level_resource(4, s.storage, data, size);
    }
    // A function's address means nothing in a file, so the comparison is set again after each
    // read.
    s.compare = &schedule_compare;
    s.flag = 1;
}

// Re-places the objects the archive brought back. Bodies belong to the
// running game, so the archive's handles are dropped and every object is
// placed anew with a body of its type's kind; the rest check then keeps
// only the bodies the types keep (a critter without one never thinks or
// moves) and lets the others go at once.
void ReplaceObjects()
{
    for (i32 id = 1; id < NUM_OBJECTS; id++)
    {
        ObjRecord& o = objs[id];
        if (!o.active)
            continue;
        if (o.obj_class == 10)
            refresh_object_flags((ObjID)id);
        // An archive without animation entries gets them back from the
        // types' art words.
        const i32 type = obj_type_index(o);
        const u16 art = obj_type_props(type).art;
        if (object_anim_count == 0 && (art & PROP_ART_ANIMATE))
        {
            if (o.obj_class == 7 || o.obj_class == 8)
            {
                restart_object_animation((ObjID)id);
            }
            else
                add_object_animation((ObjID)id, (art & PROP_ART_LOOP) != 0, false, false, 0, 0, 0, 0);
        }
        // The old handle has to go before the object is placed; in the emptied physics world it
        // could name another object's body.
        o.ph = -1;
        // Objects without a place in the level are left out: they get neither a position nor a
        // body.
        if (o.loc.x != OBJ_NO_LOCATION)
        {
            const ObjLoc loc = o.loc;
            // With the body table full it still takes its place.
            if (move_object_to((ObjID)id, &loc, true) != 0)
                move_object_to((ObjID)id, &loc, false);
            // Let go at once, so a level of many loose things never fills
            // the table with bodies nobody keeps.
            if (obj_has_body(o))
                queue_body_removal(o.ph);
            flush_removed_physics_bodies();
        }
    }
}
} // namespace

bool level_archive_base_valid(i32 base)
{
    // Offset 51 is the last one a level uses, so the whole block must fit below the end of the
    // resource table, not only its base.
    return base >= LEVEL_ARCHIVE_FIRST_BASE && base + 51 < RES_MAX_IDS;
}

// Borrows the descriptor of the id for the length of one write: it is filled in by hand, written,
// then emptied. An id outside the table is reported and skipped, and the archive's other resources
// are still written.
void write_level_resource(i32 base, i32 offset, const void* data, i32 size, i32 slot, i32 flags)
{
    const i32 id = base + offset;
    if (id < RES_FIRST_ID || id >= RES_MAX_IDS)
    {
        tw_warning("write_level_resource: id %d is outside the resource table, not written\n", id);
        return;
    }
    ResDesc& d = res_desc_table[id];
    d = ResDesc();
    d.data = const_cast<void*>(data);
    d.raw_size = size;
    d.size_in_memory = size;
    d.flags = flags;
    d.type = SAVE_RESOURCE_TYPE;
    d.file_slot = slot;
    d.file_offset = 1;
    if (id > res_highest_id)
        res_highest_id = (u16)id;
    // A failed write marks the file: its close reports it and keeps the
    // file's previous contents.
    ResWriteResource((ResId)id);
    // The data belongs to the caller and may be freed right after, so the descriptor must not keep
    // pointing at it. Slot -1 marks the id as belonging to no open file.
    d = ResDesc();
    d.file_slot = -1;
}

namespace
{
// The nested busy cursor for the length of a level archive's write or read
// (the interface shows it; without the interface nothing is shown).
struct BusyCursor
{
    BusyCursor() { vd::ShowBusyCursor(true); }
    ~BusyCursor() { vd::ShowBusyCursor(false); }
    // A copy would hide the cursor a second time on its way out, so copying is ruled out to keep
    // show and hide in pairs.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
} // namespace

// Stores the current level as numbered resources from base upwards. The player's object is taken
// out for that time, so the tables hold the level without it. Returns 0, or
// LEVEL_ARCHIVE_CANNOT_OPEN for a bad base, a file that does not open or a close that fails.
i32 write_level_archive(i32 base)
{
    if (!level_archive_base_valid(base))
    {
        tw_warning("write_level_archive: no level archive at id %d (level %d), nothing written\n", base,
                   (base - LEVEL_ARCHIVE_FIRST_BASE) / 100);
        return LEVEL_ARCHIVE_CANNOT_OPEN;
    }
    const BusyCursor busy;
    // Routes still waiting are computed now, so the archive keeps them done.
    compute_pending_paths(false);
    PhysState body = {};
    const bool hadBody = PlayerPresent() && obj_has_body(objs[player->player_obj]);
    // The body's state must be read before the player is taken out, since the handle is of no use
    // once the object is gone.
    if (hadBody)
        phys_get_state_k2(objs[player->player_obj].ph, &body);
    ObjLoc kept = {};
    const bool tookPlayer = TakePlayerOut(&kept);
    // Whatever happens below, the player stands where it stood afterwards.
    struct Restore
    {
        bool player;
        bool body;
        ObjLoc loc;
        PhysState state;
        // Runs on each return after this point, also when the file does not open. The new object
        // has a new body, so its handle is looked up again before the saved state is put into it.
        ~Restore()
        {
            if (!player)
                return;
            PutPlayerBack(loc);
            if (body && PlayerPresent() && obj_has_body(objs[player_state.player_obj]))
                phys_set_state(objs[player_state.player_obj].ph, &state);
        }
    } restore = {tookPlayer, hadBody, kept, body};

    const int slot = ResOpenResFile(save_working_file_name, RES_OPEN_UPDATE_OR_CREATE, false, true);
    if (slot < 0)
        return LEVEL_ARCHIVE_CANNOT_OPEN;

    Schedule& s = level_map.schedule;
    const i32 keptCapacity = s.capacity, keptCount = s.count;
    // The cut has to come before resource 2, because the header carries capacity and count. With
    // 100 events the file gets capacity 64 and count 64; the running schedule gets its own values
    // back once the events are written.
    if (dos_compatible_savegames.GetBool() && s.capacity > 64)
    {
        s.capacity = 64;
        if (s.count > s.capacity)
            s.count = s.capacity;
    }
    WriteTable(base, 2, vd_layout_map_info, &level_map, 1, sizeof level_map, slot, 0);
    WriteTable(base, 3, vd_layout_map_tile, level_tiles, MAP_TILES, sizeof(MapTile), slot, 0);
    // One event beyond the count goes out too, as far as the capacity allows: 10 events write 11,
    // while 64 of 64 write 64. Without storage the table is empty.
    i32 events = s.count + 1 < s.capacity ? s.count + 1 : s.capacity;
    if (!s.storage)
        events = 0;
    WriteTable(base, 4, vd_layout_schedule_event, s.storage, events, sizeof(ScheduleEvent), slot,
               RES_FLAG_LZW);
    s.capacity = keptCapacity;
    s.count = keptCount;

    WriteTable(base, 5, vd_layout_i16, level_texture_list, LEVEL_TEXTURES, sizeof(i16), slot, 0);
    clear_free_class_records();
    WriteTable(base, 6, vd_layout_object, objs, NUM_OBJECTS, sizeof(ObjRecord), slot, RES_FLAG_LZW);
    WriteTable(base, 7, vd_layout_object_ref, obj_refs, NUM_REF_OBJECTS, sizeof(ObjRef), slot, RES_FLAG_LZW);
    for (i32 c = 0; c < NUM_CLASSES; c++)
    {
        // Class tables start at offset 8 and their defaults at 23, so there is room for 15 classes
        // before the two ranges would overlap.
        const ObjClassTable& t = obj_class_tables[c];
        WriteTable(base, 8 + c, *vd_layout_class[c], t.records, t.count, t.record_size, slot,
                   ClassCompressed(c) ? RES_FLAG_LZW : 0);
    }
    for (i32 c = 0; c < NUM_CLASSES; c++)
        WriteTable(base, 23 + c, *vd_layout_class[c], obj_class_defaults[c], 1,
                   obj_class_tables[c].record_size, slot, 0);
    WriteTable(base, 40, vd_layout_rec7, level_texture_anims, 4, sizeof(TextureAnimRecord), slot, 0);
    // The surveillance links as two lists: the cameras, then their monitors.
    WriteTable(base, 41, vd_layout_i16, &surveillance_links[0].camera, SURVEILLANCE_LINKS,
               sizeof(SurveillanceLink), slot, 0);
    WriteTable(base, 42, vd_layout_i16, &surveillance_links[0].monitor, SURVEILLANCE_LINKS,
               sizeof(SurveillanceLink), slot, 0);
    {
        std::vector<u8> bytes((size_t)vd_layout_packed_size(vd_layout_level_state));
        u8* cursor = bytes.data();
        pack_level_state(&cursor, &level_state);
        write_level_resource(base, 43, bytes.data(), (i32)bytes.size(), slot, 0);
    }
    {
        // The notes go out as code-page strings, one after the other.
        std::vector<u8> text(AMAP_STRING_SIZE, 0);
        i32 used = 0;
        // Two positions move at their own pace: at through the UTF-8 notes, used through the
        // converted text. A letter of two bytes in UTF-8 may need one in the code page, so a
        // five-byte note can move at by 6 and used by 5, terminators included.
        for (i32 at = 0; at < level_notes_used && at < AMAP_STRING_SIZE && used < AMAP_STRING_SIZE;)
        {
            const char* note = level_notes + at;
            const i32 length = (i32)strnlen(note, (size_t)(AMAP_STRING_SIZE - at));
            vd_utf8_to_cp((char*)text.data() + used, note, AMAP_STRING_SIZE - used);
            used += (i32)std::strlen((const char*)text.data() + used) + 1;
            at += length + 1;
        }
        if (used > AMAP_STRING_SIZE)
            used = AMAP_STRING_SIZE;
        // The buffer is written at its full fixed size, zeros included; resource 45 tells how much
        // of it holds text.
        write_level_resource(base, 44, text.data(), AMAP_STRING_SIZE, slot, 0);
        const u32 count = (u32)used;
        WriteTable(base, 45, vd_layout_u32, &count, 1, sizeof count, slot, 0);
    }
    WriteTable(base, 47, vd_layout_rec28, path_requests, NUM_PATH_SLOTS, sizeof(PathRequest), slot, 0);
    WriteTable(base, 48, vd_layout_i16, &path_busy_mask, 1, sizeof(i16), slot, 0);
    WriteTable(base, 49, vd_layout_effect, object_anims, MAX_ANIMATIONS, sizeof(AnimListEntry), slot, 0);
    WriteTable(base, 50, vd_layout_i16, &object_anim_count, 1, sizeof(i16), slot, 0);
    WriteTable(base, 51, vd_layout_rec4, schedule_side_records, 16, 4, slot, 0);

    ResPackFile(slot);
    const i32 marker = VD_ARCHIVE_MARKER;
    // The marker has an id of its own outside the level's block, hence offset 0, and each level
    // written puts it in again.
    write_level_resource(VD_ARCHIVE_MARKER_ID, 0, &marker, 4, slot, 0);
    if (ResCloseResFile(slot, true) != 0)
        return LEVEL_ARCHIVE_CANNOT_OPEN;
    return 0;
}

void read_level_strings(i32, const u8* text, i32 textSize, const u8* used, i32 usedSize)
{
    if (usedSize != 4)
        vd_save_length_error(4, usedSize);
    // The length is stored low byte first: the bytes 10 01 00 00 in hexadecimal give 272. It is
    // then held to the size of the text, so a larger number cannot lead the loop past the
    // resource.
    u32 stored = (u32)(used[0] | used[1] << 8 | used[2] << 16 | (u32)used[3] << 24);
    if (stored > (u32)textSize)
        stored = (u32)textSize;
    std::memset(level_notes, 0, sizeof level_notes);
    i32 out = 0;
    // Stops while one byte is still free, so the last string keeps room for its terminator.
    for (u32 at = 0; at < stored && out < AMAP_STRING_SIZE - 1;)
    {
        // Each string is cut to what it and its terminator need, within the
        // space left.
        char cp[AMAP_STRING_SIZE + 1];
        const u32 length = (u32)strnlen((const char*)text + at, stored - at);
        std::memcpy(cp, text + at, length);
        cp[length] = 0;
        vd_cp_to_utf8(level_notes + out, cp, AMAP_STRING_SIZE - out);
        out += (i32)std::strlen(level_notes + out) + 1;
        at += length + 1;
    }
    // The length counts the converted UTF-8 text, not the bytes in the file, which can be fewer.
    level_notes_used = out;
}

// Replaces the current level by the archived one. Until the file is open the old level stays
// whole, so a failure only has to put the player and the level parts back. After that the tables
// are overwritten in place, and there is no way back to the old level.
i32 read_level_archive(i32 base, i32)
{
    const BusyCursor busy;
    release_level_parts(level_parts_mask);
    ObjLoc kept = {};
    const bool tookPlayer = TakePlayerOut(&kept);

    const int slot = ResOpenResFile(save_working_file_name, RES_OPEN_READ, true, true);
    if (slot < 0)
    {
        if (tookPlayer)
            PutPlayerBack(kept);
        load_level_parts(level_parts_mask);
        return LEVEL_ARCHIVE_CANNOT_OPEN;
    }
    i32 size;
    // An archive without a marker is accepted as it is; only a marker that is present and does not
    // pass the check is reported.
    if (const u8* marker = Resource(VD_ARCHIVE_MARKER_ID, &size))
    {
        zulStr why;
        if (!vd_check_archive_marker(marker, size, &why))
            report_critical_error(0x4005);
    }

    // Both the physics world and the object store are emptied before the tables are read over
    // them, so nothing of the old level is left linked to the new records.
    ResetPhysics();
    reset_object_store();

    // The header's pointers are this program's, not the file's.
    if (!level_map.schedule.storage)
        schedule_init(&level_map.schedule, LEVEL_SCHEDULE_CAPACITY);
    // Reading resource 2 overwrites the whole header, so the tile pointer and the schedule are set
    // aside first and put back after. The capacity is set to that of the running storage, because
    // the file may hold a smaller one, such as 64.
    MapTile* tiles = level_map.tiles;
    Schedule schedule = level_map.schedule;
    ReadTable(base, 2, &level_map);
    level_map.tiles = tiles ? tiles : level_tiles;
    level_map.schedule.storage = schedule.storage;
    level_map.schedule.compare = schedule.compare;
    level_map.schedule.capacity = LEVEL_SCHEDULE_CAPACITY;
    ReadTable(base, 3, level_tiles);
    note_level_tile_edit();
    // Has to follow the header, which brings the event count, and the line that corrects the
    // capacity.
    ReadSchedule(base);
    ReadTable(base, 5, level_texture_list);
    ReadTable(base, 6, objs);
    ReadTable(base, 7, obj_refs);
    for (i32 c = 0; c < NUM_CLASSES; c++)
        ReadTable(base, 8 + c, obj_class_tables[c].records);
    for (i32 c = 0; c < NUM_CLASSES; c++)
        ReadTable(base, 23 + c, obj_class_defaults[c]);
    ReadTable(base, 40, level_texture_anims);
    {
        i16 cameras[SURVEILLANCE_LINKS], monitors[SURVEILLANCE_LINKS];
        ReadTable(base, 41, cameras);
        ReadTable(base, 42, monitors);
        // The file keeps two parallel lists; entry i of each together makes link i again.
        for (i32 i = 0; i < SURVEILLANCE_LINKS; i++)
            surveillance_links[i] = SurveillanceLink{cameras[i], monitors[i]};
    }
    ReadTable(base, 43, &level_state);
    {
        i32 textSize, usedSize;
        const u8* text = Required(base + 44, &textSize);
        const u8* used = Required(base + 45, &usedSize);
        read_level_strings(base, text, textSize, used, usedSize);
    }
    ReadTable(base, 47, path_requests);
    ReadTable(base, 48, &path_busy_mask);
    ReadTable(base, 49, object_anims);
    ReadTable(base, 50, &object_anim_count);
    ReadTable(base, 51, schedule_side_records);

    // Needs the objects, the class tables and the animation list in place, so it comes after the
    // last table is read.
    ReplaceObjects();
    if (tookPlayer)
        PutPlayerBack(kept);
    ResCloseResFile(slot, true);
    // Pairs with the release at the top; the parts are loaded again only once the new level's data
    // is complete.
    load_level_parts(level_parts_mask);
    check_level_art_resources();
    tarvo::Interface().LoadMotionCursors(level_map.cyberspace != 0);
    return 0;
}

bool level_archive_present(i32 level)
{
    const int slot = ResOpenResFile(save_working_file_name, RES_OPEN_READ, false, true);
    if (slot < 0)
        return false;
    // Offset 2, the map header, is the first resource written for a level, so its presence stands
    // for the whole archive.
    const bool present = ResExists((ResId)(level_archive_base(level) + 2));
    ResCloseResFile(slot, true);
    return present;
}

i32 load_level(i32 level, i32 flag)
{
    const i32 result = read_level_archive(level_archive_base(level), flag);
    if (result != 0)
        return result;
    // Set only after a successful read, so a failed load leaves the player's level number as it
    // was.
    player->level = (u8)level;
    // Only levels 0 to 13 have a security entry; for others the load is already complete here.
    if (level >= 0 && level <= 13)
    {
        i16& security = player->quest_vars[QV_LEVEL_SECURITY + level];
        security = 0;
        // The value is not taken from the archive but added up anew from the objects still active.
        for (i32 id = 1; id < NUM_OBJECTS; id++)
            if (objs[id].active)
                security = (i16)(security + security_value_for_object((ObjID)id, false));
        // Here -1 means not recorded yet, so only the first load sets the starting value. If that
        // load gives 120 and a later one 90, the current value is 90 and the initial one stays
        // 120.
        if (player->level_initial_security[level] == -1)
            player->level_initial_security[level] = security;
    }
    return 0;
}
