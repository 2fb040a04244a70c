// The game console of MFD function 27: a menu of up to eight small games
// that the game software unlocks, each run inside the MFD's drawing area
// at a fixed step rate taken from the game clock. The running game's state
// is the first 32 bytes of the player record's puzzle record (S[n] below),
// valid while the console's tag in the puzzle save area names it.
//
// Usage: games_install();                  // fills MFD row 27 and the ware slot
//        games_ware_activate(0, 1);        // the game software switched on
//        games_start(GAME_TTT);            // what a menu click does
#pragma once
#include "source/tarvo/mfd/mfd.h"
#include "zulEngine/source/common/ztypes.h"

#define GAME_DUEL 0
#define GAME_DEFENCE 1
#define GAME_LANES 2
#define GAME_WALL 3
#define GAME_TILES 4
#define GAME_TTT 5
#define GAME_EMPTY 6
#define GAME_STAR 7
#define GAME_MENU 8
#define GAMES_COUNT 9
#define GAMES_STRINGS 0x883
#define GAMES_STATE_SIZE 32
#define GAMES_SAVER_FRAMES 1800
#define GAMES_END_SCREEN 1120

typedef bool (*GameMouseFn)(MfdRecord* mfd, UiEvent* event);
typedef void (*GameInitFn)();
typedef void (*GameExposeFn)(MfdRecord* mfd, u8 flags);
extern GameMouseFn games_mouse_table[GAMES_COUNT];
extern GameInitFn games_init_table[GAMES_COUNT];
extern GameExposeFn games_expose_table[GAMES_COUNT];

// The running game's state block and the timing words.
u8* games_state();
extern i32 games_t_acc;
extern u32 games_t_mark;
// The game time at which the step clock last advanced.
extern u32 games_t_seen;
// The saver's line ring.
extern u8 games_saver_ring[12][5];
extern u8 games_saver_index;
// Where the pointer is, in classic units, for play on an MFD (replaceable
// by tests); games_read_pointer reads the window's pointer.
extern void (*games_pointer)(const MfdRecord* mfd, i16* x, i16* y);
void games_read_pointer(const MfdRecord* mfd, i16* x, i16* y);
// Mask of the games the player has (the game software's version byte).
u8 games_available();
// MFD size (UI values 9 and 10).
i32 games_w();
i32 games_h();
// The game clock now.
u32 games_now();
// Plays a sound effect once, with no source object.
void games_sound(i32 effect);

void games_start(u8 index);
i32 games_mfd_init(MfdFunc* row);
bool games_mfd_handler(MfdRecord* mfd, UiEvent* event);
void games_mfd_expose(MfdRecord* mfd, u8 flags);
void games_menu_expose(MfdRecord* mfd, u8 flags);
bool games_menu_mouse(MfdRecord* mfd, UiEvent* event);
void games_placeholder_expose(MfdRecord* mfd, u8 flags);
void games_saver_init();
void games_ware_activate(u8 apply, u8 update_ui);
// The MFD background unless the full-screen view is on.
void games_draw_background();
// Draws a string item of the games' resource.
void games_draw_item(i32 item, i32 x, i32 y);
// The end-screen rule shared by the action games: true while the end
// screen still shows; after it the console goes back to the menu.
bool games_end_screen_over();

// Three in a row and its move search.
struct TreeSearch
{
    u8* stack;
    i32 base;
    i32 sp;
    i32 size; // bytes of the stack area
    i32 n;    // position bytes
    i32 (*evaluate)(const u8* position);
    bool (*extend)(const u8* position);
    bool (*generate)(u8* position, i32 k, i32 side);
};
extern TreeSearch tree_search;
// Seeds a search of a position; false when the stack has no room for it.
bool tree_search_seed(const u8* position, i32 n, i32 side, i32 depth);
// One unit of work; false once the stack has no room for a child (the
// search then ends with the moves found so far).
void tree_search_step();
bool tree_search_done();
// The root's result once done.
void tree_search_result(u8* move, i32* score);
void tree_search_reset();
i32 ttt_evaluate(const u8* board);
bool ttt_next_move(u8* board, i32 n, i32 side);
void ttt_init();
bool ttt_mouse(MfdRecord* mfd, UiEvent* event);
void ttt_expose(MfdRecord* mfd, u8 flags);
// The carried-over time budget of the search.
extern i32 ttt_budget_carry;

// Paddle duel and drifting wall.
bool paddle_mouse_at(i16 rx, i16 ry);
bool paddle_mouse(MfdRecord* mfd, UiEvent* event);
i32 paddle_ball_step();
void duel_init();
void duel_step();
void duel_expose(MfdRecord* mfd, u8 flags);
void wall_init();
void wall_setup();
void wall_step();
void wall_expose(MfdRecord* mfd, u8 flags);

// Lane dodger and sliding tiles.
void lanes_init();
void lanes_step();
bool lanes_mouse(MfdRecord* mfd, UiEvent* event);
void lanes_expose(MfdRecord* mfd, u8 flags);
void tiles_init();
bool tiles_solved();
bool tiles_try_move(i32 col, i32 row);
bool tiles_mouse(MfdRecord* mfd, UiEvent* event);
void tiles_expose(MfdRecord* mfd, u8 flags);

// City defence. Its flying objects live outside the saved state block.
#define DEFENCE_MAX_MISSILES 24
#define DEFENCE_MAX_SHOTS 16
#define DEFENCE_MAX_BLASTS 30
struct DefenceMissile
{
    u8 start_x, start_y;
    i32 x, y, dx, dy; // 24.8 fixed point
};
struct DefenceShot
{
    u8 from_x, from_y, to_x, to_y, age;
};
struct DefenceBlast
{
    u8 x, y, age;
};
struct DefenceLists
{
    DefenceMissile missile[DEFENCE_MAX_MISSILES];
    DefenceShot shot[DEFENCE_MAX_SHOTS];
    DefenceBlast blast[DEFENCE_MAX_BLASTS];
    i32 missiles, shots, blasts;
};
extern DefenceLists defence_lists;
u32 defence_score();
void defence_set_score(u32 v);
// The best score, kept in the player record.
u32& defence_best_score();
void defence_init();
bool defence_mouse(MfdRecord* mfd, UiEvent* event);
void defence_add_shot(i32 to_x, i32 to_y, i32 from_x);
void defence_start_wave();
void defence_launch_enemy();
void defence_step();
void defence_draw_launcher(i32 x, i32 shots);
void defence_expose(MfdRecord* mfd, u8 flags);

// Star combat. Objects, stars and controls are not saved; the level is.
#define STAR_MAX_OBJECTS 48
#define STAR_LEVELS 52
struct StarObject
{
    i32 x, y, z, vx, vy, vz; // 16.16, relative to the ship
    i32 kind;                // 0 ship, 1 shot, 2 explosion, 3 wingman, 4..6 enemies
    i32 life;
};
struct StarPoint
{
    i32 x, y, z;
};
struct StarWorld
{
    StarObject obj[STAR_MAX_OBJECTS];
    StarPoint stars[32];
    u16 pitch, yaw, roll;
    i32 throttle;
    i32 speed;
};
extern StarWorld star_world;
u8& star_saved_level();
i32 star_distance(i32 a, i32 b);
i32 star_distance3(i32 x, i32 y, i32 z);
void star_normalise(i32 v[3], i32 length);
i32 star_heading(const StarObject& o);
i32 star_nearest(i32 from, u32 mask);
void star_spawn_shot(i32 shooter, i32 side);
void star_update_ai(i32 i);
void star_rotate(u16 pitch, u16 yaw, u16 roll, i32 speed);
void star_collide();
void star_step();
void star_build_level();
void star_init();
bool star_mouse(MfdRecord* mfd, UiEvent* event);
void star_expose(MfdRecord* mfd, u8 flags);

void games_install();
