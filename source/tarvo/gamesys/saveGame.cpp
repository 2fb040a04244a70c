// Saving and loading games, and starting a new one.
#include "source/tarvo/gamesys/saveGame.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "source/tarvo/core/gameState.h"
#include "source/tarvo/core/menuHooks.h"
#include "source/tarvo/core/vdInterpolation.h"
#include "source/host/vdResourceItems.h"
#include "source/tarvo/objects/vdSaveLevel.h"
#include "source/tarvo/objects/vdSaveRecords.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "source/libraries/tw/twmsg.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/levelArchive.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/saveSlots.h"
#include "source/tarvo/objects/objectArt.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objectSystem.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/sound/audiolog.h"
#include "source/tarvo/sound/mlimbs.h"
#include "source/libraries/snd/digivoice.h"
#include "source/tarvo/gamesys/startup.h"
#include "source/tarvo/gamesys/traps.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/cvar.h"

i32 difficulty_total = 0;
char save_load_problem[160] = "";

namespace
{
const i32 kCommentId = 4000;
const i32 kGlobalEventsId = VD_SAVE_SCHEDULE_ID + 1;
const i16 kPitchLimit = 14563;
bool s_first_load_done = false;

void PutI32(u8* p, i32 v)
{
    for (int k = 0; k < 4; k++)
        p[k] = (u8)((u32)v >> (8 * k));
}

i32 GetI32(const u8* p)
{
    return (i32)(p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24);
}

bool DeveloperOn()
{
    zulCvar* c = Cvar_Find("developer");
    return c && c->GetInt() != 0;
}

bool PlayerPresent()
{
    const ObjID id = (ObjID)player->player_obj;
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}

void StopMusic()
{
    if (music_sequencer_running())
        music_reset_channels();
}

void FirstLoadSetUp()
{
    if (s_first_load_done)
        return;
    s_first_load_done = true;
    reset_object_store();
    init_object_system();
    reset_player_record(player);
    tarvo::Mfds().InitState();
}

void WriteGlobalSchedule(int slot)
{
    u8 header[21] = {};
    PutI32(header, global_schedule.capacity);
    PutI32(header + 4, global_schedule.count);
    PutI32(header + 8, global_schedule.element_size);
    header[12] = global_schedule.flag;
    write_level_resource(VD_SAVE_SCHEDULE_ID, 0, header, (i32)sizeof header, slot, 0);
    u8 events[GLOBAL_SCHEDULE_CAPACITY * 8] = {};
    const i32 stored = global_schedule.capacity < GLOBAL_SCHEDULE_CAPACITY ? global_schedule.capacity
                                                                           : GLOBAL_SCHEDULE_CAPACITY;
    for (i32 k = 0; global_schedule.storage && k < stored; k++)
    {
        const ScheduleEvent& e = global_schedule.storage[k];
        u8* p = events + 8 * k;
        p[0] = (u8)e.time;
        p[1] = (u8)(e.time >> 8);
        p[2] = (u8)e.type;
        p[3] = (u8)(e.type >> 8);
        std::memcpy(p + 4, e.data, 4);
    }
    write_level_resource(kGlobalEventsId, 0, events, (i32)sizeof events, slot, 0);
}

const u8* Loaded(i32 id, i32* size)
{
    // A save without these is not a save: the resource library names the id.
    const u8* data = (const u8*)ResGetPtr((ResId)id);
    *size = res_desc_table[id].size_in_memory;
    return data;
}

void ReadGlobalSchedule()
{
    i32 size;
    const u8* header = Loaded(VD_SAVE_SCHEDULE_ID, &size);
    if (size == 24)
        size = 21;
    if (size != 21)
        vd_save_length_error(21, size);
    if (!global_schedule.storage)
        schedule_init(&global_schedule, GLOBAL_SCHEDULE_CAPACITY);
    global_schedule.capacity = GetI32(header);
    global_schedule.count = GetI32(header + 4);
    global_schedule.element_size = GetI32(header + 8);
    global_schedule.flag = header[12] != 0;
    global_schedule.compare = &schedule_compare;
    const u8* events = Loaded(kGlobalEventsId, &size);
    const i32 count = size / 8 < GLOBAL_SCHEDULE_CAPACITY ? size / 8 : GLOBAL_SCHEDULE_CAPACITY;
    for (i32 k = 0; k < count; k++)
    {
        ScheduleEvent& e = global_schedule.storage[k];
        const u8* p = events + 8 * k;
        e.time = (u16)(p[0] | p[1] << 8);
        e.type = (u16)(p[2] | p[3] << 8);
        std::memcpy(e.data, p + 4, 4);
    }
}

void SetCameraPitch()
{
    set_view_pitch_copy(player->view_pitch);
}

// The object art bases come from the mission's object art; without it (no
// mission loaded) the objects keep the bases they have.
void SetObjectArtBases()
{
    if (res_desc_table[OBJ_ART_RESOURCE].data)
        load_object_art();
    else
        tw_warning("The object art (resource %d) is not loaded: object art bases unchanged\n",
                   OBJ_ART_RESOURCE);
}

void CommonTail()
{
    // A death (or any sequence over the view) of the game left behind does
    // not go on in this one: the player walks and the view is clear.
    reset_view_sequence();
    // Before the wares come on: one that shows on the panel (the view
    // ware's page) takes it again.
    tarvo::Interface().InventoryReset();
    loop_requested = LOOP_NORMAL;
    game_request_flags |= LOOP_CHANGE_PENDING;
    timed_effects_up(1);
    if (!DeveloperOn())
    {
        time_running = 1;
        player_invulnerable = 0;
    }
    if (music_on)
        start_level_music();
    tarvo::Interface().MessageLineClear();
    if (vd::cInterpolation)
        vd::cInterpolation->SnapViewpoint();
}

void RefuseLoad(const zulStr& problem)
{
    std::snprintf(save_load_problem, sizeof save_load_problem, "%s", problem.CStr());
    char text[128];
    get_string_by_ref(RES_REF(2161, 110), text, sizeof text);
    tarvo::Interface().ShowMessageLine(text);
}

i32 StartNewGame()
{
    difficulty_total =
        player->difficulty[0] + player->difficulty[1] + player->difficulty[2] + player->difficulty[3];
    // The mission archive is checked before the running game is taken down,
    // so a refused start leaves that game as it was.
    const char* mission = vd::ResourceItemBaseFile("mission");
    if (!mission || !mission[0] || !datapath_file_exists(datapath_find("res"), mission))
    {
        tw_printf("Unable to load mission file.\n");
        game_request_flags &= ~LOOP_CHANGE_PENDING;
        return SAVE_GAME_CANNOT_OPEN;
    }
    zulStr problem;
    if (!check_save_file_in(mission, false, &problem))
    {
        tw_warning("Unable to load mission file.\n");
        tw_warning("%s\n", problem.CStr());
        std::snprintf(save_load_problem, sizeof save_load_problem, "%s", problem.CStr());
        game_request_flags &= ~LOOP_CHANGE_PENDING;
        return SAVE_GAME_CANNOT_OPEN;
    }
    StopMusic();
    FirstLoadSetUp();
    // Mouse look is the player's wish within a game: a new one starts
    // without it, whatever the last game left on.
    freelook_toggle = false;
    player->level = 255;
    // A new game started from a running one must not keep its effects.
    timed_effects_down(1);

    if (ResCopyToSavegame(mission, save_working_file_name, false) != 0)
        report_critical_error(0x4007);

    char name[PLAYER_NAME_SIZE];
    u8 difficulty[4];
    std::memcpy(name, player->name, sizeof name);
    std::memcpy(difficulty, player->difficulty, sizeof difficulty);

    const int slot = ResOpenResFile(save_working_file_name, RES_OPEN_READ, true, true);
    if (slot < 0)
        report_critical_error(0x4007);
    static PlayerRecord copy;
    {
        i32 size;
        const u8* data = Loaded(VD_SAVE_PLAYER_ID, &size);
        std::vector<u8> record(data, data + size);
        if (size == SAVE_PLAYER_RECORD_OLDEST)
        {
            record.resize(VD_PLAYER_RECORD_SIZE_DOS, 0);
            size = VD_PLAYER_RECORD_SIZE_DOS;
        }
        const u8* cursor = record.data();
        std::memset(&copy, 0, sizeof copy);
        unpack_player_state(&copy, &cursor, size);
    }
    ResCloseResFile(slot, true);

    reset_player_record(player);
    const i32 copyBody = reinterpret_cast<const i32*>(copy.respawn_records)[0];
    if (copyBody != 0)
    {
        std::memcpy(copy.name, player->name, sizeof name);
        std::memcpy(copy.difficulty, player->difficulty, sizeof difficulty);
        *player = copy;
        player->view_pitch = (i32)(i8)(copy.view_pitch & 0xFF) * kPitchLimit / 100;
        SetCameraPitch();
        init_player_record(player);
    }
    else
        player->level = copy.level;

    player->player_obj = 0;
    const i32 result = load_level(player->level, 0);
    SetObjectArtBases();
    // A new game starts with no map view open, whatever the mission kept.
    for (amap_view& v : level_state.views)
        v.active = 0;
    if (player_saved_body()[0] == 0)
    {
        place_new_player();
        player_saved_body()[0] = 0;
    }
    else
    {
        // A mission that carries a body state starts where it was kept.
        const ObjLoc at = copy.cyber_return_loc;
        create_player_object(&at);
    }

    std::memcpy(player->name, name, sizeof name);
    std::memcpy(player->difficulty, difficulty, sizeof difficulty);
    // A record made here rather than taken from the mission holds no MFD
    // slots: the game starts with the slots the start-up fills.
    if (copyBody == 0)
        fill_start_mfd_slots(player);
    // The button maps, the current buttons (MFD 0 on button 0, MFD 1 on
    // button 1) and the animation periods.
    tarvo::Mfds().InitState();

    CommonTail();
    player->quest_vars[15] = player->difficulty[0];
    player->quest_vars[13] = player->difficulty[1];
    player->quest_vars[30] = player->difficulty[2];
    player->quest_vars[14] = player->difficulty[3];
    if (player->difficulty[1] == 3)
        player->hud_flags |= 0x1000000u;
    std::memcpy(player->version_stamp, "vF1.6C", sizeof player->version_stamp);
    player->quest_vars[QV_CHEATS_USED] = 0;
    tw_printf("New game: level %d, player object %d at tile (%d, %d)\n", (int)player->level,
              (int)player->player_obj, PlayerPresent() ? objs[player->player_obj].loc.x >> 8 : -1,
              PlayerPresent() ? objs[player->player_obj].loc.y >> 8 : -1);
    return result;
}

i32 LoadSlot(i32 slot)
{
    zulStr problem;
    if (!save_slot_loadable(slot, menu_saved_slots) || !make_save_file_name(slot))
    {
        // The running game goes on; the level's entry triggers must not run.
        problem.Format("slot %d holds no save that can be loaded", (int)slot);
        tw_warning("Refusing to load %s\n", problem.CStr());
        RefuseLoad(problem);
        return SAVE_SLOT_UNREADABLE;
    }
    // The slot is checked and copied over the working archive before any of
    // the running game is taken down: a refused slot leaves it as it was.
    const int copied = copy_save_slot_to_working(slot, &problem);
    if (copied != 0)
    {
        RefuseLoad(problem);
        return copied;
    }
    StopMusic();
    FirstLoadSetUp();
    player->level = 255;
    // The running game's drugs and wares come off before its record is
    // replaced; the common tail puts the loaded record's on again.
    timed_effects_down(1);

    zulCvar* audiolog = Cvar_Find("audiolog_setting");
    if (audiolog && audiolog->GetInt() != 0)
        audiolog_stop();
    if (classic_audio_open)
        snd_stop_all();

    const int file = ResOpenResFile(save_working_file_name, RES_OPEN_READ, true, true);
    if (file < 0)
    {
        problem.Format("%s: cannot be opened", save_working_file_name);
        RefuseLoad(problem);
        return SAVE_GAME_CANNOT_OPEN;
    }
    const u16 keep = player->player_obj;
    {
        i32 size;
        const u8* cursor = Loaded(VD_SAVE_PLAYER_ID, &size);
        unpack_player_state(player, &cursor, size);
    }
    player->player_obj = keep;
    tarvo::Mfds().InitState();
    if (player->view_pitch > kPitchLimit)
        player->view_pitch = kPitchLimit;
    if (player->view_pitch < -kPitchLimit)
        player->view_pitch = -kPitchLimit;
    SetCameraPitch();
    if (PlayerPresent())
        move_object_to((ObjID)player->player_obj, player_saved_loc(), true);
    ReadGlobalSchedule();
    ResCloseResFile(file, true);

    const i32 result = load_level(player->level, 0);
    if (!PlayerPresent())
        create_player_object(player_saved_loc());
    SetObjectArtBases();
    CommonTail();
    tw_printf("Loaded %s: level %d\n", save_file_name, (int)player->level);
    return result;
}
} // namespace

namespace
{
// A save that could not be written: logged with its reason, kept for the
// message the player is shown. Every file keeps its previous contents.
i32 SaveFailed(const char* why)
{
    std::snprintf(save_load_problem, sizeof save_load_problem, "%s", why);
    tw_warning("Saving the game in %s failed: %s\n", save_file_name, why);
    return SAVE_GAME_CANNOT_OPEN;
}

bool LookupInWorking(void* user, i32 id, const u8** data, i32* size)
{
    const ResDesc& d = res_desc_table[id];
    if (id < RES_FIRST_ID || d.file_slot != *static_cast<const int*>(user) || !d.data)
        return false;
    *data = (const u8*)d.data;
    *size = d.size_in_memory;
    return true;
}

// The check value over everything the working archive now holds, written
// last so that a slot copied from it carries it.
bool WriteSaveCheck()
{
    int slot = ResOpenResFile(save_working_file_name, RES_OPEN_UPDATE, false, true);
    if (slot < 0)
        return false;
    for (i32 id = RES_FIRST_ID; id <= res_id_limit; id++)
    {
        const ResDesc& d = res_desc_table[id];
        if (id != VD_SAVE_CHECK_ID && d.file_slot == slot && !d.data)
            ResLoadResource((ResId)id, nullptr);
    }
    u8 check[VD_SAVE_CHECK_SIZE];
    vd_make_save_check(&LookupInWorking, &slot, check);
    write_level_resource(VD_SAVE_CHECK_ID, 0, check, (i32)sizeof check, slot, 0);
    return ResCloseResFile(slot, true) == 0;
}

i32 SaveWithEffectsDown(const char* comment)
{
    // A game without a level in place (none started yet) has nothing to save.
    if (!level_archive_base_valid(level_archive_base(player->level)))
    {
        char why[64];
        std::snprintf(why, sizeof why, "no level to save (level %d)", (int)player->level);
        return SaveFailed(why);
    }
    const int slot = ResOpenResFile(save_working_file_name, RES_OPEN_UPDATE, false, true);
    if (slot < 0)
        return SaveFailed(res_last_error());
    char text[32];
    const i32 length = encode_save_comment(comment ? comment : "", text);
    write_level_resource(kCommentId, 0, text, length, slot, RES_FLAG_LZW);

    player->save_field_1 = VD_SAVE_MARKER_CHECKED;
    if (PlayerPresent())
    {
        const ObjRecord& me = objs[player->player_obj];
        *player_saved_loc() = me.loc;
        if (obj_has_body(me))
        {
            PhysState state;
            phys_get_state_k2(me.ph, &state);
            i32* body = player_saved_body();
            for (int k = 0; k < 6; k++)
            {
                body[k] = state.pos[k];
                body[6 + k] = state.vel[k];
            }
        }
    }
    static const i16 kQuestValues[][2] = {{41, 100}, {42, 19005}, {43, 100}, {47, 21845},
                                          {49, 100}, {50, 0},     {53, 2},   {58, 1}};
    for (const auto& q : kQuestValues)
        player->quest_vars[q[0]] = q[1];
    std::vector<u8> record(VD_PLAYER_RECORD_SIZE);
    u8* cursor = record.data();
    const i32 size = pack_player_state(&cursor, player);
    write_level_resource(VD_SAVE_PLAYER_ID, 0, record.data(), size, slot, 0);
    WriteGlobalSchedule(slot);
    // A write that fails (a full disk) leaves the file as it was: the game
    // goes on and the player is told.
    if (ResCloseResFile(slot, true) != 0)
        return SaveFailed(res_last_error());
    if (write_level_archive(level_archive_base(player->level)) != 0 || !WriteSaveCheck())
        return SaveFailed(res_last_error());
    if (std::strcmp(save_file_name, save_working_file_name) == 0)
        return 0;
    if (ResCopyToSavegame(save_working_file_name, save_file_name, true) != 0)
        return SaveFailed(res_last_error());
    return 0;
}
} // namespace

i32 save_game_to_slot(const char* comment)
{
    save_load_problem[0] = 0;
    switch_off_timed_effects(0);
    const i32 result = SaveWithEffectsDown(comment);
    // The game goes on after a save, failed or not, with its effects on.
    timed_effects_up(0);
    return result;
}

i32 load_game_from_slot(i32 slot)
{
    save_load_problem[0] = 0;
    const i32 result = slot == SAVE_SLOT_NEW_GAME ? StartNewGame() : LoadSlot(slot);
    // A loaded game (a new one starts from the mission's saved game) runs
    // its level's entry triggers.
    if (result == 0)
        run_level_entry_triggers();
    return result;
}
