// Cutscenes: mode 6 of the mode loop. The three classic cutscenes (0 death,
// 1 intro, 2 end) play as a resource movie or as animated scenes with
// subtitles; cutscenes 64-66 are the logo movies of the Ogg movie player.
// Whatever plays is drawn into the cutscene canvas, which slice 33 shows
// (bitmap 31). A cutscene ends by requesting the mode it was started from.
//
// Usage: cutscene_init_region();         // once, at the classic start-up
//        start_cutscene(64, 0);          // from the front end or a trap
//        mode 6's row: cutscene_loop_enter / cutscene_loop_draw / cutscene_loop_exit
// Game thread.
#pragma once
#include "source/libraries/2d/gfx.h"
#include "zulEngine/source/common/ztypes.h"

struct AvMovieRecord;
struct MovieStream;
struct ResAnim;
struct UiRegion;

struct CutsceneState
{
    i8 number;
    u8 endgame;
    i16 return_mode;
    u8 saved_palette[768];
    u8 failed;
    u8 movie_mode;
    u8 hires;
    u8 engine_movie;
    AvMovieRecord* logo;
    MovieStream* stream;
    i32 movie_file;   // resource file slot, -1 none
    i32 palette_file; // "cutspal", -1 none
    u8 new_frame;
    u8 frame_shown;
    u8 stop_request;
    u8 music_started;
    // Scenes.
    u8 hold;
    i32 held_scene;
    i32 held_value;
    i32 scene;
    i32 palette_counter;
    u8 skip_request;
    ResAnim* anim;
    // Where the scene buffer shows on the cutscene canvas; a size other than
    // the buffer's stretches it.
    i16 scene_x, scene_y, scene_w, scene_h;
    // Subtitles: current item, frame window, double line, ended (255), showing.
    i32 sub_item;
    i32 sub_start, sub_end;
    u8 sub_double;
    u8 sub_ended;
    u8 sub_showing;
    u16 frame_counter;
    u16 last_counter;
    GfxCanvas canvas; // bits null: no pixel memory
};
extern CutsceneState cutscene;
// Set at start-up when the mixer opened: classic movies then play with sound
// and the cutscene music is not started for them.
extern u8 movie_audio_flag;
// The mode a cutscene started with the endgame flag returns to.
extern i32 endgame_return_mode;
extern UiRegion* cutscene_root_region;

i32 cutscene_init_region();
// Frees what cutscene_init_region made (the classic shutdown).
void cutscene_shutdown();
// Stores the cutscene to play and its endgame flag; save_current_palette
// keeps the palette (768 bytes) that the cutscene's exit puts back. The hot
// keys use them with their own mode request.
void select_cutscene(u8 number, u8 endgame);
void save_current_palette();
i32 start_cutscene(i8 number, u8 endgame);
void cutscene_loop_enter(i16 mode);
void cutscene_loop_exit(i16 mode);
void cutscene_loop_draw();
void cutscene_end();
void cutscene_frame_ready();

// The per-cutscene tables of the classic cutscenes (0-2).
struct CutsceneInfo
{
    const char* hires_item;
    const char* lowres_item;
    const char* scene_item;
    i32 movie_resource;
    const char* music; // null: none
    i32 music_sequence;
    i32 check_base;
    i32 scene_count;
    i32 first_scene;
    i32 palette_base;
    i32 subtitles;
    u8 palette_change[19];
    u8 hold[19];
};
// Null for a number without a classic table.
const CutsceneInfo* cutscene_info(i32 number);
// The logo movie file of 64-66, null otherwise.
const char* cutscene_logo_file(i32 number);

// Scenes and subtitles (cutsceneScenes.cpp).
// Position: x in the low 16 bits, y in the high ones.
// A scene's first frame with this bit in its bitmap flags is placed
// absolutely: the scene fills the screen from the position on. Otherwise
// its anchor rectangle gives the size and its first corner the hot spot.
#define CUTSCENE_FRAME_ABSOLUTE 0x8000
// The animation events that move a scene (motion and depth steps).
#define CUTSCENE_PLACEMENT_EVENTS 0xE2
ResAnim* cutscene_play_scene(GfxCanvas* canvas, u32 ref, i32 position);
// Copies the scene buffer into the cutscene canvas at the scene's place.
void cutscene_draw_scene();
void cutscene_next_scene(ResAnim* anim, u8 events, struct ResAnimEvent* record);
void cutscene_parse_subtitle_codes();
// The 768 bytes of a loaded palette resource; null when the package lacks it.
const u8* cutscene_palette(i32 id);
void cutscene_draw_subtitle(GfxCanvas* canvas);
bool cutscene_mouse_skip(struct UiEvent* event, UiRegion* region, void* data);
bool cutscene_key_skip(struct UiEvent* event, UiRegion* region, void* data);
i32 cutscene_restart_music();
// The hot keys' dispatcher (the per-frame input fills it at start-up): the
// key handler passes every keyboard event on to it and answers with its
// answer. Unset, the event is named once in the log and not taken.
extern bool (*cutscene_hotkey_dispatch)(struct UiEvent* event);
// The scenes' text (font 611) for one line of the subtitle resource.
const char* cutscene_subtitle_line(i32 item);
