/*
 * Runs one cutscene as a mode of the mode loop, from the request to play it to the return to
 * another mode. The number and endgame flag are stored first; entering the mode then opens a logo
 * movie, a classic movie or a chain of animated scenes, and each draw advances it and hands
 * finished frames to the slice set. Frame callbacks only mark a new frame, and ending only
 * requests the next mode, so streams and canvas stay valid until the exit handler releases them. A
 * failed start sets a flag that the next draw turns into an ending. All of this shares the one
 * global state, so one cutscene plays at a time.
 */
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/gamesys/cutscene/cutscene.h"
#include "source/tarvo/gamesys/cutscene/textScroller.h"

#include <cstring>

#include "source/tarvo/core/menuHooks.h"
#include "source/host/vdGameHooks.h"
#include "source/host/vdResourceItems.h"
#include "source/present/vdSliceSet.h"
#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxint.h"
#include "source/libraries/anim/anim.h"
#include "source/libraries/movie/av_movie.h"
#include "source/libraries/movie/movtxtcb.h"
#include "source/libraries/movie/tw_movie.h"
#include "source/libraries/res/res.h"
#include "source/libraries/snd/ail/sndtimer.h"
#include "source/libraries/tw/twmsg.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/startup.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/sound/mlimbs.h"
#include "source/tarvo/sound/soundSettings.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"
#include "source/tarvo/gamesys/cursorSlice.h"
#include "source/tarvo/objects/levelMapState.h"

CutsceneState cutscene = {};
u8 movie_audio_flag = 0;
i32 endgame_return_mode = LOOP_EMPTY;
UiRegion* cutscene_root_region = nullptr;

namespace
{
// The scene with index i is resource first_scene + i. The palette number rises by one at each
// later scene whose palette_change is set: the death cutscene starts with palette 3, keeps it for
// scene 1 and takes palette 4 at scene 2.
const CutsceneInfo k_info[3] = {
    {"svga_death", "lowres_death", "anim_death", 3031, nullptr, 0, 30, 3, 33, 3, 2163, {1, 0, 1}, {2, 0, 1}},
    {"svga_intro",
     "lowres_intro",
     "anim_intro",
     3030,
     "introthm.xmi",
     1,
     425,
     19,
     444,
     5,
     2162,
     {1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1},
     {4, 0, 0, 0, 2, 0, 2, 0, 3, 0, 0, 1, 2, 0, 3, 0, 0, 2, 0}},
    {"svga_end", "lowres_end", "anim_end", 3032, "end.xmi", 2, 465, 3, 468, 18, 2164, {1, 1, 1}, {1, 1, 1}},
};
const char* const k_logo_files[3] = {"movies/Pellmoor.ogv", "movies/Zul.ogv", "movies/Harrow.ogv"};

UiFocusContext g_focus;
// True while cutscene_loop_exit calls cutscene_end, which must then respect the mode change
// already under way.
bool g_in_exit = false;
UiCursor g_pointer;
u8* g_audio_buffers[2];
// The classic movie's work buffer.
u8 g_movie_buffer[0xD8000];
// The playing stream keeps a pointer to this, so it has to outlive StartMovie.
MovieSubtitleState g_text_state;

// Only records the wish: the mode loop makes the change later, so callers go on running in the
// current mode.
void RequestMode(i16 mode)
{
    loop_requested = mode;
    game_request_flags |= LOOP_CHANGE_PENDING;
}

void HidePointer(bool hidden)
{
    hide_pointer(hidden);
}

// Null bits mean that there is no pixel memory, which makes a repeated call harmless and lets the
// draw step test for a canvas.
void FreeCanvas()
{
    delete[] cutscene.canvas.bm.bits;
    cutscene.canvas.bm.bits = nullptr;
}

void AllocCanvas(u8 type, i32 w, i32 h)
{
    FreeCanvas();
    const i32 bpp = type == GFX_BMT_FLAT32B || type == GFX_BMT_FLAT32 ? 4 : 1;
    // The trailing () zeroes the pixels, so nothing stale shows before the first frame is drawn.
    u8* bits = new u8[(size_t)w * h * bpp]();
    canvas_init(&cutscene.canvas, bits, type, w, w, h);
}

// Opens an item's base file; with all set, every resource is loaded and the
// patch files are merged over it. -1 when the base file does not open.
i32 OpenItem(const char* item, bool all)
{
    return vd::ResourceItemOpen(item, all);
}

void Fail()
{
    cutscene.failed = 1;
}

// Chooses the best form that opens. Setting 2 tries the high-resolution movie, then the
// low-resolution one, then the scenes; 0 goes straight to the scenes; other values start at the
// low-resolution movie. Without the setting, 2 is used.
bool PrepareClassic(const CutsceneInfo& info)
{
    zulCvar* setting = Cvar_Find("cutscene_type");
    const i32 type = setting ? setting->GetInt() : 2;
    cutscene.movie_file = -1;
    cutscene.palette_file = -1;
    if (type == 2)
    {
        cutscene.movie_file = OpenItem(info.hires_item, false);
        if (cutscene.movie_file >= 0)
        {
            cutscene.hires = 1;
            cutscene.movie_mode = 1;
            return true;
        }
        zulPlatform::cApp->Warning("Could not open SVGA movie %s\n", info.hires_item);
    }
    cutscene.hires = 0;
    if (type != 0)
    {
        cutscene.movie_file = OpenItem(info.lowres_item, false);
        if (cutscene.movie_file >= 0)
        {
            cutscene.movie_mode = 1;
            return true;
        }
    }
    cutscene.movie_mode = 0;
    cutscene.movie_file = OpenItem(info.scene_item, true);
    if (cutscene.movie_file < 0)
    {
        zulPlatform::cApp->Warning("Cutscene %d: could not open %s\n", cutscene.number, info.scene_item);
        return false;
    }
    cutscene.palette_file = OpenItem("cutspal", true);
    if (cutscene.palette_file < 0)
    {
        zulPlatform::cApp->Warning("Cutscene %d: could not open cutspal\n", cutscene.number);
        // Closed here because the exit handler leaves the files alone after a failed start.
        ResCloseResFile(cutscene.movie_file, true);
        cutscene.movie_file = -1;
        return false;
    }
    return true;
}

// Slots from 0 up are open files. Resetting both to -1 keeps a second call from closing them
// again.
void CloseFiles()
{
    if (cutscene.movie_file >= 0)
        ResCloseResFile(cutscene.movie_file, true);
    if (cutscene.palette_file >= 0)
        ResCloseResFile(cutscene.palette_file, true);
    cutscene.movie_file = cutscene.palette_file = -1;
}

// Does nothing because the subtitle state is a static object, with no allocation to give back.
void ReleaseTextState(MovieSubtitleState*) {}

bool StartMovie(const CutsceneInfo& info)
{
    MovieStream* m = tw_movie_open(info.movie_resource, g_movie_buffer, (i32)sizeof g_movie_buffer);
    if (!m)
    {
        zulPlatform::cApp->Warning("Cutscene %d: could not open movie %d\n", cutscene.number,
                                   info.movie_resource);
        return false;
    }
    cutscene.stream = m;
    // Width and height are 16-bit little-endian values in the movie's header. A size of 0 falls
    // back to 320 by 200.
    const i32 w = m->header[24] | m->header[25] << 8, h = m->header[26] | m->header[27] << 8;
    // The canvas is a third taller than the picture: a movie 150 lines high gets 150 * 4 / 3 = 200
    // lines.
    AllocCanvas(GFX_BMT_FLAT8, w > 0 ? w : 320, h > 0 ? h * 4 / 3 : 200);
    g_text_state = {};
    g_text_state.font = (i16)(cutscene.hires ? 1845 : 611);
    g_text_state.foreground = 255;
    g_text_state.background = 0;
    g_text_state.language = vd::ResourceItemCutsceneTag();
    g_text_state.cleared = 1;
    g_text_state.centre = 3;
    m->subtitles = &g_text_state;
    m->text_callback = &movie_text_chunk;
    movie_subtitle_release = &ReleaseTextState;
    // Tags are four characters packed with the first in the lowest byte, the form the language
    // value is compared in.
    const u32 str_tag = 'S' | 'T' << 8 | 'R' << 16 | (u32)' ' << 24;
    // With this tag the subtitles are loaded from the cutscene's own text resource, and the tag is
    // changed to "STD " for the movie's text chunks.
    if (g_text_state.language == str_tag && info.subtitles)
    {
        movie_subtitles_from_resource = true;
        g_text_state.language = 'S' | 'T' << 8 | 'D' << 16 | (u32)' ' << 24;
        movie_subtitles_load(info.subtitles);
    }
    else
        movie_subtitles_from_resource = false;
    m->frame_callback = [](MovieStream*) { cutscene_frame_ready(); };
    movie_settings.sound = movie_audio_flag != 0;
    tw_movie_fill_buffer(m, 35);
    m->canvas = &cutscene.canvas;
    m->playing = true;
    m->more = true;
    // A nonzero 16-bit value here means that the header carries a palette, 256 colours starting at
    // its byte 256.
    if (m->header[30] | m->header[31] << 8)
        palette_set_entries(0, 256, m->header + 256);
    m->start_time = game_clock_fix_seconds;
    return true;
}

bool StartScenes(const CutsceneInfo& info)
{
    cutscene.held_value = info.hold[0];
    // The first hold value says how many resources from check_base on must exist before anything
    // plays: for the death cutscene it is 2, so 30 and 31 are checked.
    for (i32 i = 0; i < cutscene.held_value; i++)
        if (!ResFindPtr(info.check_base + i))
        {
            zulPlatform::cApp->Warning("Cutscene %d: resource %d is missing\n", cutscene.number,
                                       info.check_base + i);
            return false;
        }
    if (!cutscene_palette(info.palette_base) || !ResFindPtr(info.first_scene))
    {
        zulPlatform::cApp->Warning("Cutscene %d: scene %d or palette %d is missing\n", cutscene.number,
                                   info.first_scene, info.palette_base);
        return false;
    }
    cutscene.held_scene = cutscene.palette_counter = cutscene.scene = 0;
    cutscene.skip_request = 0;
    // The subtitle state must be reset before the codes are parsed, since parsing goes on from
    // sub_item and adds a line's length to sub_start.
    cutscene.sub_showing = cutscene.sub_double = cutscene.sub_ended = 0;
    cutscene.sub_item = 0;
    cutscene.sub_start = cutscene.sub_end = 0;
    cutscene_parse_subtitle_codes();
    // The first line shows at once if it starts at frame 1; later ones are switched on as the
    // frame counter reaches their start.
    cutscene.sub_showing = cutscene.sub_start == 1;
    // Allocated before the scene is played, because a scene with an absolute first frame takes its
    // shown size from this canvas.
    AllocCanvas(GFX_BMT_FLAT8, 320, 200);
    canvas_select(&cutscene.canvas);
    gfx8_clear(0);
    cutscene.anim = cutscene_play_scene(&cutscene.canvas, RES_REF(info.first_scene, 0), 0);
    palette_set_entries(0, 256, cutscene_palette(info.palette_base));
    return cutscene.anim != nullptr;
}
} // namespace

const CutsceneInfo* cutscene_info(i32 number)
{
    return number >= 0 && number < 3 ? &k_info[number] : nullptr;
}

const char* cutscene_logo_file(i32 number)
{
    // Maps 64, 65 and 66 to entries 0, 1 and 2; other numbers give null, which the enter handler
    // treats as a failed start.
    return number >= 64 && number <= 66 ? k_logo_files[number - 64] : nullptr;
}

// Builds the region and focus chain that receive skip input, and returns 0, or 7 when the region
// cannot be created. The focus only becomes current when a cutscene is entered.
i32 cutscene_init_region()
{
    UiRect r{0, 0, 320, 200};
    // Flag 0x1000: the library owns the region's memory.
    cutscene_root_region = create_region_alloc(nullptr, &r, 0, 0x000F, nullptr);
    if (!cutscene_root_region)
        return 7;
    i32 id;
    install_region_handler(cutscene_root_region, UI_EVENT_KEY, &cutscene_key_skip, nullptr, &id);
    install_region_handler(cutscene_root_region, UI_EVENT_MOUSE_BUTTON, &cutscene_mouse_skip, nullptr, &id);
    // Event 16 is the gamepad-button event; the key handler skips on any button press, but on the
    // keyboard only on Escape.
    install_region_handler(cutscene_root_region, 16, &cutscene_key_skip, nullptr, &id);
    init_focus_context(&g_focus, cutscene_root_region, &g_pointer);
    // The chain's one entry, the root for every event kind: without it the
    // skip handlers never see a key or a click.
    UiFocusContext* const previous = ui_current_focus;
    ui_current_focus = &g_focus;
    push_focus(cutscene_root_region, -1);
    // Puts the caller's focus back, as the swap was needed only to fill this chain.
    ui_current_focus = previous;
    movie_audio_flag = classic_audio_open;
    g_audio_buffers[0] = g_audio_buffers[1] = nullptr;
    if (movie_audio_flag)
    {
        g_audio_buffers[0] = new u8[0x4000];
        g_audio_buffers[1] = new u8[0x4000];
    }
    movie_settings.sound = movie_audio_flag != 0;
    // The zeroed state would read as slot 0 being open, so both slots are set to -1 explicitly.
    cutscene.movie_file = cutscene.palette_file = -1;
    return 0;
}

void cutscene_shutdown()
{
    free_text_scroller();
    delete[] g_audio_buffers[0];
    delete[] g_audio_buffers[1];
    g_audio_buffers[0] = g_audio_buffers[1] = nullptr;
    // The focus context refers to the region, so it is released first.
    free_focus_context(&g_focus);
    if (cutscene_root_region)
        destroy_region(cutscene_root_region);
    cutscene_root_region = nullptr;
}

i32 start_cutscene(i8 number, u8 endgame)
{
    select_cutscene((u8)number, endgame);
    save_current_palette();
    cutscene.return_mode = loop_current;
    // The enter handler copies return_mode from this variable, so it must be set as well or the
    // cutscene would return to an older mode.
    loop_return_mode = loop_current;
    RequestMode(LOOP_CUTSCENE);
    cutscene.stop_request = 0;
    return 0;
}

void select_cutscene(u8 number, u8 endgame)
{
    cutscene.number = (i8)number;
    cutscene.endgame = endgame;
}

void save_current_palette()
{
    memcpy(cutscene.saved_palette, gfx_palette, sizeof cutscene.saved_palette);
}

// Opens whatever the stored number names and resets the playback state. On failure it sets the
// failed flag and returns, leaving it to the next draw to request the way out.
void cutscene_loop_enter(i16)
{
    HidePointer(true);
    cutscene.frame_shown = 0;
    FreeCanvas();
    if (tarvo::Interface().ScreenStateNoView())
        loop_flags_extra |= 4;
    else
        loop_flags_extra &= ~4u;
    tarvo::Interface().ShowMessageLine("");
    cutscene.engine_movie = 0;
    cutscene.logo = nullptr;
    cutscene.stream = nullptr;
    cutscene.anim = nullptr;
    // Cleared before any early return, so that the exit handler finds no leftover slots or
    // pointers from the previous cutscene.
    cutscene.movie_file = cutscene.palette_file = -1;
    cutscene.return_mode = loop_return_mode;
    const i32 n = cutscene.number;
    const CutsceneInfo* info = cutscene_info(n);
    if (n >= 64)
    {
        const char* file = cutscene_logo_file(n);
        AvMovieRecord* m = file ? avMoviePrepare(file) : nullptr;
        if (!m)
        {
            if (file)
                lib_warning("Cutscene %d, avMoviePrepare returned NULL! file = %s\n", n, file);
            Fail();
            return;
        }
        cutscene.engine_movie = 1;
        cutscene.logo = m;
        AvMovieView* v = av_movie_view(m);
        v->pan = 64;
        v->volume = audiolog_vol.GetInt();
        if (v->has_sound)
            av_movie_set_audio_volume(m);
        v->frame_callback = [](AvMovieRecord*) { cutscene_frame_ready(); };
    }
    else if (!info)
    {
        // Numbers without a classic table (a trap can pass any).
        zulPlatform::cApp->Warning("Cutscene %d does not exist\n", n);
        Fail();
        return;
    }
    else if (!PrepareClassic(*info))
    {
        Fail();
        return;
    }
    zulPlatform::cApp->Printf("Playing cutscene %d\n", n);
    // Cleared only after opening succeeded, since the failing branches above return with the flag
    // set.
    cutscene.failed = 0;
    hotkey_context = HOTKEY_CONTEXT_FRONT_END;
    ui_current_focus = &g_focus;
    loop_flags_extra |= 1;
    // A logo movie has no scenes or classic music, and its canvas waits until the decoder knows
    // the frame size.
    if (n >= 64)
        return;
    cutscene.hold = 1;
    // A start that fails halfway releases its stream, files and canvas here, because the exit
    // handler skips the files when the failed flag is set.
    if (cutscene.movie_mode ? !StartMovie(*info) : !StartScenes(*info))
    {
        if (cutscene.stream)
            tw_movie_close(cutscene.stream);
        cutscene.stream = nullptr;
        CloseFiles();
        FreeCanvas();
        Fail();
        return;
    }
    // Separate music starts only if none is running for a cutscene, music is on and the table
    // names a piece. A classic movie with working audio plays its own sound instead.
    if (!cutscene.music_started && music_on && info->music && !(cutscene.movie_mode && movie_audio_flag))
        cutscene.music_started = music_play_xmidi(info->music, info->music_sequence) != -1;
    cutscene.new_frame = 1;
}

void cutscene_loop_draw()
{
    if (cutscene.failed)
        cutscene_end();
    // Bit 0 asks for a new frame. It is cleared at the end of a full pass, so repeated calls
    // without a new request do no work.
    if (!(game_request_flags & 1))
        return;
    if (cutscene.logo)
    {
        AvMovieView* v = av_movie_view(cutscene.logo);
        // The size is known only after decoding has begun, so the canvas is made on the first draw
        // that has one, and playback starts then.
        if (!cutscene.canvas.bm.bits && v->frame_width > 0 && v->frame_height > 0)
        {
            AllocCanvas(GFX_BMT_FLAT32B, v->frame_width, v->frame_height);
            v->target = &cutscene.canvas.bm;
            v->playing = true;
        }
        // Once a canvas exists, a movie that is no longer playing has reached its end.
        if (cutscene.canvas.bm.bits)
        {
            if (v->playing)
            {
                if (v->ready)
                {
                    av_movie_pump_audio(cutscene.logo);
                    av_movie_sync_frame(cutscene.logo);
                }
            }
            else
                cutscene_end();
        }
        // A movie that cannot decode never learns its size.
        if (v->failed && !v->playing)
            cutscene_end();
    }
    if (cutscene.stream)
    {
        if (cutscene.stop_request)
            cutscene_end();
        else
        {
            tw_movie_update(cutscene.stream);
            // Checked again because the update itself can finish the movie. The stream stays open
            // here and is closed by the exit handler.
            if (cutscene.stop_request || !cutscene.stream->playing)
                cutscene_end();
        }
    }
    // The update calls back into the scene code, which draws the frame and its subtitle, moves to
    // the next scene, or ends the cutscene and clears anim.
    if (cutscene.anim)
        AnimUpdateAll();
    // The bitmap is passed on only when a callback has reported a new frame.
    if (cutscene.new_frame && cutscene.canvas.bm.bits)
    {
        cutscene.frame_shown = 1;
        cutscene.new_frame = 0;
        vd::cSlices->SetBitmap(31, &cutscene.canvas.bm);
    }
    game_request_flags &= ~1u;
    // The slice stays unshown until a first frame has been handed over.
    if (cutscene.frame_shown)
        vd::cSlices->Show(33);
}

// Releases what entering and drawing made. The stream and animation draw into the canvas, so they
// go before its pixels are freed.
void cutscene_loop_exit(i16)
{
    loop_flags_extra &= ~1u;
    HidePointer(false);
    // Logo movies play in 32-bit colour and leave the palette alone, so restoring it concerns the
    // classic cutscenes only.
    if (!cutscene.engine_movie)
    {
        if (cutscene.stream)
            tw_movie_close(cutscene.stream);
        cutscene.stream = nullptr;
        if (cutscene.anim)
        {
            cutscene.anim->flags |= ANIM_F_REMOVE;
            AnimUpdateAll();
            cutscene.anim = nullptr;
        }
        if (!cutscene.failed)
            CloseFiles();
        // The music is left as it is when another cutscene follows or the program is quitting
        // (-1).
        if (loop_requested != LOOP_CUTSCENE && loop_requested != -1)
            cutscene_restart_music();
        // The saved colours go back to three places: the palette array, the packed colours derived
        // from it and the entries set for display.
        memcpy(gfx_palette, cutscene.saved_palette, sizeof gfx_palette);
        for (int i = 0; i < 256; i++)
            gfx_packed_colours[i] =
                gfx_pack_colour(gfx_palette[3 * i], gfx_palette[3 * i + 1], gfx_palette[3 * i + 2]);
        palette_set_entries(0, 256, gfx_palette);
    }
    if (cutscene.logo)
    {
        av_movie_close(cutscene.logo);
        cutscene.logo = nullptr;
        // Reached only if the logo was still open; after a skip the pointer is already null and
        // the ending has been requested.
        g_in_exit = true;
        cutscene_end();
        g_in_exit = false;
    }
    cutscene.engine_movie = 0;
    FreeCanvas();
    // The scenes selected the cutscene canvas, whose pixels are now gone, so drawing is pointed
    // back at the screen.
    if (gfx_screen_canvas)
        canvas_select(gfx_screen_canvas);
}

// Requests the mode to go to and leaves all releasing to the exit handler, so it can be called
// from within a draw or an input handler.
void cutscene_end()
{
    if (!g_in_exit)
        zulPlatform::cApp->Printf("Cutscene %d ended\n", cutscene.number);
    const i16 mode = cutscene.endgame ? (i16)endgame_return_mode : cutscene.return_mode;
    // The automap is not requested for a player who lacks its ware or is in cyberspace.
    const bool automap_blocked =
        mode == LOOP_AUTOMAP && (!player_has_automap_ware() || player_in_cyberspace());
    // From the exit operation a change is already being applied: a quit
    // stays a quit, and the mode being entered is not requested again.
    if (!automap_blocked && !(g_in_exit && (loop_requested < 0 || loop_requested == mode)))
        RequestMode(mode);
    cutscene.endgame = 0;
    // After the end cutscene the menu is set to open on the end text page.
    if (cutscene.number == 2)
        menu_state.base_page = MENU_END_TEXT;
}

// Called by both movie players and the scene code; it only sets a flag, and the next draw that
// runs passes the canvas on.
void cutscene_frame_ready()
{
    cutscene.new_frame = 1;
}
