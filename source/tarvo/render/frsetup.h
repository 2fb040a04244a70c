// The spine of the classic 3D view: view records (a place where the world is
// drawn, with its 8-bit canvas, field of view, flags and camera), camera
// records, the one render context shared by the tile, face and object
// drawers, and render_view, which draws one view through the software path
// into the view's canvas and, while the game renderer's view draw is open,
// hands the same camera to the game renderer.
//
// Usage:
//   ViewRecord* v = view_create(nullptr, nullptr, 0x0F000080, 0, 0, 0, 320, 200);
//   render_context.default_view = v;
//   render_view(nullptr);          // the default view
//   view_free(v);
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/libraries/3d/lib3d.h"
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

// View flags (pflags) and render flags share these bits.
#define FR_CUSTOM_MASK 0x08
#define FR_PICK_MASK 0x10
#define FR_SIDE_MASK 0x60
#define FR_DOUBLEB_MASK 0x80
#define FR_OWN_PIXELS_MASK 0x800
#define FR_CUSTOM_MODE_MASK 0xE000
#define FR_MAIN_VIEW_MASK 0x0F000000u
#define FR_DISPLAY_VIEW_MASK 0x80000000u
// render_extra_flags only.
#define FR_EFFECT_MASK 0x7
#define FR_EFFECT_SHAKE 4
#define FR_CYBER_VISIBILITY 0x100

// Camera flags.
#define CAM_FOLLOW_OBJECT 0x01
#define CAM_TURN_MASK 0x1E
#define CAM_GROUND_MOVE 0x20
#define CAM_LOOK_OFFSETS 0x40

struct CameraRecord
{
    u8 flags;
    ObjID object;
    fix x, y, z;              // 16.16 tile units
    i32 heading, pitch, bank; // FixAngle in the low 16 bits
};

typedef void (*ViewPostDrawFn)(GfxCanvas* screen, GfxCanvas* canvas, i32 x, i32 y, u32 flags);
typedef void (*ViewDrawFn)(GfxCanvas* canvas, u32 flags);

struct ViewRecord
{
    i32 x, y, w, h;
    i32 x2, y2, w2, h2; // x2, y2: where the post-draw hook presents the view
    GfxCanvas canvas;   // the canvas the 3D drawing targets
    GfxCanvas owner;    // on the view's pixels
    fix zoom;
    i32 fov; // degrees; 0 = 80
    u8 axis; // 'X' or 'Y'; 0 = 'X'
    u32 pflags;
    i32 detail; // 0..3, 4 = the cvar "detail"
    i32 detail_applied;
    ViewPostDrawFn post_draw;
    ViewDrawFn camera_hook;
    ViewDrawFn custom_draw;
    CameraRecord* camera; // null: the player's camera
};

struct RenderLight
{
    u8 near_dist, far_dist; // whole tiles
    u8 near_value, far_value;
    fix ramp_slope, ramp_offset;
    i16 brightness_offset;
};

struct RenderContext
{
    fix camera_x, camera_y, camera_z;
    i32 heading, pitch, bank;
    i32 tile_x, tile_y;
    // FixAngle units; the pitch offset is the player's view pitch as the view
    // keeps it (view_pitch_copy), which the player's look moves.
    i32 look_heading, look_bank;
    FixAngle view_angles[3]; // pitch, heading, bank
    ViewRecord* current_view;
    ViewRecord* default_view;
    CameraRecord* camera; // the player's camera record
    u8 view_radius;
    u8 detail_distance[3];
    i8 forced_texture_detail; // -1: by distance
    u8 background_colour;
    u8 options;  // bits 0-3 texture options, 4 cyberspace, 5 cyber face style
    u8 options2; // bit 1 distance light ramp, bit 3 lighting option
    RenderLight light;
    i32 last_detail;
};

// Bits of RenderContext::options.
constexpr u8 RENDER_OPT_CYBERSPACE = 0x10;
constexpr u8 RENDER_OPT_CYBER_FACE_STYLE = 0x20;

extern RenderContext render_context;
// The player's camera record: follows the player's object (set each game
// view frame) with the look offsets added; the render context's camera.
extern CameraRecord player_camera;
extern u32 render_flags;
extern u32 render_extra_flags; // defined with the view effects (objects)
// The game renderer's three switches for the classic view: hand faces and
// camera over, take the camera from the game renderer, skip the canvas
// clear of the software path. Off outside a view draw of the game renderer.
extern u8 r_submit;
extern u8 r_renderer_camera;
extern u8 r_skip_software;
// Set while the game view frame draws one of its extra views.
extern u8 extra_view_drawing;

// The six software mappers of the face drawers, chosen per view.
enum
{
    MAPPER_WALL,
    MAPPER_WALL_LIT,
    MAPPER_LEVEL_FLOOR,
    MAPPER_LEVEL_FLOOR_LIT,
    MAPPER_FLOOR,
    MAPPER_FLOOR_LIT,
    MAPPER_COUNT
};
extern Lib3dTmapFn face_mappers[MAPPER_COUNT];
// The detail row in force: a polygon is mapped linearly when its depth range
// is under this threshold (16.16), besides the 3D library's own test.
extern fix r_linear_depth_threshold;

// Back to the start-up state (tests, new game).
void render_context_reset();
// The lantern's light record, which the view's shading reads (a near value
// above 255 is held at 255).
// The view's rotation: the flyer's own matrix in cyberspace (the angles
// taken from it name another turn), else the matrix of the view angles.
void view_rotation(FixMatrix* m);
void set_view_light(u8 near_distance, i32 near_value, u8 far_distance, u8 far_value, fix slope, fix offset);

ViewRecord* view_create(CameraRecord* camera, u8* pixels, u32 pflags, i32 fov, i32 x, i32 y, i32 w, i32 h);
i32 view_free(ViewRecord* view);
void view_set_fov(ViewRecord* view);
i32 render_view(ViewRecord* view);
i32 render_call_setup();
void update_camera_from_object(CameraRecord* camera);
void move_camera_direct(CameraRecord* camera, i32 control, i32 amount);
bool move_object_direct(ObjID object, i32 control, i32 amount);
bool stand_on_tile_floor(ObjLoc* location);
// Applies a detail level (0..3) to the 3D library.
void apply_detail_level(i32 level);
