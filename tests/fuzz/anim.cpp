// Resource animations: one resource file holding the frames (resource 0x501)
// and the scripts (compound resource 0x500), each script played onto a small
// canvas and advanced through its waits, loops, motion and palette changes.
// A script is untrusted: it must never read outside its item, draw outside
// the canvas or run forever.
#include <cstdlib>
#include <string>
#include <vector>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/anim/anim.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tests/fuzz/support/resFuzz.h"
#include "tools/reswriter/itemAsm.h"
#include "tools/reswriter/resWriter.h"

namespace
{
void Owner(ResAnim*, u8, ResAnimEvent*) {}

void Run(const u8* data, size_t size)
{
    zulfuzz::ScopedQuietApp quiet;
    static std::vector<u8> pixels(16 * 16);
    static GfxCanvas canvas;
    static bool ready = false;
    if (!ready)
    {
        gfx_tables_init();
        if (!gfx_device_table)
            gfx_device_table = gfx_default_device.slots;
        canvas_init(&canvas, pixels.data(), GFX_BMT_FLAT8, 16, 16, 16);
        ready = true;
    }
    zulfuzz::ScopedResFile file(data, size, "anim.res");
    if (file.Slot() < 0 || anim_init() != 0)
        return;
    try
    {
        classic_timer_ticks = 1000;
        for (u16 k = 0; k < 4; k++)
            if (anim_item_size(RES_REF(0x500, k)) >= 0)
                AnimPlay(RES_REF(0x500, k), nullptr, &canvas, &Owner);
        for (int t = 0; t < 200; t++)
        {
            classic_timer_ticks += 3;
            AnimUpdateAll();
        }
    }
    catch (const zultest::FatalError&)
    {
        // A resource that cannot be used is a fatal error naming it.
    }
    anim_shutdown();
}

void Put16(std::string& s, size_t at, u32 v)
{
    s[at] = (char)(v & 0xFF);
    s[at + 1] = (char)((v >> 8) & 0xFF);
}

// A 2 x 2 run-length frame of one colour at (x, 0).
std::string Frame(u8 colour, int x)
{
    std::string s(28, '\0');
    s[4] = (char)GFX_BMT_RLE8;
    Put16(s, 8, 2);
    Put16(s, 10, 2);
    Put16(s, 12, 2);
    s[14] = 1;
    s[15] = 1;
    Put16(s, 16, (u32)x);
    Put16(s, 20, (u32)(x + 2));
    Put16(s, 22, 2);
    return s + std::string("\x00\x04", 2) + (char)colour + std::string("\x80\x00\x00", 3);
}

void Seeds(zulfuzz::Seeds& out)
{
    const std::vector<std::vector<std::string>> sets = {
        {"anim 1 1 0x501\nrun 1 3 10\nshow 4\nwait 5\nstop\n"},
        {"anim 1 1 0x501\nloop 3\nmove 1 0 0\nwait 2\nendloop\nstop\n",
         "anim 1 1 0x501 relative\nshow 1\nwait 10\nshow 2\nsignal 9\npalette 7 255 0 0\nrestart\n"},
        {"anim 1 1 0x501 depth 1\nrates 32768000 0 -65536000\nwait 1000\nset_id 0x501\nframe 0x05010003\n"
         "nop3\nfinish 2\nend\n",
         "anim 0 1 0x501\nshow 1\nendloop\nwait 1\nloop 2\nmove 1 1 1\nwait 1\nrestart\n"},
    };
    for (const auto& scripts : sets)
    {
        resw::Writer w;
        std::vector<std::string> frames;
        for (int k = 0; k < 5; k++)
            frames.push_back(Frame((u8)(10 + k), k));
        w.AddCompound(0x501, RES_TYPE_BITMAP, frames);
        std::vector<std::string> items;
        for (const std::string& s : scripts)
        {
            std::string bytes, error;
            if (!resw::AssembleAnim(s, bytes, error))
                std::abort();
            items.push_back(bytes);
        }
        w.AddCompound(0x500, 0, items);
        out.push_back(w.Bytes());
    }
}
} // namespace

ZUL_FUZZ_TARGET(anim, Run, Seeds)
