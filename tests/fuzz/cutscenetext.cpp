// The texts of the cutscenes and the front end's text scroller: the input,
// split into items at newlines (kept without a closing NUL), is both the
// scroller's text (2172) and the death cutscene's subtitles (2163). The
// scroller runs through every control code with keys and the clock moving,
// and the subtitle codes are parsed and drawn frame by frame; nothing reads
// past an item or the item count, and every run ends.
#include <map>
#include <string>
#include <vector>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "source/libraries/tw/twalloc.h"
#include "source/tarvo/gamesys/cutscene/cutscene.h"
#include "source/tarvo/gamesys/cutscene/textScroller.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tests/support/resReset.h"
#include "tools/reswriter/bitmapWriter.h"
#include "tools/reswriter/fontWriter.h"
#include "tools/reswriter/resWriter.h"

namespace
{
std::string File(const std::string& text)
{
    std::vector<std::string> items;
    size_t at = 0;
    while (at <= text.size() && items.size() < 400)
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        items.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    resw::Writer w;
    w.AddCompound(2172, 0, items);
    w.AddCompound(2163, 0, items);
    std::map<int, int> widths;
    for (int c = 32; c < 127; c++)
        widths[c] = 4;
    const std::vector<uint8_t> font = reswriter::MakeFont(false, 32, 126, widths, 7);
    w.Add(611, RES_TYPE_FONT, std::string(font.begin(), font.end()));
    w.Add(613, RES_TYPE_FONT, std::string(font.begin(), font.end()));
    w.AddCompound(1361, RES_TYPE_BITMAP, {reswriter::SolidBitmap(400, 300, 9)});
    return w.Bytes();
}

void Run(const u8* data, size_t size)
{
    const zultest::TempDir& dir = zulfuzz::Scratch();
    dir.Write("base/texts.res", File(zulfuzz::Bytes(data, size)));
    zulfuzz::ScopedQuietApp quiet;
    gfx_tables_init();
    if (!gfx_device_table)
        gfx_device_table = gfx_default_device.slots;
    static std::vector<u8> pixels(320 * 200);
    static GfxCanvas screen;
    canvas_init(&screen, pixels.data(), GFX_BMT_FLAT8, 320, 320, 200);
    canvas_select(&screen);
    for (Datapath* p = datapath_table; p->name; p++)
        datapath_clear(p);
    datapath_add_one(datapath_find("res"), 1, dir.File("base").c_str());
    ResInit();
    if (ResOpenResFile("texts.res", RES_OPEN_READ, true, false) >= 0)
    {
        start_text_scroller(2172);
        const i32 keys[] = {0, 0, 0x20, 0x115, 0, 27};
        for (int step = 0;
             step < 2000 && draw_text_scroller(keys[step % 6] == 27 && step < 1990 ? 0 : keys[step % 6]);
             step++)
            game_tick_counter += 300;
        free_text_scroller();

        cutscene = {};
        cutscene.number = 0;
        cutscene_parse_subtitle_codes();
        static std::vector<u8> scene(320 * 200);
        GfxCanvas c;
        canvas_init(&c, scene.data(), GFX_BMT_FLAT8, 320, 320, 200);
        for (int frame = 0; frame < 300 && cutscene.sub_ended != 255; frame++)
        {
            cutscene.frame_counter++;
            cutscene_draw_subtitle(&c);
        }
    }
    zultest::ResetResources();
}

void Seeds(zulfuzz::Seeds& out)
{
    out.push_back(
        "^N^C5Ah\nVantor Deep\n^S\n^2\nLeft\nRight\n^3\na\nb\nc\n^4H\nw\nx\ny\nz\n^1L2p\n^B0\n^T\nAfter\n^W\n"
        "Hidden\n^E\nNever");
    out.push_back("^S1\n^L5\n^D\nfirst\nsecond\n^S9\n^L3\nthird\n^E");
    out.push_back("^S2\nno end\n^D\nonly one line");
    out.push_back("^C\n^L\n^B\n^9\nx\n^P^p^W");
}
} // namespace

ZUL_FUZZ_TARGET(cutscenetext, Run, Seeds)
