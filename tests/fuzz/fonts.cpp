// The menus' fonts: the "menufont" file of the resource table holds fonts
// 622, 623 and 621 (load_menu_font), which are measured, wrapped and drawn
// clipped onto a canvas with text in and out of their character range.
// A resource that is no font is not taken as one; drawing stays inside the
// font's glyph strip and the canvas.
#include <map>
#include <string>
#include <vector>

#include "source/enhanced/vdResTable.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tests/fuzz/support/resFuzz.h"
#include "tools/reswriter/fontWriter.h"
#include "tools/reswriter/resWriter.h"

namespace
{
void Run(const u8* data, size_t size)
{
    zulfuzz::ScopedQuietApp quiet;
    static std::vector<u8> pixels(64 * 48);
    static GfxCanvas canvas;
    static bool ready = false;
    if (!ready)
    {
        gfx_tables_init();
        if (!gfx_device_table)
            gfx_device_table = gfx_default_device.slots;
        canvas_init(&canvas, pixels.data(), GFX_BMT_FLAT8, 64, 64, 48);
        ready = true;
    }
    zulfuzz::ScopedResPaths paths;
    zulfuzz::Scratch().Write("base/menufont.res", std::string((const char*)data, size));
    // The classic code finds its resources through the host's items, as
    // the program binds them.
    vd_install_resource_items();
    vd::ResTable().CreateItems();
    vd::ResTable().SetBase("menufont", "menufont.res");
    canvas_select(&canvas);
    try
    {
        load_menu_font();
        for (void* f : menu_fonts)
        {
            GfxFont* font = (GfxFont*)f;
            if (!font)
                continue;
            const char* text = "Menu \xC3\xA9 W\n\x7F~ 12\xE2\x82\xAC!";
            i32 w = 0, h = 0;
            font_string_size(font, text, &w, &h);
            font_string_width(font, "Load game");
            char wrap[] = "some words to wrap in a narrow box";
            font_wrap_string(font, wrap, 20);
            GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn)(font, text, -2, 3);
            GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn)(font, text, 50, 40);
            GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn)(font, wrap, 0, 0);
        }
    }
    catch (const zultest::FatalError&)
    {
        // A font that cannot be used is a fatal error naming it.
    }
    close_game_resources();
}

void Seeds(zulfuzz::Seeds& out)
{
    std::map<int, int> widths;
    for (int c = 32; c < 127; c++)
        widths[c] = 3 + c % 4;
    const std::vector<uint8_t> mono = reswriter::MakeFont(false, 32, 126, widths, 7);
    const std::vector<uint8_t> colour = reswriter::MakeFont(true, 40, 90, widths, 5);
    resw::Writer w;
    w.Add(622, RES_TYPE_FONT, std::string(mono.begin(), mono.end()));
    w.Add(623, RES_TYPE_FONT, std::string(colour.begin(), colour.end()), RES_FLAG_LZW);
    w.Add(621, RES_TYPE_RAW, "a raw resource where a font should be");
    out.push_back(w.Bytes());
}
} // namespace

ZUL_FUZZ_TARGET(fonts, Run, Seeds)
