// Effects, hearing distance and pan, digiparm and playsound.
#include "source/tarvo/sound/sfx.h"

#include <cstdlib>
#include <cstring>

#include "source/host/vdFile.h"
#include "source/host/vdGameHooks.h"
#include "source/host/vdResourceItems.h"
#include "source/libraries/fixedpoint/fix.h"
#include "source/libraries/res/res.h"
#include "source/libraries/snd/audio_interface.h"
#include "source/libraries/tw/datapath.h"
#include "source/tarvo/sound/audiolog.h"
#include "source/tarvo/sound/soundSettings.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"

// Sample handle of each effect, -1 when none is loaded.
i32 sfx_handles[SFX_COUNT];
u8 sfx_volume[SFX_COUNT];
u8 sfx_unused[SFX_COUNT];
u8 sfx_priority[SFX_COUNT];
snd_voice_params sfx_params;
u8 sfx_default_pan = 64;
bool sound_digital_available;
bool sound_effects_on;

namespace
{
// Runs before main so that the table does not start with zeros, which play_sound_effect would take
// for loaded handles.
const bool s_handlesCleared = []
{
    for (auto& h : sfx_handles)
        h = -1;
    return true;
}();

bool object_location(i32 object, i32* x, i32* y)
{
    return vd::GameShell().SoundObjectLocation(object, x, y);
}

bool player_location(i32* x, i32* y, u8* heading)
{
    return vd::GameShell().SoundPlayerLocation(x, y, heading);
}

i32 resource_size(int id)
{
    if (id < 0 || id >= RES_MAX_IDS)
        return 0;
    return res_desc_table[id].raw_size;
}

int source_location(i32 source, i32* x, i32* y)
{
    // The top bit marks a packed map position: x in the 15 bits below it, y as a signed 16-bit
    // value. For example 0x8A800540 holds x 0x0A80 and y 0x0540.
    if ((u32)source & SOUND_SOURCE_POSITION)
    {
        *x = (i32)(((u32)source >> 16) & 0x7FFF);
        *y = (i32)(i16)(source & 0xFFFF);
        return 1;
    }
    return object_location(source, x, y) ? 1 : 0;
}
} // namespace

int sound_distance_volume(i32 x1, i32 y1, i32 x2, i32 y2)
{
    // Scales the differences so that 0x10000 is one tile, and takes the longer side plus half the
    // shorter as the distance, which needs no square root.
    i64 dx = (i64)std::abs(x1 - x2) * 256, dy = (i64)std::abs(y1 - y2) * 256;
    i64 d = dx > dy ? dx + dy / 2 : dy + dx / 2;
    if (d > 0xF0000)
        return 0;
    if (d < 0x20000)
        return 255;
    // Falls in a line from 255 at two tiles to 0 at fifteen. Eight tiles by one gives d = 0x88000,
    // halfway, and a volume of 127. The product needs 64 bits.
    return (int)(((0xF0000 - d) * 0xFF0000 / 0xD0000) >> 16);
}

// Returns true when the voice should end, which happens only for a position source whose tile
// state is 1; nothing is applied then. Otherwise pan and volume are worked out anew and applied.
// Without a source the pan stays as it was and distance does not count.
bool sound_set_pan_volume(snd_voice_params* p)
{
    int h = 255;
    if (p->source != 0)
    {
        i32 sx = 0, sy = 0;
        if ((u32)p->source & SOUND_SOURCE_POSITION)
        {
            sx = (i32)(((u32)p->source >> 16) & 0x7FFF);
            sy = (i32)(i16)(p->source & 0xFFFF);
            int tx = sx >> 8, ty = sy >> 8;
            if (vd::ClassicGame().SoundMovingTileState(tx, ty) == 1)
                return true;
        }
        else if (!object_location(p->source, &sx, &sy))
            sx = sy = 0;
        i32 px = 0, py = 0;
        u8 heading = 0;
        player_location(&px, &py, &heading);
        h = sound_distance_volume(sx, sy, px, py);
        FixAngle a = fix_atan2((sy - py) * 256, (sx - px) * 256);
        // Turns the direction to the source into one relative to the player's heading, in 256
        // steps to the circle; the mask wraps the sum.
        int k = (heading + 192 + (a >> 8)) & 0xFF;
        i32 s = fix_sin_table[k];
        // Centre is 64. A table value of 0x4000 gives 64 - 63 = 1, and -0x4000 gives 127.
        i32 pan = 64 + (i32)(((i64)-252 * s) >> 16); // arithmetic shift floors
        if (pan < 0)
            pan = 0;
        if (pan > 127)
            pan = 127;
        p->pan = (u8)pan;
    }
    else if (p->sound_number == 0)
    {
        p->volume = (u8)audiolog_vol.GetInt();
        snd_voice_apply_params(p);
        return false;
    }
    int index = p->sound_number - SFX_FIRST_SAMPLE;
    // Sample numbers outside the effects' range borrow the volume of effect 0.
    int v = (index >= 0 && index < SFX_COUNT) ? sfx_volume[index] : sfx_volume[0];
    if (v == 255)
        v = 127;
    // Combines the effect's volume, the user's percentage and the hearing distance: 100 at 50
    // percent with h = 127 gives 50 * 127 / 255 = 24.
    p->volume = (u8)((u8)(v * digi_vol.GetInt() / 100) * h / 255);
    snd_voice_apply_params(p);
    return false;
}

// Returns the voice number, -2 when effects are off, -1 when there is nothing to play or it is out
// of hearing, and -3 when the sample is not loaded or no voice started.
int play_sound_effect(int id, int loops, i32 object, i32 x, i32 y)
{
    if (!sound_effects_on)
        return -2;
    if (id == -1 || id == 255)
        return -1;
    if (id > 255)
    {
        // Such an id still stops a running log, but the handle table has no
        // entry for it: nothing can play.
        if (audiolog_running())
            audiolog_stop();
        return -1;
    }
    // Only the game's 114 effects have table entries.
    if (id < 0 || id >= SFX_COUNT)
        return -1;
    int index = id;
    i32 source = 0;
    // An object takes precedence over a position. An x of 0 counts as no position, and the effect
    // then plays without distance or direction.
    if (object != 0)
        source = object;
    else if (x != 0)
        source = (i32)(((u32)x << 16) | ((u32)y & 0xFFFF) | SOUND_SOURCE_POSITION);
    if (source != 0)
    {
        i32 sx = 0, sy = 0, px = 0, py = 0;
        u8 heading = 0;
        if (object != 0)
            source_location(object, &sx, &sy);
        else
        {
            sx = x;
            sy = y;
        }
        player_location(&px, &py, &heading);
        // A sound that starts out of hearing gets no voice at all, even if the player would come
        // nearer later.
        if (sound_distance_volume(sx, sy, px, py) == 0)
            return -1;
    }
    sfx_params = snd_voice_params{};
    sfx_params.loops = loops;
    sfx_params.priority = sfx_priority[index];
    sfx_params.pan = sfx_default_pan;
    sfx_params.flags = 0;
    sfx_params.source = source;
    sfx_params.sound_number = SFX_FIRST_SAMPLE + id;
    // Reads the source and sample number, so both must be set before this call. Its result is not
    // needed at the start; sound_update_voices tests it again.
    sound_set_pan_volume(&sfx_params);
    i32 handle = sfx_handles[id];
    if (handle == -1)
    {
        vd::ClassicGame().SoundReportCriticalError(0x3009);
        return -3;
    }
    int voice = snd_play_sample(resource_size(SFX_FIRST_SAMPLE + id), handle, &sfx_params);
    return voice == -1 ? -3 : voice;
}

void sound_update_voices()
{
    if (!sound_digital_available)
        return;
    for (int i = 0; i < snd_voice_count; i++)
    {
        snd_voice* v = snd_voice_table[i];
        if (snd_voice_status(v) != 1)
            continue;
        // Each voice has its own parameters in snd_params, so moving one does not disturb the
        // others or the shared start block.
        if (sound_set_pan_volume(&snd_params[v->number]))
        {
            snd_voice_notify_end(v);
            snd_voice_release(v);
        }
    }
}

// Returns 0 on success and 8 when the file is missing or short. The data goes through a local
// buffer first, so a failed read cannot leave the tables half filled.
int load_digiparm()
{
    const char* file = vd::ResourceItemBaseFile("digiparm");
    vdGameFile* f = file ? datapath_open_file(datapath_find("res"), file, "rb") : nullptr;
    if (!f)
        return 8;
    u8 data[3 * SFX_COUNT];
    size_t n = vd_fread(data, 1, sizeof(data), f);
    vd_fclose(f);
    if (n != sizeof(data))
    {
        zulPlatform::cApp->Warning("digiparm: %u of %u bytes; the effect parameters are unchanged\n",
                                   (unsigned)n, (unsigned)sizeof(data));
        return 8;
    }
    // The file is three blocks of 114 bytes, starting at 0, 114 and 228.
    std::memcpy(sfx_volume, data, SFX_COUNT);
    std::memcpy(sfx_unused, data + SFX_COUNT, SFX_COUNT);
    std::memcpy(sfx_priority, data + 2 * SFX_COUNT, SFX_COUNT);
    return 0;
}

int sound_stop_all()
{
    if (audiolog_setting.GetInt() != 0)
        audiolog_stop();
    if (sound_effects_on)
    {
        snd_stop_all();
        sound_update_voices();
    }
    return 6;
}

void sound_load_mission_samples()
{
    snd_free_samples();
    for (int n = 0; n < SFX_COUNT; n++)
    {
        // Set before the load, because the old handles were just freed; an effect whose resource
        // is absent keeps -1 and play_sound_effect reports it.
        sfx_handles[n] = -1;
        int id = SFX_FIRST_SAMPLE + n;
        if (!ResExists(id))
            continue;
        void* data = ResGetPtr(id);
        if (data)
            sfx_handles[n] = snd_load_sample(data, res_desc_table[id].raw_size);
    }
}

namespace
{
void run_playsound(void* arg)
{
    // Undoes the packing of Cmd_PlaySound. The cast to i16 restores the sign of the loop count:
    // 0xCFFFF is effect 12 with -1 loops.
    intptr_t packed = (intptr_t)arg;
    play_sound_effect((int)(packed >> 16), (int)(i16)(packed & 0xFFFF), 0, 0, 0);
}

void Cmd_PlaySound()
{
    if (!developer.GetBool())
        return;
    if (Cmd_Argc() < 2)
    {
        zulPlatform::cApp->Printf("playsound <id> [loops]\n");
        return;
    }
    // Text that is not a number becomes 0 and so plays effect 0.
    int id = std::atoi(Cmd_Argv(1));
    int loops = Cmd_Argc() > 2 ? std::atoi(Cmd_Argv(2)) : 1;
    // Both numbers travel inside the pointer argument, so there is no memory to free. The u16 cast
    // keeps a negative loop count from overwriting the id bits.
    vd::ClassicGame().SoundPostToGameThread(run_playsound, (void*)(((intptr_t)id << 16) | (u16)(i16)loops));
}
} // namespace

void sound_register_commands()
{
    (void)s_handlesCleared;
    // The static object registers the command on the first call only and stays alive until the
    // program ends.
    static zulConsoleCommand playsound("playsound", Cmd_PlaySound);
}
