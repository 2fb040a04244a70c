// Installs the classic game's answers to the libraries below the game shell
// (presentation, game sound) in the shell's hook table.
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/gamesys/classicGameHooks.h"
#include "source/tarvo/gamesys/cursorSlice.h"

#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>

#include "source/host/vdGameHooks.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/objects/classicPlayer.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/levelArchive.h"
#include "source/tarvo/gamesys/levelChange.h"
#include "source/tarvo/core/menuHooks.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/cutscene/cutscene.h"
#include "source/tarvo/gamesys/cutscene/textScroller.h"
#include "source/tarvo/gamesys/movementControls.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/startup.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerDamage.h"
#include "zulEngine/source/common/platformApp.h"

bool ui_pointer_tick_events = false;

namespace
{
i32 CurrentLoop()
{
    return loop_current;
}

// The sound's posted calls carry an argument too: both travel in a small
// record that the call frees. Records wait in a list until they run, so
// calls still queued when the process ends are accounted for. Posted for
// every mode and while paused, so the queue never drops one.
struct SoundCall
{
    void (*function)(void*);
    void* argument;
};

std::mutex s_soundCallsLock;
std::list<SoundCall> s_soundCalls;

bool RunSoundCall(u16, void*, u64 b)
{
    auto* call = reinterpret_cast<SoundCall*>(static_cast<std::uintptr_t>(b));
    const SoundCall copy = *call;
    {
        std::lock_guard<std::mutex> lock(s_soundCallsLock);
        s_soundCalls.remove_if([call](const SoundCall& c) { return &c == call; });
    }
    if (copy.function)
        copy.function(copy.argument);
    return false;
}

void SoundPost(void (*fn)(void*), void* argument)
{
    SoundCall* call;
    {
        std::lock_guard<std::mutex> lock(s_soundCallsLock);
        s_soundCalls.push_back(SoundCall{fn, argument});
        call = &s_soundCalls.back();
    }
    post_to_game_thread(&RunSoundCall, 0, static_cast<u64>(reinterpret_cast<std::uintptr_t>(call)), -1, 1);
}

// A looping motion sound at a map position ends while a slot of its tile
// (floor or ceiling) is in use without its sound (state 1).
int MovingTileState(int x, int y)
{
    int state = 0;
    for (const MovingTile& m : moving_tiles)
        if (m.state != 0 && m.x == x && m.y == y && (state == 0 || m.state == 1))
            state = m.state;
    return state;
}

// The classic game as the presentation and the game sound read it.
class vdClassicGameLocal : public vdClassicGame
{
public:
    // The presentation's reach into the mode loop.
    i32 ClassicCurrentLoop() override { return CurrentLoop(); }
    // A missing effect sample is reported and play goes on.
    void SoundReportCriticalError(u16 code) override
    {
        zulPlatform::cApp->Warning("%s", critical_error_text(code).c_str());
    }
    void SoundPostToGameThread(void (*function)(void* argument), void* argument) override
    {
        SoundPost(function, argument);
    }
    // A log that held the screen past the end effect gives it back.
    void SoundRestoreHeldScreen() override { end_screen_takeover(); }
    int SoundMovingTileState(int tileX, int tileY) override { return MovingTileState(tileX, tileY); }
    // The level's ambience flag is the first head byte of the level state
    // its archive holds: a level that sets it plays random effects.
    bool SoundLevelAmbience() override { return level_state.head[0] != 0; }
    // The music's view of the level: the flag byte of a tile (zone in its
    // top three bits); off the map the byte of an empty tile.
    int MusicTileByte(int tileX, int tileY) override
    {
        if (!level_map.tiles)
            return -1;
        const MapTile* t = level_tile(tileX, tileY);
        return t ? t->bytes[1] : 0;
    }
    // The star field turns by the game time.
    u32 ClassicGameTime() override { return classic_player()->game_time; }
    // The low byte of the mode loop's extra flags (0x10: the fast star field).
    u8 ClassicStateFlags() override { return (u8)loop_flags_extra; }
    // The music restart after a driver change plays the menu's title tune.
    bool MenuTitleMusicPlaying() override { return menu_state.music_playing; }
    void MenuSetTitleMusicPlaying(bool playing) override { menu_state.music_playing = playing; }
};

vdClassicGameLocal s_classicGame;
} // namespace

bool classic_can_return_to_automap()
{
    return player_has_automap_ware() && !player_in_cyberspace();
}

i32 classic_save_block()
{
    if (player_in_cyberspace())
        return 1;
    const PlayerRecord* p = classic_player();
    if ((p && p->dead) || (view_sequence_state & 0xF00) == VIEW_SEQUENCE_DEATH)
        return 2;
    return 0;
}

void install_classic_game_hooks()
{
    vd::Install(&s_classicGame);
}
