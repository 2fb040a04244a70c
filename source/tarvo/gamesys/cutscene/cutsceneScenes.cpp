// The classic cutscenes' scenes: resource animations drawn into the cutscene
// canvas one after the other, their palettes, holds and subtitles timed by
// the frames shown, and the skip handlers of the cutscene region.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxint.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/anim/anim.h"
#include "source/libraries/movie/av_movie.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/twmsg.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/gamesys/hotkeyTable.h"
#include "source/tarvo/gamesys/cutscene/cutscene.h"
#include "source/tarvo/core/hookCall.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/sound/mlimbs.h"
#include "zulEngine/source/common/platformApp.h"

namespace
{
// The subtitle resource's item count (0: none loaded).
i32 SubtitleCount()
{
    const CutsceneInfo* info = cutscene_info(cutscene.number);
    const void* block = info ? ResFindPtr(info->subtitles) : nullptr;
    if (!block || !(res_desc_table[info->subtitles].flags & RES_FLAG_COMPOUND))
        return 0;
    u16 count;
    std::memcpy(&count, block, 2);
    return count;
}

// The scene buffer: the scene's frames are drawn into it at (0, 0) and it is
// copied to the scene's place on the cutscene canvas after each frame.
GfxCanvas g_scene_canvas;
std::vector<u8> g_scene_bits;

// The header of the first frame a scene script shows; false when the script
// or its frame resource is not usable.
bool FirstFrame(u32 ref, ResBitmapItem* f)
{
    const u8* item = (const u8*)ResFindRefPtr(ref);
    if (!item || anim_item_size(ref) < ANIM_ITEM_HEADER)
        return false;
    const u16 id = (u16)(item[4] | item[5] << 8);
    if (!ResFindPtr(id) || res_desc_table[id].type != RES_TYPE_BITMAP ||
        anim_item_size(RES_REF(id, 0)) < (i32)sizeof(ResBitmapItem))
        return false;
    std::memcpy(f, ResGetRefPtr(RES_REF(id, 0)), sizeof *f);
    return f->bm.w > 0 && f->bm.h > 0;
}

// The place the scene leaves goes back to black.
void ClearSceneArea()
{
    GfxCanvas& c = cutscene.canvas;
    if (!c.bm.bits || c.bm.type != GFX_BMT_FLAT8)
        return;
    const i32 x0 = std::max<i32>(0, cutscene.scene_x),
              x1 = std::min<i32>(c.bm.w, cutscene.scene_x + cutscene.scene_w);
    const i32 y0 = std::max<i32>(0, cutscene.scene_y),
              y1 = std::min<i32>(c.bm.h, cutscene.scene_y + cutscene.scene_h);
    for (i32 y = y0; y < y1 && x1 > x0; y++)
        std::memset(c.bm.bits + (size_t)y * c.bm.row + x0, 0, (size_t)(x1 - x0));
}

// The frame gives a size when its anchor rectangle is not empty.
bool GivesSize(const ResAnimEvent& e)
{
    return e.right > e.left && e.bottom > e.top;
}

void SceneEvents(ResAnim* a, u8 events, ResAnimEvent* record)
{
    // The scene moves by the script's steps, scaled like its frames when
    // they are stretched to their anchor size.
    if ((events & CUTSCENE_PLACEMENT_EVENTS) && record && (record->dx || record->dy))
    {
        const i32 fw = g_scene_canvas.bm.w, fh = g_scene_canvas.bm.h;
        const bool scaled = GivesSize(*record) && fw > 0 && fh > 0;
        ClearSceneArea();
        cutscene.scene_x =
            (i16)(cutscene.scene_x + (scaled ? record->dx * cutscene.scene_w / fw : record->dx));
        cutscene.scene_y =
            (i16)(cutscene.scene_y + (scaled ? record->dy * cutscene.scene_h / fh : record->dy));
    }
    if (events & ANIM_EV_FRAME)
    {
        cutscene.frame_counter++;
        cutscene_draw_scene();
        cutscene_draw_subtitle(&cutscene.canvas);
        cutscene_frame_ready();
    }
    if (events & ANIM_EV_ENDED)
        cutscene_next_scene(a, events, record);
}

void EndScenes()
{
    cutscene.anim = nullptr;
    cutscene_end();
}
} // namespace

const char* cutscene_subtitle_line(i32 item)
{
    const CutsceneInfo* info = cutscene_info(cutscene.number);
    if (!info || item < 0 || item >= SubtitleCount())
        return "";
    // Items need not end in a NUL: copy no more than the item holds.
    static char line[256];
    const char* s = (const char*)ResGetRefPtr(RES_REF(info->subtitles, item));
    const i32 size = s ? anim_item_size(RES_REF(info->subtitles, item)) : 0;
    const size_t n = size > 0 ? std::min((size_t)size, sizeof line - 1) : 0;
    std::memcpy(line, s, n);
    line[n] = 0;
    return line;
}

ResAnim* cutscene_play_scene(GfxCanvas*, u32 ref, i32 position)
{
    ResBitmapItem f;
    if (!ResExists((ResId)(ref >> 16)) || !FirstFrame(ref, &f))
    {
        zulPlatform::cApp->Warning("Cutscene %d: scene resource %d is missing\n", cutscene.number,
                                   (i32)(ref >> 16));
        return nullptr;
    }
    // The frame's anchor rectangle gives its place and shown size, its first
    // corner being the hot spot; the scene sits at the position there. A
    // frame without one shows at its own size.
    i32 x0 = (i16)f.extra[0], y0 = (i16)f.extra[1], x1 = (i16)f.extra[2], y1 = (i16)f.extra[3];
    if (x1 <= x0 || y1 <= y0)
        x1 = x0 + f.bm.w, y1 = y0 + f.bm.h;
    cutscene.scene_x = (i16)(position & 0xFFFF);
    cutscene.scene_y = (i16)(position >> 16);
    cutscene.scene_w = (i16)(x1 - x0);
    cutscene.scene_h = (i16)(y1 - y0);
    if (f.bm.flags & CUTSCENE_FRAME_ABSOLUTE)
    {
        const bool screen = cutscene.canvas.bm.bits && cutscene.canvas.bm.w > 0 && cutscene.canvas.bm.h > 0;
        cutscene.scene_w = (i16)(screen ? cutscene.canvas.bm.w : 320);
        cutscene.scene_h = (i16)(screen ? cutscene.canvas.bm.h : 200);
    }
    g_scene_bits.assign((size_t)f.bm.w * f.bm.h, 0);
    canvas_init(&g_scene_canvas, g_scene_bits.data(), GFX_BMT_FLAT8, f.bm.w, f.bm.w, f.bm.h);
    ResAnim* a = AnimPlay(ref, nullptr, &g_scene_canvas, &SceneEvents);
    cutscene.frame_counter = 0;
    return a;
}

void cutscene_draw_scene()
{
    GfxCanvas& to = cutscene.canvas;
    const GfxBitmap& from = g_scene_canvas.bm;
    if (!to.bm.bits || !from.bits || cutscene.scene_w <= 0 || cutscene.scene_h <= 0 ||
        to.bm.type != GFX_BMT_FLAT8)
        return;
    // Nearest-pixel stretch, clipped to the cutscene canvas.
    for (i32 y = 0; y < cutscene.scene_h; y++)
    {
        const i32 ty = cutscene.scene_y + y;
        if (ty < 0 || ty >= to.bm.h)
            continue;
        const u8* src = from.bits + (size_t)(y * from.h / cutscene.scene_h) * from.row;
        u8* dst = to.bm.bits + (size_t)ty * to.bm.row;
        for (i32 x = 0; x < cutscene.scene_w; x++)
        {
            const i32 tx = cutscene.scene_x + x;
            if (tx >= 0 && tx < to.bm.w)
                dst[tx] = src[x * from.w / cutscene.scene_w];
        }
    }
}

void cutscene_next_scene(ResAnim*, u8, ResAnimEvent*)
{
    const CutsceneInfo* info = cutscene_info(cutscene.number);
    cutscene.scene++;
    if (!info || cutscene.scene >= info->scene_count || cutscene.skip_request)
    {
        EndScenes();
        return;
    }
    const i32 hold = info->hold[cutscene.scene];
    if (cutscene.hold && hold)
    {
        cutscene.held_scene = cutscene.scene;
        cutscene.held_value = hold;
        cutscene.hold = 0;
    }
    else if (!hold)
        cutscene.held_scene = cutscene.scene;
    cutscene.skip_request = 0;
    cutscene.anim = cutscene_play_scene(&cutscene.canvas, RES_REF(info->first_scene + cutscene.scene, 0), 0);
    if (!cutscene.anim)
    {
        EndScenes();
        return;
    }
    if (info->palette_change[cutscene.scene])
    {
        cutscene.palette_counter++;
        canvas_select(&cutscene.canvas);
        gfx8_clear(0);
        const i32 id = info->palette_base + cutscene.palette_counter;
        if (const u8* palette = cutscene_palette(id))
            palette_set_entries(0, 256, palette);
        else
            zulPlatform::cApp->Warning("Cutscene %d: palette %d is missing\n", cutscene.number, id);
    }
}

const u8* cutscene_palette(i32 id)
{
    const u8* p = (const u8*)ResFindPtr(id);
    return p && res_desc_table[id].size_in_memory >= 768 ? p : nullptr;
}

void cutscene_parse_subtitle_codes()
{
    const i32 count = SubtitleCount();
    while (cutscene.sub_item < count)
    {
        const char* s = cutscene_subtitle_line(cutscene.sub_item);
        if (s[0] != '^')
            return;
        switch (s[1])
        {
            case 'D':
                cutscene.sub_double = 1;
                break;
            case 'E':
                cutscene.sub_ended = 255;
                return;
            case 'L':
                cutscene.sub_end = cutscene.sub_start + std::atoi(s + 2);
                break;
            case 'S':
                cutscene.sub_start = std::atoi(s + 2);
                break;
            default:
                break;
        }
        cutscene.sub_item++;
    }
    // Past the last item: nothing more to show.
    cutscene.sub_ended = 255;
}

void cutscene_draw_subtitle(GfxCanvas* canvas)
{
    if (cutscene.sub_ended == 255)
        return;
    if (cutscene.frame_counter != cutscene.last_counter)
    {
        cutscene.last_counter = cutscene.frame_counter;
        if (cutscene.frame_counter >= cutscene.sub_end && cutscene.sub_showing)
        {
            cutscene.sub_item += cutscene.sub_double ? 2 : 1;
            cutscene.sub_showing = 0;
            cutscene.sub_double = 0;
            cutscene_parse_subtitle_codes();
            if (cutscene.sub_ended == 255)
                return;
        }
        if (!cutscene.sub_showing)
            cutscene.sub_showing = cutscene.frame_counter == cutscene.sub_start;
    }
    // The package may list the subtitle font yet have failed to load it.
    GfxFont* font = (GfxFont*)ResFindPtr(611);
    if (!cutscene.sub_showing || !canvas || !font)
        return;
    canvas_select(canvas);
    canvas->colour = 255;
    auto line = [&](i32 item, i32 y)
    {
        const char* text = cutscene_subtitle_line(item);
        GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn)
        (font, text, (320 - font_string_width(font, text)) / 2, y);
    };
    if (cutscene.sub_double)
    {
        line(cutscene.sub_item, 165);
        line(cutscene.sub_item + 1, 175);
    }
    else
        line(cutscene.sub_item, 170);
}

namespace
{
void Skip()
{
    cutscene.skip_request = 1;
    if (cutscene.logo)
    {
        av_movie_close(cutscene.logo);
        cutscene.logo = nullptr;
        cutscene_end();
        return;
    }
    if (cutscene.movie_mode)
        cutscene.stop_request = 1;
    else if (cutscene.anim)
    {
        // Ended at once: its end event moves on to the next scene's check.
        cutscene.anim->pending |= ANIM_EV_ENDED;
        cutscene.anim->flags |= ANIM_F_STOPPED | ANIM_F_REMOVE;
        res_anim_remove_count++;
    }
    cutscene_restart_music();
}
} // namespace

bool cutscene_mouse_skip(UiEvent* event, UiRegion*, void*)
{
    if (cutscene.number == 2)
        return true;
    const u16 presses = UI_MOUSE_PRESS(0) | UI_MOUSE_PRESS(1) | UI_MOUSE_PRESS(2);
    if (event->mouse.action & presses)
        Skip();
    return true;
}

// The game's hot-key table; tests put their own dispatcher here.
bool (*cutscene_hotkey_dispatch)(UiEvent* event) = &hotkey_dispatch;

bool cutscene_key_skip(UiEvent* event, UiRegion*, void*)
{
    if (cutscene.number != 2 &&
        ((event->type == UI_EVENT_KEY && event->key.down && event->key.code == 0x1B) ||
         (event->type == 16 && event->key.down)))
        Skip();
    if (event->type != UI_EVENT_KEY)
        return true;
    if (!cutscene_hotkey_dispatch)
    {
        hook_report_unset("cutscene", "hotkey_dispatch");
        return false;
    }
    return cutscene_hotkey_dispatch(event);
}

i32 cutscene_restart_music()
{
    if (!cutscene.music_started)
        return 0;
    music_sequencer_stop();
    music_sequencer_start();
    cutscene.music_started = 0;
    return 1;
}
