// Music themes: the segment entries ("thm1.dat") and state tables
// ("thm1.bin") read through the "music" data path with a generated XMIDI
// file, then the theme played bar by bar through the state machine in every
// mood on the FM driver (no chip). Table values and entries are untrusted:
// they index segments, layers and channels and must stay inside them.
// The input: two bytes giving the .dat file's length, the .dat file, then
// the .bin file.
#include <algorithm>
#include <string>
#include <vector>

#include "source/libraries/snd/ail/sndtimer.h"
#include "source/libraries/snd/ail/xmidi.h"
#include "source/libraries/snd/audio_interface.h"
#include "source/libraries/tw/datapath.h"
#include "source/tarvo/sound/mlimbs.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tools/sndwriter/themeWriter.h"
#include "tools/sndwriter/xmiWriter.h"

namespace
{
volatile u32 s_clock;

std::string Bytes(const std::vector<u8>& v)
{
    return std::string(v.begin(), v.end());
}

// Five segments with notes on the layer channels 11..16 and beat markers.
std::string ThemeMusic()
{
    std::vector<XmiSequence> seqs;
    for (int k = 0; k < 5; k++)
    {
        XmiStream s;
        for (int b = 0; b < 4; b++)
        {
            s.Controller(11 + (b + k) % 6, 119, 127); // marker
            s.Note(11 + (b + k) % 6, 50 + b + k, 90, 5);
            s.Wait(8);
        }
        s.End();
        XmiSequence q;
        q.events = s.Bytes();
        seqs.push_back(q);
    }
    return Bytes(XmiWriteCat(seqs));
}

void Run(const u8* data, size_t size)
{
    if (size < 2)
        return;
    const size_t datSize = std::min<size_t>(size - 2, data[0] | data[1] << 8);
    zulfuzz::ScopedQuietApp quiet;
    const zultest::TempDir& dir = zulfuzz::Scratch();
    static const std::string music = ThemeMusic();
    dir.Write("music/thm1.xmi", music);
    dir.Write("music/thm1.dat", std::string((const char*)data + 2, datSize));
    dir.Write("music/thm1.bin", std::string((const char*)data + 2 + datSize, size - 2 - datSize));
    Datapath* path = datapath_find("music");
    datapath_clear(path);
    datapath_add_one(path, 1, dir.File("music").c_str());

    snd_timers_clear();
    xmidi_clear_registry();
    music_driver_set("opl3");
    midi_startup();
    music_available = true;
    s_clock = 0;
    music_game_clock = &s_clock;
    if (music_sequencer_start() == 1)
    {
        music_state_init();
        start_music_theme(1);
        const i32 dangers[] = {0, 80, 100, 20};
        for (int bar = 0; bar < 24; bar++)
        {
            music_danger_level = dangers[bar / 6];
            music_combat_deadline = bar >= 12 && bar < 18 ? (i32)s_clock + 1000 : 0;
            music_damage_counter = bar % 5;
            music_zone = bar % 3;
            for (int t = 0; t < 4; t++)
            {
                music_service();
                s_clock += 70;
                music_state_tick();
            }
            music_bar_end();
        }
        music_sequencer_stop();
    }
    music_available = false;
    midi_shutdown();
    snd_timers_clear();
    xmidi_clear_registry();
    datapath_clear(path);
}

void Seeds(zulfuzz::Seeds& out)
{
    std::vector<ThemeEntry> entries(5);
    for (size_t k = 0; k < entries.size(); k++)
    {
        entries[k].channel_mask = (u16)(0x0800u << k);
        entries[k].granularity = (u8)(1 + k % 3);
        entries[k].priority = (u32)(10 * k);
        entries[k].free_voices = (u8)k;
    }
    ThemeTables t;
    for (int c = 0; c < 4; c++)
    {
        t.base[0][c] = (u8)(c % 5);
        t.base[4][c] = (u8)((c + 1) % 5);
        t.base[6][c] = (u8)((c + 2) % 5);
    }
    for (int k = 0; k < 9; k++)
        t.transitions[k] = (u8)(k % 5);
    t.rows[0][0] = 3;
    t.rows[1][2] = 33;
    t.columns[0][0] = 1;
    t.columns[3][1] = 2;
    auto add = [&out](const std::vector<u8>& dat, const std::vector<u8>& bin)
    {
        std::string s(2, '\0');
        s[0] = (char)(dat.size() & 0xFF);
        s[1] = (char)(dat.size() >> 8);
        out.push_back(s + Bytes(dat) + Bytes(bin));
    };
    add(ThemeWriteDat(1, entries), ThemeWriteBin(t));
    add(ThemeWriteDat(2, {entries[0], entries[3]}), ThemeWriteBin(ThemeTables()));
}
} // namespace

ZUL_FUZZ_TARGET(theme, Run, Seeds)
