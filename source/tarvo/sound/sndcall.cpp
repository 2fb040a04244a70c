// The classic game's sound start-up, per-tic step and shutdown, the music
// restart after a change of music_driver, and the per-frame sound step.
#include <SDL_mixer.h>

#include "source/host/vdGameHooks.h"
#include "source/libraries/snd/ail/sndtimer.h"
#include "source/libraries/snd/ail/xmidi.h"
#include "source/libraries/snd/audio_interface.h"
#include "source/libraries/snd/digivoice.h"
#include "source/libraries/snd/snd_util.h"
#include "source/tarvo/sound/audiolog.h"
#include "source/tarvo/sound/mlimbs.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/sound/sndcall.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/timer.h"

bool sound_disabled;
bool music_disabled;
bool music_output_up;
u8 sound_queued_effect = 255;
i32 sound_queued_object;

namespace
{
i32 s_last_level = -1;

void restart_on_game_thread(void*)
{
    music_restart();
}

// The mode loop's front-end menu (mode 9) and the menu's mark that its
// title tune plays.
constexpr i32 kMenuLoop = 9;

i32 CurrentLoop()
{
    return vd::ClassicGame().ClassicCurrentLoop();
}

bool TitleMusicMark()
{
    return vd::ClassicGame().MenuTitleMusicPlaying();
}

void SetTitleMusicMark(bool on)
{
    vd::ClassicGame().MenuSetTitleMusicPlaying(on);
}

void start_music_output()
{
    music_output_up = midi_startup() != 0;
    if (music_output_up)
    {
        xmidi_slots_clear();
        music_sequencer_start();
    }
    else
        music_available = false;
}
} // namespace

int sound_startup()
{
    if (zulPlatform::cApp->CheckParm("-nosound"))
    {
        sound_disabled = true;
        zulPlatform::cApp->Printf("Sounds disabled\n");
    }
    if (zulPlatform::cApp->CheckParm("-nomusic"))
    {
        music_disabled = true;
        zulPlatform::cApp->Printf("Music disabled\n");
    }
    if (!music_disabled)
        music_register_datapaths();
    if (snd_system_up)
    {
        if (!music_disabled)
            music_available = true;
        if (!sound_disabled)
            sound_digital_available = true;
    }
    if (music_available)
    {
        if (!music_output_up)
            start_music_output();
        else
            music_available = false;
    }
    if (!sound_digital_available)
    {
        if (!music_available)
            return 1;
    }
    else if (snd_digital_initialised)
        sound_digital_available = false;
    else
    {
        snd_voices_setup();
        sound_effects_on = true;
    }
    music_state_init();
    return 0;
}

void music_restart()
{
    bool wasRunning = music_sequencer_running();
    // Only the front-end menu plays the title loop in place of the game's
    // music: a cutscene or a game view stopped the sequencer for their own
    // music, which gets no title loop over it.
    const bool inMenu = !wasRunning && CurrentLoop() == kMenuLoop;
    if (wasRunning)
        music_sequencer_stop();
    else if (inMenu)
        SetTitleMusicMark(false);
    if (music_output_up)
    {
        free_timbre_bank();
        xmidi_release_running();
        midi_shutdown();
        music_output_up = false;
    }
    music_register_datapaths();
    if (music_available)
        start_music_output();
    music_state_init();
    if (music_available)
    {
        load_timbre_bank();
        if (wasRunning)
        {
            music_danger_level = 1;
            music_mood_row = -1;
            i32 x = 0, y = 0;
            u8 heading = 0;
            if (vd::GameShell().SoundPlayerLocation(&x, &y, &heading))
                music_set_zone_from_tile(x >> 8, y >> 8);
            if (music_state_on)
            {
                if (music_transition_table[0] != 0xFF)
                    music_request_transition(0);
                music_danger_level = 1;
                music_combat_deadline = 0;
            }
        }
        else if (inMenu)
        {
            // The front-end menu: its title loop starts again on the new
            // driver, and the menu is told so that it starts no second one.
            music_sequencer_stop();
            if (!TitleMusicMark() && music_state_on && music_play_xmidi("titloop.xmi", 3) >= 0)
                SetTitleMusicMark(true);
        }
    }
    music_forget_volume();
    s_last_level = -1;
}

void music_tick()
{
    sound_frame_update();
    if (sound_queued_effect != 255)
    {
        play_sound_effect(sound_queued_effect, 1, sound_queued_object, 0, 0);
        sound_queued_effect = 255;
    }
    music_state_tick();
}

void sound_music_volume_tick()
{
    i32 level = music_effective_volume();
    if (level == s_last_level)
        return;
    s_last_level = level;
    music_apply_level(level);
    music_update_volume();
}

bool sound_music_on()
{
    return music_available && music_state_on;
}

bool sound_play_menu_tune(const char* file, i32 sequence)
{
    return music_play_xmidi(file, sequence) >= 0;
}

void sound_stop_menu_tune()
{
    xmidi_release_running();
}

void sound_start_theme(i32 theme)
{
    if (music_sequencer_start() < 0)
        return;
    music_zone = music_previous_zone = theme;
    start_music_theme(theme);
}

void sound_classic_startup(void (*clockHook)())
{
    int rate = 0, channels = 0;
    Uint16 format = 0;
    snd_system_up = Mix_QuerySpec(&rate, &format, &channels) != 0;
    snd_timers_game_startup(clockHook);
    sound_startup();
    if (music_available)
        load_timbre_bank();
}

void sound_classic_tick()
{
    zulPlatformTimer* t = zulPlatform::cTimer;
    snd_timers_tick((i64)t->TicksToMS(t->GetPerformanceCounter()));
    music_tick();
    sound_update_voices();
    sound_music_volume_tick();
}

void sound_classic_shutdown()
{
    audiolog_stop();
    xmidi_release_running();
    music_sequencer_stop();
    if (music_output_up)
    {
        free_timbre_bank();
        midi_shutdown();
        music_output_up = false;
    }
    snd_voices_shutdown();
    for (int slot = 0; slot < XMIDI_MAX_DRIVERS; slot++)
        xmidi_driver_shutdown(slot);
    snd_timers_release_all();
    sound_digital_available = false;
    sound_effects_on = false;
    music_available = false;
    snd_system_up = false;
}

// The cvar's change handler runs on the thread that set it: the restart
// itself runs on the game thread, which owns the music output.
void sound_post_music_restart()
{
    vd::ClassicGame().SoundPostToGameThread(restart_on_game_thread, nullptr);
}

// Outside the game no music tick takes up the bar end, and the service
// waits for it: the theme stops after its bar unless it is taken here.
void sound_take_pending_bar()
{
    if (!music_bar_pending)
        return;
    music_bar_pending = false;
    music_advance_bar(false);
    music_start_pending_layers();
}
