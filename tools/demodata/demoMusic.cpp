// The game music's themes (music.txt): for each theme number, an XMIDI file
// whose first sequence counts the beats (a marker every beat) and whose
// further sequences are the theme's segments, the segment entries and the
// state tables, all in the music folder of the packages.
//
//   theme <beat ticks of 1/120 s> <theme number>...
//   entry <calm|danger|combat|transition> <channel 1-10> <program> <granularity> <key>...
//
// Each key is one beat. Calm fills the base rows 0-3, danger rows 4-5,
// combat rows 6-7, and the transition entry every transition.
#include <sstream>

#include "tools/demodata/demoPackage.h"
#include "tools/sndwriter/themeWriter.h"
#include "tools/sndwriter/xmiWriter.h"

namespace
{
const char* const kFolder = "res/pc/hd/sound/";

// One theme statement and the entries read after it. Index e means the same entry in moods,
// entries and segments, so the three vectors must grow together.
struct Theme
{
    u32 beat = 60;
    std::vector<int> numbers;
    std::vector<std::string> moods;
    std::vector<ThemeEntry> entries;
    std::vector<XmiSequence> segments;
};

std::string Text(const std::vector<u8>& v)
{
    return std::string(v.begin(), v.end());
}

// Turns a finished theme into its three files. The mood names become table slots here, because an
// entry's index is known only by its place in the theme.
void Emit(const Theme& t, DemoPackage& package)
{
    XmiSequence beats;
    XmiStream s;
    // At the default beat of 60 ticks, 1024 markers last 61440 ticks, or 512 seconds.
    for (int i = 0; i < 1024; ++i)
    {
        s.Controller(0, 119, 1);
        s.Wait(t.beat);
    }
    s.End();
    beats.events = s.Bytes();
    // The beat sequence must stay first: entry e's segment is then sequence e + 1 of the file.
    std::vector<XmiSequence> all{beats};
    all.insert(all.end(), t.segments.begin(), t.segments.end());

    ThemeTables tables;
    for (size_t e = 0; e < t.moods.size(); ++e)
    {
        // A transition entry leaves both at -1, so the row loop below does not run for it. When a
        // mood is repeated, the later entry overwrites every slot of the earlier one.
        int first = -1, last = -1;
        if (t.moods[e] == "calm")
            first = 0, last = 3;
        else if (t.moods[e] == "danger")
            first = 4, last = 5;
        else if (t.moods[e] == "combat")
            first = 6, last = 7;
        else
            for (u8& slot : tables.transitions)
                slot = u8(e);
        for (int row = first; row >= 0 && row <= last; ++row)
            for (u8& slot : tables.base[row])
                slot = u8(e);
    }
    // Every number of the theme gets the same three files under its own name; numbers 2 and 5 give
    // thm2 and thm5.
    for (int n : t.numbers)
    {
        const std::string stem = kFolder + std::string("thm") + std::to_string(n);
        package.Put(stem + ".xmi", Text(XmiWriteCat(all)));
        package.Put(stem + ".dat", Text(ThemeWriteDat(1, t.entries)));
        package.Put(stem + ".bin", Text(ThemeWriteBin(tables)));
    }
}
} // namespace

bool BuildMusic(const DescriptionInput& input, DemoPackage& package, std::string& error)
{
    std::istringstream lines(input.text);
    std::string line;
    int number = 0;
    Theme theme;
    bool open = false;
    while (std::getline(lines, line))
    {
        ++number;
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword.empty() || keyword[0] == '#')
            continue;
        const std::string where = input.path + ":" + std::to_string(number) + ": ";
        if (keyword == "theme")
        {
            // A theme has no closing statement, so the next theme line ends it. The old one must
            // be emitted before the reset below clears its entries.
            if (open)
                Emit(theme, package);
            theme = Theme();
            int n = 0;
            if (!(words >> theme.beat) || theme.beat == 0)
            {
                error = where + "expected theme <beat ticks> <number>...";
                return false;
            }
            while (words >> n)
                theme.numbers.push_back(n);
            if (theme.numbers.empty())
            {
                error = where + "a theme needs at least one number";
                return false;
            }
            open = true;
            continue;
        }
        std::string mood;
        int channel = 0, program = 0, granularity = 0, key = 0;
        // Table slots hold an entry's index as a u8, so at most 255 entries are accepted, with
        // indexes 0 to 254.
        if (keyword != "entry" || !open || !(words >> mood >> channel >> program >> granularity) ||
            (mood != "calm" && mood != "danger" && mood != "combat" && mood != "transition") || channel < 1 ||
            channel > 10 || program < 0 || program > 127 || granularity < 1 || theme.entries.size() >= 255)
        {
            error = where +
                    "expected entry <calm|danger|combat|transition> <channel 1-10> <program> <granularity> "
                    "<key>... after a theme";
            return false;
        }
        XmiStream s;
        s.Program(channel - 1, program);
        int keys = 0;
        while (words >> key)
        {
            if (key < 0 || key > 127)
            {
                error = where + "keys are 0 to 127";
                return false;
            }
            // The note stops two ticks before the beat does, leaving a short gap before the next
            // key: with a beat of 60 it sounds for 58 ticks.
            s.Note(channel - 1, key, 96, theme.beat - 2);
            s.Wait(theme.beat);
            ++keys;
        }
        if (keys == 0)
        {
            error = where + "an entry needs at least one key";
            return false;
        }
        s.End();
        XmiSequence seq;
        seq.events = s.Bytes();
        ThemeEntry e;
        // One bit per zero-based channel: channel 3 in the text gives 1 << 2, or 4.
        e.channel_mask = u16(1u << (channel - 1));
        e.granularity = u8(granularity);
        e.base_voices = 2;
        theme.entries.push_back(e);
        theme.moods.push_back(mood);
        theme.segments.push_back(seq);
    }
    // The last theme has no theme line after it, so it is emitted here; input without any theme
    // adds nothing and still succeeds.
    if (open)
        Emit(theme, package);
    return true;
}
