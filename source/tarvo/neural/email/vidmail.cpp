/*
 * Plays a fixed intro animation and then a video's segments in a box over the 3D view, one
 * resource animation at a time. vidmail_start checks that the resources are loaded and starts the
 * intro, whose size opens the view. From then on vidmail_update drives it each frame: the
 * animation library calls Owner, which copies the frame to the display canvas or flags the end,
 * and that flag makes the update start the next segment. After the last one the view stays open
 * until vidmail_close. Stopping comes before closing, because closing drops the canvases the
 * animation draws into.
 */
#include "source/tarvo/neural/email/vidmail.h"

#include <cstring>
#include <vector>

#include "source/host/vdResourceItems.h"
#include "source/present/vdSliceSet.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/anim/anim.h"
#include "source/libraries/tw/twmsg.h"
#include "source/libraries/ui/event.h"
#include "source/libraries/ui/region.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/neural/email/emailReader.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/uiDraw.h"
#include "zulEngine/source/core/cvar.h"

// Ids run on from each first one: the last video plays 0xA51 to 0xA55 and needs 0xA45 to 0xA49.
const VidmailVideo vidmail_videos[VIDMAIL_VIDEOS] = {
    {1, 0xA4C, 0xA40}, {1, 0xA4D, 0xA41}, {1, 0xA4E, 0xA42},
    {2, 0xA4F, 0xA43}, {1, 0xA57, 0xA4B}, {5, 0xA51, 0xA45},
};
// Cleared by vidmail_close, not by the end of the last segment, so a click can still close a
// finished video.
u8 vidmail_playing = 0;
u8 vidmail_segment_done = 0;
i32 vidmail_video = 0;
// Index of the segment to start next; it is 0 while the intro plays.
i32 vidmail_segment = 0;
// Set when the video itself paused the game, so a pause that was there before survives the close.
u8 vidmail_paused_game = 0;
i32 vidmail_file = -1;
GfxCanvas vidmail_frame_canvas;
GfxCanvas vidmail_display_canvas;
UiRegion vidmail_region;

namespace
{
// The 3D view's size in panel units: a larger animation is refused.
constexpr i32 VIEW_W = 268, VIEW_H = 108;
// Non-null while there is playback to stop; vidmail_stop_playback returns at once without it.
ResAnim* s_anim = nullptr;
std::vector<u8> s_frame_pixels, s_second_pixels, s_display_pixels;
GfxCanvas s_second_canvas;
bool s_focus = false;
// The plain arrow stands over the video (a click closes it) on the game
// screen's global cursor stack while the video's view is open.
bool s_cursor_pushed = false;

void Owner(ResAnim*, u8 events, ResAnimEvent*)
{
    if (events & ANIM_EV_FRAME)
    {
        canvas_push(&vidmail_display_canvas);
        // The display canvas can be up to three columns wider than the frame, so it is cleared
        // before the frame is drawn.
        GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
        ui_draw_bitmap_at(&vidmail_frame_canvas.bm, 0, 0);
        canvas_pop();
        if (vd::cSlices)
            vd::cSlices->MarkDirty(24);
    }
    if (events & ANIM_EV_ENDED)
        vidmail_segment_done = 1;
}

// The first resource video v needs that is not loaded, or -1.
i32 MissingResource(u8 v)
{
    if (!ResFindPtr(0xA4A))
        return 0xA4A;
    for (i32 k = 0; k < vidmail_videos[v].segments; ++k)
        if (!ResFindPtr(vidmail_videos[v].first_required + k))
            return vidmail_videos[v].first_required + k;
    return ResFindRefPtr(RES_REF(VIDMAIL_INTRO, 0)) ? -1 : VIDMAIL_INTRO;
}

void Unpause()
{
    // toggle_pause flips the state, so it is called only while the pause still holds.
    if (paused)
        toggle_pause(0, nullptr, 0);
}
} // namespace

u8 vidmail_start(u8 v)
{
    if (v >= VIDMAIL_VIDEOS)
        return 1;
    // The running video is ended completely, so its file, region, cursor and pause do not carry
    // over into the new one.
    if (vidmail_playing)
    {
        vidmail_stop_playback();
        vidmail_close();
    }
    vidmail_video = v;
    // Opened before the check below, which looks for the resources this file brings.
    vidmail_file = vd::ResourceItemOpen("vidmail", true);
    // The required resources and the intro are loaded before the first
    // frame; a package without them leaves the mail to be read as text.
    if (const i32 missing = MissingResource(v); missing >= 0)
    {
        tw_warning("Video mail %d cannot play: resource %04X is missing\n", (i32)v, missing);
        if (vidmail_file >= 0)
            ResCloseResFile(vidmail_file, true);
        vidmail_file = -1;
        return 1;
    }
    vidmail_paused_game = 0;
    zulCvar* freeze = Cvar_Find("vmail_freeze");
    if (freeze && freeze->GetInt() != 0 && !paused)
    {
        toggle_pause(0, nullptr, 0);
        vidmail_paused_game = 1;
    }
    if (sound_digital_available)
        play_sound_effect(92, 1, 0, 0, 0);
    vidmail_playing = 1;
    vidmail_segment = 0;
    if (!vidmail_play_segment(RES_REF(VIDMAIL_INTRO, 0)))
        vidmail_stop_playback();
    return 0;
}

bool vidmail_play_segment(ResRef ref)
{
    const u8* item = (const u8*)ResFindRefPtr(ref);
    // The size is tested before the header is read: width at byte 0, height at byte 2, flags at
    // byte 12.
    if (!item || anim_item_size(ref) < ANIM_ITEM_HEADER)
        return false;
    i16 w, h;
    u16 flags;
    std::memcpy(&w, item, 2);
    std::memcpy(&h, item + 2, 2);
    std::memcpy(&flags, item + 12, 2);
    if (w <= 0 || h <= 0 || w > VIEW_W || h > VIEW_H)
        return false;
    // The intro opens the view; later segments find the bits set and draw into the same canvas.
    // vidmail_close resets the canvas, so the next video opens a view of its own size.
    if (!vidmail_frame_canvas.bm.bits)
        vidmail_open_view(w, h);
    // Bit 0 comes from the animation's flags; the canvas keeps its other bits.
    vidmail_frame_canvas.bm.flags = (u16)((vidmail_frame_canvas.bm.flags & ~1u) | (flags & 1u));
    s_anim = AnimPlay(ref, nullptr, &vidmail_frame_canvas, &Owner);
    // Left set, this would make the next update skip to the following segment.
    vidmail_segment_done = 0;
    return s_anim != nullptr;
}

void vidmail_open_view(i32 width, i32 height)
{
    // Rounds the row up to a multiple of four: a width of 205 gives 208.
    const i32 row = (width + 3) & ~3;
    if (vd::cSlices)
        vd::cSlices->CreateCanvas(&vidmail_display_canvas, 24, row, row, height);
    else
    {
        s_display_pixels.assign((size_t)row * height, 0);
        canvas_init(&vidmail_display_canvas, s_display_pixels.data(), GFX_BMT_FLAT8, row, row, height);
    }
    s_frame_pixels.assign((size_t)width * height, 0);
    s_second_pixels.assign((size_t)width * height, 0);
    canvas_init(&vidmail_frame_canvas, s_frame_pixels.data(), GFX_BMT_FLAT8, width, width, height);
    canvas_init(&s_second_canvas, s_second_pixels.data(), GFX_BMT_FLAT8, width, width, height);
    std::memset(&vidmail_region, 0, sizeof vidmail_region);
    UiRect r = {60, 30, (i16)(60 + width), (i16)(30 + height)};
    if (create_region(&game_view_region, &vidmail_region, &r, 15, 0x0F, nullptr) == 0)
    {
        i32 id = 0;
        const i32 mask = UI_EVENT_KEY | UI_EVENT_MOUSE_BUTTON | UI_EVENT_MOUSE_MOTION;
        install_region_handler(&vidmail_region, mask, &vidmail_click_handler, nullptr, &id);
        // Remembered so that vidmail_close releases the focus only if it was taken.
        s_focus = push_focus(&vidmail_region, mask) == UI_OK;
    }
    if (push_cursor(&game_screen_focus.cursors, &game_screen_default_cursor) == UI_OK)
    {
        s_cursor_pushed = true;
        refresh_cursor();
    }
}

void vidmail_update()
{
    if (!vidmail_playing)
        return;
    // The pause made for this video has been ended elsewhere, so the video ends with it.
    if (vidmail_paused_game && !paused)
    {
        vidmail_stop_playback();
        vidmail_close();
        return;
    }
    // Owner runs inside this call, so an animation that ends is followed up in the same frame.
    AnimUpdateAll();
    if (vidmail_segment_done)
    {
        const VidmailVideo& v = vidmail_videos[vidmail_video];
        // A video of two segments starts 0 and 1 on successive ends and stops at index 2. The done
        // flag then stays set, and the repeated stops do nothing.
        if (vidmail_segment < v.segments)
        {
            if (!vidmail_play_segment(RES_REF(v.first_segment + vidmail_segment, 0)))
                vidmail_stop_playback();
            ++vidmail_segment;
        }
        else
            vidmail_stop_playback();
    }
    if (vidmail_playing && vd::cSlices)
        vd::cSlices->Show(26);
}

void vidmail_stop_playback()
{
    if (!s_anim)
        return;
    // Marks every animation in the list, not just the video's, and counts each for removal.
    if (res_anim_list.node_size)
        for (LListNode* n = res_anim_list.head.next; n && n != &res_anim_list.tail; n = n->next)
        {
            ((ResAnim*)n)->flags |= ANIM_F_STOPPED | ANIM_F_REMOVE;
            ++res_anim_remove_count;
        }
    // The marked animations are processed before the file with their data is closed.
    AnimUpdateAll();
    s_anim = nullptr;
    if (vidmail_file >= 0)
        ResCloseResFile(vidmail_file, true);
    vidmail_file = -1;
}

void vidmail_close()
{
    vidmail_frame_canvas = GfxCanvas{};
    s_second_canvas = GfxCanvas{};
    s_frame_pixels.clear();
    s_second_pixels.clear();
    vidmail_display_canvas = GfxCanvas{};
    s_display_pixels.clear();
    if (vidmail_region.r)
    {
        if (s_focus)
            release_focus(&vidmail_region, UI_EVENT_KEY | UI_EVENT_MOUSE_BUTTON | UI_EVENT_MOUSE_MOTION);
        s_focus = false;
        destroy_region(&vidmail_region);
        std::memset(&vidmail_region, 0, sizeof vidmail_region);
    }
    if (s_cursor_pushed)
    {
        // Only the arrow the view pushed comes off, from the stack it went
        // on: the other screen's stack may hold a cursor of its own (an
        // object held on the cursor), and a cursor pushed later stays on top.
        UiCursorStack& s = game_screen_focus.cursors;
        // Searches from the top and leaves entry 0 alone. With three entries and the arrow at 1,
        // entry 2 moves down to 1 and the count becomes 2.
        for (i32 k = s.count - 1; k >= 1; --k)
            if (s.items[k] == &game_screen_default_cursor)
            {
                std::memmove(&s.items[k], &s.items[k + 1], sizeof(UiCursor*) * (size_t)(s.count - 1 - k));
                --s.count;
                break;
            }
        s_cursor_pushed = false;
        refresh_cursor();
    }
    reader_close();
    inventory_set_page(inventory_return_page);
    if (vidmail_paused_game)
    {
        vidmail_paused_game = 0;
        Unpause();
    }
    vidmail_playing = 0;
}

// Only a press of button 0 ends the video; other events change nothing, yet also return true.
bool vidmail_click_handler(UiEvent* event, UiRegion*, void*)
{
    if (vidmail_playing && event->type == UI_EVENT_MOUSE_BUTTON && (event->mouse.action & UI_MOUSE_PRESS(0)))
    {
        vidmail_stop_playback();
        vidmail_close();
    }
    return true;
}
