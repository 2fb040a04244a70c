// Reading a generated theme through the "music" data path: the entry limit,
// granularity 0, missing and short files.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "source/libraries/snd/ail/sndtimer.h"
#include "source/libraries/tw/datapath.h"
#include "source/tarvo/sound/mlimbs.h"
#include "tests/support/tempDir.h"
#include "tools/sndwriter/themeWriter.h"
#include "tools/sndwriter/xmiWriter.h"

namespace
{
// Each test gets a temporary directory of its own as the "music" path, with a running sequencer.
// TearDown clears the path while m_dir still exists, because members are destroyed only after it.
class MusicTheme : public ::testing::Test
{
protected:
    void SetUp() override
    {
        snd_timers_clear();
        Datapath* music = datapath_find("music");
        datapath_clear(music);
        datapath_add_one(music, 1, m_dir.Path().c_str());
        music_available = true;
        // Loading needs a running sequencer: once it is stopped, MissingFiles gets -1.
        ASSERT_EQ(music_sequencer_start(), 1);
        XmiStream s;
        s.Wait(10);
        s.End();
        XmiSequence q;
        q.events = s.Bytes();
        Write("thm1.xmi", XmiWriteForm(q));
    }
    void TearDown() override
    {
        music_sequencer_stop();
        music_available = false;
        datapath_clear(datapath_find("music"));
        snd_timers_clear();
    }
    void Write(const char* name, const std::vector<u8>& bytes)
    {
        // Built from a range, so zero bytes inside the binary data do not end the string.
        m_dir.Write(name, std::string(bytes.begin(), bytes.end()));
    }
    zultest::TempDir m_dir;
};

TEST_F(MusicTheme, EntriesAreLimitedAndGranularityZeroIsOne)
{
    std::vector<ThemeEntry> entries(100);
    entries[3].granularity = 0;
    entries[4].granularity = 4;
    entries[4].channel_mask = 0xFC01;
    // Four different bytes, so a swapped byte order would show.
    entries[4].priority = 0x01020304;
    Write("thm1.dat", ThemeWriteDat(2, entries));
    EXPECT_EQ(music_load_theme_data("thm1.xmi", "thm1.dat", 1), 1);
    EXPECT_EQ(music_entry_count, MUSIC_MAX_ENTRIES);
    EXPECT_EQ(music_start_unit, 2);
    EXPECT_EQ(music_entries[3].granularity, 1);
    EXPECT_EQ(music_entries[4].granularity, 4);
    EXPECT_EQ(music_entries[4].channel_mask, 0xFC01);
    EXPECT_EQ(music_entries[4].priority, 0x01020304);
    EXPECT_EQ(music_theme, 1);
}

TEST_F(MusicTheme, ShortDatUsesTheEntriesPresent)
{
    std::vector<u8> dat = ThemeWriteDat(1, std::vector<ThemeEntry>(5));
    // The 2-byte start unit, three whole 16-byte entries and 7 bytes of a fourth: 57 bytes, and
    // the cut entry is not counted.
    dat.resize(2 + 16 * 3 + 7);
    Write("thm1.dat", dat);
    EXPECT_EQ(music_load_theme_data("thm1.xmi", "thm1.dat", 1), 1);
    EXPECT_EQ(music_entry_count, 3);
}

TEST_F(MusicTheme, MissingFiles)
{
    // No test file thm1.dat exists here either, so -2 shows the sequence file is tried first, and
    // the -1 below comes before the missing data file matters.
    EXPECT_EQ(music_load_theme_data("thm9.xmi", "thm1.dat", 9), -2);
    EXPECT_EQ(music_load_theme_data("thm1.xmi", "thm9.dat", 9), -3);
    music_sequencer_stop();
    EXPECT_EQ(music_load_theme_data("thm1.xmi", "thm1.dat", 1), -1);
}

TEST_F(MusicTheme, BinTablesAndShortBinKeepsThem)
{
    ThemeTables t;
    // One marked cell in each table, at different places, so tables read in a wrong order or size
    // would miss them.
    t.base[0][1] = 7;
    t.transitions[8] = 40;
    t.rows[15][9] = 33;
    t.columns[21][1] = 10;
    Write("thm1.bin", ThemeWriteBin(t));
    EXPECT_EQ(music_read_theme_bin("thm1.bin"), 0);
    EXPECT_EQ(music_base_table[0][1], 7);
    EXPECT_EQ(music_transition_table[8], 40);
    EXPECT_EQ(music_layer_rows[15][9], 33);
    EXPECT_EQ(music_column_table[21][1], 10);
    std::vector<u8> cut = ThemeWriteBin(ThemeTables());
    // One byte short refuses the whole file with 8, the result for a missing file too, and the 7
    // loaded before must survive.
    cut.resize(cut.size() - 1);
    Write("thm2.bin", cut);
    EXPECT_EQ(music_read_theme_bin("thm2.bin"), 8);
    EXPECT_EQ(music_base_table[0][1], 7);
    EXPECT_EQ(music_read_theme_bin("thm3.bin"), 8);
}
} // namespace
