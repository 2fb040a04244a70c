/*
 * Draws one 3D view from a camera into its canvas, through the game renderer's camera, or both.
 * render_view is the entry: it makes the view current, builds render_flags, applies the detail
 * level and calls render_call_setup, which places the camera, picks the face mappers and builds
 * the 3D library's view matrix. Visibility, tiles, stars and the view's overlay hook follow in
 * that order, each reading the state left in render_context and the lib3d globals, so only one
 * view can be in progress. The rest creates and frees views and moves the camera or an object
 * directly by control number.
 */
#include "source/tarvo/render/frsetup.h"
#include "source/tarvo/render/viewRay.h"

#include "source/tarvo/core/vdInterpolation.h"
#include "source/present/vdRenderer.h"
#include "source/libraries/2d/gfxint.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/viewVisibility.h"
#include "source/tarvo/render/tileDraw.h"
#include "source/tarvo/render/viewOverlay.h"
#include "source/tarvo/sound/audiolog.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

RenderContext render_context;
// Rebuilt by render_view for each view as the view's pflags plus render_extra_flags, so a value
// set here by hand lasts only until the next view.
u32 render_flags = 0;
u8 r_submit = 0;
u8 r_renderer_camera = 0;
u8 r_skip_software = 0;
u8 extra_view_drawing = 0;
// Refilled by every render_call_setup, since the choice depends on both the detail level and the
// tilt of the view.
Lib3dTmapFn face_mappers[MAPPER_COUNT];
fix r_linear_depth_threshold = 0;

namespace
{
struct DetailRow
{
    u8 persp_shift;
    u8 span_shift;
    fix depth_threshold;
};
// Levels 0 and 1 share the first row.
const DetailRow kDetailRows[3] = {{0, 0, 4 * FIX_ONE}, {3, 4, 2 * FIX_ONE}, {5, 5, 0}};

// Shifts left for s >= 0 and right by -s otherwise, so one expression serves any level height
// shift. The left shift goes through u32 because shifting a negative signed value may be
// undefined; the right shift keeps the sign: shift_by(-8, -2) is -2.
i32 shift_by(i32 v, i32 s)
{
    return s >= 0 ? (i32)((u32)v << s) : v >> -s;
}

// True from -512 to 511 on a circle of 65536, about 2.8 degrees either way. Adding 512 before the
// mask joins both sides of zero: 65535 becomes 511 and passes, 512 becomes 1024 and fails.
bool angle_level(i32 a)
{
    return ((a + 512) & 0xFFFF) < 1024;
}

// The render context's camera and the 3D library's view position from a
// camera place (16.16 tile units).
void set_camera_place(fix x, fix y, fix z)
{
    render_context.camera_x = x;
    render_context.camera_y = y;
    render_context.camera_z = z;
    // The shift rounds down, not toward zero, so a place just below 0 is in tile -1.
    render_context.tile_x = x >> 16;
    render_context.tile_y = y >> 16;
    lib3d_view_pos[0] = x;
    // The library's second axis is height with the sign turned, and its third is the map's y; the
    // camera code below undoes the same swap.
    lib3d_view_pos[1] = -z;
    lib3d_view_pos[2] = y;
}

// Takes the place only; the view angles stay as render_call_setup left them. The renderer's values
// are floats in tiles in the library's axis order, so b is negated height and c is the map's y.
void camera_from_renderer(int eye)
{
    f32 a = 0, b = 0, c = 0;
    vd::cRenderer->GetCameraValues(eye, &a, &b, &c);
    set_camera_place((fix)(a * 65536.f), (fix)(c * 65536.f), (fix) - (b * 65536.f));
}

// Uses the place now in render_context, so the wanted camera must be set before the call.
ViewCone classic_cone()
{
    ViewCone cone;
    cone.x = render_context.camera_x;
    cone.y = render_context.camera_y;
    // The sector holds the view's four corner rays: looking up or down
    // spreads them, so the tiles at the view's edges stay in the cone.
    double corners[4][3];
    view_corner_rays(corners);
    // The screen-point ray aims through the last main view drawn.
    if (!(render_flags & (FR_SIDE_MASK | FR_DISPLAY_VIEW_MASK)))
        save_view_cone(corners);
    view_cone_sector(corners, &cone.heading, &cone.half_fov);
    cone.radius = render_context.view_radius;
    return cone;
}
} // namespace

CameraRecord player_camera;

// near_value arrives as a wider integer and is capped at 255, as a plain cast would wrap 256 to 0.
void set_view_light(u8 near_distance, i32 near_value, u8 far_distance, u8 far_value, fix slope, fix offset)
{
    RenderLight& l = render_context.light;
    l.near_dist = near_distance;
    l.near_value = (u8)(near_value > 255 ? 255 : near_value);
    l.far_dist = far_distance;
    l.far_value = far_value;
    l.ramp_slope = slope;
    l.ramp_offset = offset;
}

void render_context_reset()
{
    RenderContext& r = render_context;
    std::memset(&r, 0, sizeof r);
    r.detail_distance[0] = 1;
    r.detail_distance[1] = 4;
    r.detail_distance[2] = 9;
    r.forced_texture_detail = -1;
    r.options = 0x0F;
    r.options2 = 0x0C;
    r.light.near_dist = 0;
    r.light.far_dist = 3;
    r.light.near_value = 7;
    r.light.far_value = 0;
    // The ramp starts at 0x70000, which is 7 in 16.16 like near_value, and falls by about 2.08 per
    // unit of distance.
    r.light.ramp_slope = -136448;
    r.light.ramp_offset = 0x70000;
    // No valid level equals -1, so the first render_view is sure to call apply_detail_level.
    r.last_detail = -1;
    player_camera = CameraRecord{};
    player_camera.flags = CAM_FOLLOW_OBJECT | CAM_LOOK_OFFSETS;
    r.camera = &player_camera;
    render_flags = render_extra_flags = 0;
    r_submit = r_renderer_camera = r_skip_software = 0;
    extra_view_drawing = 0;
}

namespace
{
// Runs the reset during static initialisation. It must stay below render_context and
// player_camera, since objects in one source file are constructed in the order of their
// definitions.
struct ContextInit
{
    ContextInit() { render_context_reset(); }
} s_contextInit;
} // namespace

// A buffer passed in stays the caller's: FR_OWN_PIXELS_MASK is set so that view_free leaves it
// alone. With neither a buffer nor that flag, a zeroed one of w * h bytes is allocated for the
// view. With the flag but no buffer the view has no pixels, and render_view then skips the
// software drawing.
ViewRecord* view_create(CameraRecord* camera, u8* pixels, u32 pflags, i32 fov, i32 x, i32 y, i32 w, i32 h)
{
    ViewRecord* v = (ViewRecord*)std::calloc(1, sizeof(ViewRecord));
    if (!(pflags & FR_DOUBLEB_MASK))
        ::zul::AssertFailed("pflags&FR_DOUBLEB_MASK", "source/tarvo/render/frsetup", __LINE__);
    if (pixels)
        pflags |= FR_OWN_PIXELS_MASK;
    else if (!(pflags & FR_OWN_PIXELS_MASK) && w > 0 && h > 0)
        pixels = (u8*)std::calloc((size_t)w * (size_t)h, 1);
    if (pflags & FR_DOUBLEB_MASK)
        canvas_init(&v->owner, pixels, GFX_BMT_FLAT8, w, w, h);
    else if (gfx_screen_canvas)
        canvas_init_sub(&gfx_screen_canvas->bm, &v->owner, x, y, w, h);
    // A struct copy, so both canvases point at the same pixels; view_free releases them once,
    // through owner.
    v->canvas = v->owner;
    // Sky faces are filled in the canvas colour; stars show through colour 0.
    v->canvas.colour = render_context.background_colour;
    v->post_draw = &draw_view_effects;
    v->camera_hook = nullptr;
    v->custom_draw = &draw_view_custom;
    v->fov = fov;
    v->axis = 0;
    v->x = v->x2 = x;
    v->y = v->y2 = y;
    v->w = v->w2 = w;
    v->h = v->h2 = h;
    v->pflags = pflags;
    v->camera = camera;
    // Needs fov, axis, w and h, so it comes after they are filled in.
    view_set_fov(v);
    v->detail = 0;
    v->detail_applied = -1;
    return v;
}

// Must be called again after a change of fov, axis or size, because drawing uses only the stored
// zoom. A fov of 0 means 80 degrees and an axis of 0 means 'X'. Degrees become a 65536-step angle:
// 80 * 65536 / 360 is 14563.
void view_set_fov(ViewRecord* v)
{
    const i32 fov = v->fov ? v->fov : 80;
    const FixAngle angle = (FixAngle)(fov * 65536 / 360);
    v->zoom = lib3d_zoom_from_fov(v->axis ? (char)v->axis : 'X', angle, v->w, v->h);
}

// A null view frees the default view, and the result is 1 even when there is none.
i32 view_free(ViewRecord* view)
{
    if (!view)
        view = render_context.default_view;
    if (!view)
        return 1;
    render_context.current_view = view;
    if (view == render_context.default_view)
        render_context.default_view = nullptr;
    // Only pixels allocated by view_create are freed: the double buffer flag set and the
    // caller's-pixels flag clear.
    if ((view->pflags & (FR_OWN_PIXELS_MASK | FR_DOUBLEB_MASK)) == FR_DOUBLEB_MASK)
        std::free(view->owner.bm.bits);
    // The record is gone: nothing may keep drawing through it.
    if (render_context.current_view == view)
        render_context.current_view = nullptr;
    // Drawing the view left its canvas current: no canvas is current now
    // rather than one inside the freed record.
    if (gfx_cur_canvas == &view->canvas || gfx_cur_canvas == &view->owner)
        gfx_cur_canvas = nullptr;
    std::free(view);
    return 1;
}

void apply_detail_level(i32 level)
{
    if (level < 0)
        level = 0;
    if (level > 3)
        level = 3;
    // Levels 0 and 1 use row 0, level 2 row 1 and level 3 row 2. Levels 0 and 1 therefore differ
    // only in the mapper chosen below, linear against perspective.
    const DetailRow& row = kDetailRows[level <= 1 ? 0 : level - 1];
    gfx_persp_detail = row.persp_shift;
    gfx_persp_axis_bias = row.span_shift;
    r_linear_depth_threshold = row.depth_threshold;
    lib3d_tmap_func = level == 0 ? &lib3d_tmap_linear : &lib3d_tmap_persp;
    // render_view compares against this to skip repeated work, and render_call_setup picks the
    // face mappers by it.
    render_context.last_detail = level;
}

// The pose comes from the physics state if the object has one, else from its stored location, and
// for the player from interpolation when that exists. It is written back to the camera, so a
// camera whose object is no longer active holds the last pose. render_context then gets the pose
// plus the look offsets.
void update_camera_from_object(CameraRecord* cam)
{
    i32 look_h = render_context.look_heading, look_p = (i16)view_pitch_copy,
        look_b = render_context.look_bank;
    if ((cam->flags & CAM_FOLLOW_OBJECT) && cam->object < NUM_OBJECTS && objs[cam->object].active)
    {
        const ObjRecord& o = objs[cam->object];
        fix six[6];
        // The call itself fills six, so success needs no further work; the else branch covers
        // objects without a usable physics state.
        if (o.ph != -1 && get_physics_state_fixang(o.ph, six))
        {
        }
        else
        {
            const i32 hs = level_height_shift();
            // Map places are in 1/256 tile and become 16.16: 0x0580 gives 0x58000, or 5.5 tiles.
            // Height depends on the level's shift: with hs 3, a z of 32 is shifted by 10 to 32768,
            // half a tile. Angle bytes become 65536-step angles.
            six[0] = (fix)o.loc.x << 8;
            six[1] = (fix)o.loc.y << 8;
            six[2] = shift_by(o.loc.z, 13 - hs);
            six[3] = o.loc.heading << 8;
            six[4] = o.loc.pitch << 8;
            six[5] = o.loc.bank << 8;
        }
        // Replaces both the pose and the look offsets, so the two come from the same interpolated
        // moment.
        if (cam->object == player_state.player_obj && vd::cInterpolation)
        {
            int vp[6], eye[3];
            vd::cInterpolation->GetViewpoint(vp);
            vd::cInterpolation->GetViewAngles(eye);
            for (int k = 0; k < 6; k++)
                six[k] = vp[k];
            look_h = eye[0];
            look_p = eye[1];
            look_b = eye[2];
        }
        cam->x = six[0];
        cam->y = six[1];
        cam->z = six[2];
        cam->heading = six[3];
        cam->pitch = six[4];
        cam->bank = six[5];
    }
    set_camera_place(cam->x, cam->y, cam->z);
    render_context.heading = cam->heading;
    render_context.pitch = cam->pitch;
    render_context.bank = cam->bank;
    if (cam->flags & CAM_LOOK_OFFSETS)
        render_context.heading = (u16)(render_context.heading + look_h);
    // Turn bits 0x08, 0x10 and 0x18 add 49152, 32768 and 16384: three quarters, half and a quarter
    // of a circle. A turned view keeps the heading offset but takes no look pitch or bank.
    if (cam->flags & CAM_TURN_MASK)
        render_context.heading += (32 - (cam->flags & 0x18)) * 2048;
    else if (cam->flags & CAM_LOOK_OFFSETS)
    {
        render_context.pitch = (u16)(render_context.pitch + look_p);
        render_context.bank = (u16)(render_context.bank + look_b);
    }
}

i32 render_call_setup()
{
    ViewRecord* v = render_context.current_view;
    canvas_select(&v->canvas);
    if (render_flags & FR_PICK_MASK)
    {
        v->canvas.fill_type = GFX_FILL_SOLID;
        v->canvas.fill_parm = 0;
    }
    else
        v->canvas.fill_type = GFX_FILL_NORM;
    canvas_select(&v->canvas);

    // A view without its own camera uses the context's.
    CameraRecord* cam = v->camera ? v->camera : render_context.camera;
    u8 saved = 0;
    const bool side = (render_flags & FR_SIDE_MASK) && cam;
    if (side)
    {
        saved = cam->flags;
        // Bits 0x60 of the view's flags become the camera's turn bits 0x18, so side views can
        // share one camera and differ only in direction.
        cam->flags = (u8)((cam->flags & ~0x18) | ((v->pflags >> 2) & 0x18));
    }
    if (cam)
        update_camera_from_object(cam);
    if ((render_flags & FR_EFFECT_MASK) == FR_EFFECT_SHAKE)
    {
        // Adds -512 to 511 to the context's angles, not to the camera's, so the next camera update
        // starts again from the unshaken pose. A pitch or bank of exactly 0 still counts as level
        // afterwards.
        render_context.pitch += (crt_rand() & 0x3FF) - 512;
        render_context.bank += (crt_rand() & 0x3FF) - 512;
    }
    if (side)
        cam->flags = (u8)(((saved & 3) | cam->flags) & 0xE7);

    if (!(render_flags & FR_PICK_MASK) && !extra_view_drawing && !(render_flags & FR_MAIN_VIEW_MASK) &&
        !(render_flags & FR_DISPLAY_VIEW_MASK))
        zulPlatform::cApp->Error("Unknown camera type for render call setup\n");

    // The order is pitch, heading, bank, as view_rotation and the renderer both read it. Taken
    // after the shake so that both see the same angles.
    render_context.view_angles[0] = (FixAngle)render_context.pitch;
    render_context.view_angles[1] = (FixAngle)render_context.heading;
    render_context.view_angles[2] = (FixAngle)render_context.bank;

    // The face drawers' mappers by detail and by how level the view is.
    const bool bank_level = angle_level(render_context.bank), pitch_level = angle_level(render_context.pitch);
    // Index 0 is the unlit mapper and index 1 the lit one.
    Lib3dTmapFn wall[2], level_floor[2], floor[2];
    if (render_context.last_detail >= 1)
    {
        // Without bank or pitch, depth is constant down each screen column of an upright wall;
        // without bank, it is constant along each screen row of a level floor. That is why walls
        // need both angles level and floors only the bank. Other floors get the general mapper.
        wall[0] = bank_level && pitch_level ? &lib3d_tmap_wall : &lib3d_tmap_persp;
        wall[1] = bank_level && pitch_level ? &lib3d_tmap_wall_lit : &lib3d_tmap_persp_lit;
        level_floor[0] = bank_level ? &lib3d_tmap_floor : &lib3d_tmap_persp;
        level_floor[1] = bank_level ? &lib3d_tmap_floor_lit : &lib3d_tmap_persp_lit;
        floor[0] = &lib3d_tmap_persp;
        floor[1] = &lib3d_tmap_persp_lit;
    }
    else
    {
        wall[0] = bank_level && pitch_level ? &lib3d_tmap_wall : &lib3d_tmap_linear;
        wall[1] = bank_level && pitch_level ? &lib3d_tmap_wall_lit : &lib3d_tmap_linear_lit;
        level_floor[0] = floor[0] = &lib3d_tmap_linear;
        level_floor[1] = floor[1] = &lib3d_tmap_linear_lit;
    }
    face_mappers[MAPPER_WALL] = wall[0];
    face_mappers[MAPPER_WALL_LIT] = wall[1];
    face_mappers[MAPPER_LEVEL_FLOOR] = level_floor[0];
    face_mappers[MAPPER_LEVEL_FLOOR_LIT] = level_floor[1];
    face_mappers[MAPPER_FLOOR] = floor[0];
    face_mappers[MAPPER_FLOOR_LIT] = floor[1];

    lib3d_begin_view();
    lib3d_zoom = v->zoom;
    set_camera_place(render_context.camera_x, render_context.camera_y, render_context.camera_z);
    const i32 pos[3] = {lib3d_view_pos[0], lib3d_view_pos[1], lib3d_view_pos[2]};
    // Reads view_angles outside cyberspace, so they must be set by now; the matrix is finished
    // only once zoom, place and rotation are in.
    view_rotation(&lib3d_view_matrix);
    lib3d_finish_view_matrix();
    // In cyberspace the orientation is a full matrix rather than three angles, so it goes to the
    // renderer as one, and only when interpolation exists to supply it.
    if (r_submit && vd::cRenderer && (render_context.options & RENDER_OPT_CYBERSPACE))
    {
        if (vd::cInterpolation)
            vd::cRenderer->SetCameraMatrix(pos, vd::cInterpolation->GetViewMatrix()->m);
    }
    else if (r_submit && vd::cRenderer)
        vd::cRenderer->SetCameraAngles(pos, render_context.view_angles);

    // Half the canvas size in 16.16: a width of 320 gives 160.0. The products below need 64 bits,
    // as they pass the 32-bit range before the shift.
    const i64 half_w = (i64)v->canvas.bm.w << 15, half_h = (i64)v->canvas.bm.h << 15;
    lib3d_bitmap_scale_x = (fix)((((i64)lib3d_axis_scale[0] * 682 >> 16) * half_w) >> 16);
    lib3d_bitmap_scale_y = (fix)((((i64)lib3d_axis_scale[1] * 682 >> 16) * half_h) >> 16);

    // A camera hook takes the place of the background clear, and runs even when software drawing
    // is skipped.
    if (v->camera_hook)
        v->camera_hook(&v->canvas, render_flags);
    else if (!r_skip_software)
        gfx8_clear(render_context.background_colour);
    return 1;
}

// A null view means the default one, and a missing or empty view returns 1 without touching any
// state.
i32 render_view(ViewRecord* view)
{
    if (!view)
        view = render_context.default_view;
    // A view of no size has nothing to draw into.
    if (!view || view->w <= 0 || view->h <= 0)
        return 1;
    render_context.current_view = view;
    render_flags = view->pflags | render_extra_flags;
    // A view without pixels of its own is drawn by the game renderer only.
    const u8 skip_software = r_skip_software;
    // Raised for this view only; the saved value is put back at the end.
    if (!view->canvas.bm.bits)
        r_skip_software = 1;

    i32 level = view->detail;
    // Level 4 defers to the "detail" cvar, or to 3 if that is not found. Anything then outside 0
    // to 3 also becomes 3.
    if (level == 4)
    {
        zulCvar* detail = Cvar_Find("detail");
        level = detail ? detail->GetInt() : 3;
    }
    if (level < 0 || level > 3)
        level = 3;
    // Must come before render_call_setup, which chooses the mappers by last_detail.
    if (level != render_context.last_detail)
        apply_detail_level(level);
    view->detail_applied = level;

    render_call_setup();

    // A custom view skips the visibility pass and the tiles, but still gets the star field and the
    // post-draw hook below.
    if (render_flags & (FR_CUSTOM_MASK | FR_CUSTOM_MODE_MASK))
    {
        if (view->custom_draw)
            view->custom_draw(&view->canvas, render_flags);
    }
    else
    {
        // Blending would mix an object's pick colour with its neighbours'
        // into colours that name other objects.
        const bool blend = lib3d_sprite_blend_on;
        if (render_flags & FR_PICK_MASK)
            lib3d_sprite_blend_on = false;
        sound_frame_update();
        begin_view_frame();
        // Visibility is computed for renderer cameras 0 and 1 in turn, then camera -1 is loaded,
        // so the tiles are drawn from that place and not from camera 1's.
        if (r_renderer_camera && vd::cRenderer)
        {
            camera_from_renderer(0);
            compute_view_visibility(classic_cone(), 0, 2);
            camera_from_renderer(1);
            compute_view_visibility(classic_cone(), 1, 2);
            camera_from_renderer(-1);
        }
        else
        {
            if (r_submit && vd::cRenderer)
                camera_from_renderer(-1);
            compute_view_visibility(classic_cone(), 0, 1);
        }
        draw_tiles_far_to_near();
        end_view_frame();
        sound_frame_update();
        lib3d_sprite_blend_on = blend;
    }

    // Quest bit 20 is bit 4 of byte 2. When set, the stars turn 15 times as fast: time * 3 instead
    // of time / 5. The cast to an angle below lets the value wrap round the circle.
    const u32 t = (player_state.quest_bits[20 >> 3] & (1 << (20 & 7))) ? player_state.game_time * 3
                                                                       : player_state.game_time / 5;
    // The star field turns with game time in a frame of its own (a full
    // frame stack draws it unturned).
    const bool stack_full = lib3d_push_frame();
    if (!stack_full)
        lib3d_rotate_frame_y((FixAngle)t);
    draw_star_field();
    if (!stack_full)
        lib3d_pop_frame();

    // Picking views skip the hook, since overlay pixels would cover the object colours.
    if (!(render_flags & FR_PICK_MASK) && view->post_draw)
        view->post_draw(gfx_screen_canvas, &view->canvas, view->x2, view->y2, render_flags);
    // Leaves the screen canvas current, so later drawing does not land in this view.
    if (gfx_screen_canvas)
        canvas_select(gfx_screen_canvas);
    r_skip_software = skip_software;
    return 1;
}

// Controls 0 to 2 move along the view's axes, 3 to 5 turn heading, pitch and bank by 128 angle
// units per amount, 6 levels pitch and bank, and 7 does nothing. A null camera means the
// context's.
void move_camera_direct(CameraRecord* cam, i32 control, i32 amount)
{
    if (!cam)
        cam = render_context.camera;
    if (!cam || control < 0 || control > 7)
        return;
    static const i32 kMultiplier[8] = {262144, 262144, 262144, 128, 128, 128, 0, 0};
    const i32 mult = kMultiplier[control];
    if (control == 6)
    {
        cam->pitch = cam->bank = 0;
        return;
    }
    if (control >= 3)
    {
        i32* value[3] = {&cam->heading, &cam->pitch, &cam->bank};
        if (control <= 5)
            *value[control - 3] += mult * amount;
        return;
    }
    // One amount is 262144, cut by 8 bits below to 1024, or 1/64 tile along an axis lying flat on
    // the map.
    const fix d = (fix)((i64)mult * amount);
    // Picks matrix row 0, 2 or 1 for controls 0, 1 and 2. Each row is in library axes, so its
    // second part is negated height and its third is the map's y.
    static const int kAxis[3] = {0, 2, 1};
    const fix* m = &lib3d_view_matrix_unscaled.m[3 * kAxis[control]];
    const fix ax = fix_mul(m[0], d), ay = fix_mul(m[1], d), az = fix_mul(m[2], d);
    i64 k = FIX_ONE;
    // A ground move leaves z alone and keeps its length on the map: if the axis is tilted so that
    // half of it is horizontal, k is 2.0. Otherwise k is 1.0, and z changes in whole 1/256 tile
    // steps.
    if (cam->flags & CAM_GROUND_MOVE)
    {
        // The horizontal part stretched to the whole step; a straight
        // vertical axis has no horizontal part to stretch.
        const double dd = (double)d, vv = (double)ay;
        const double s = std::sqrt(dd * dd - vv * vv);
        k = s > 0.5 ? (i64)(std::fabs(dd) / s * 65536.0) : 0;
    }
    else
        cam->z -= (ay >> 8) & ~0xFF;
    cam->x += (fix)(((i64)(ax >> 8) * k) >> 16);
    cam->y += (fix)(((i64)(az >> 8) * k) >> 16);
}

namespace
{
// The floor under a place in 1/256 tile units, eye height not added.
i32 tile_floor_height(i32 x, i32 y)
{
    const MapTile* t = level_tile(x >> 8, y >> 8);
    // Off the map counts as height 0.
    if (!t)
        return 0;
    const i32 hs = level_height_shift();
    // The low five bits count height steps of 256 >> hs: with hs 3, one step is 32, an eighth of a
    // tile.
    i32 floor = (t->floor & 0x1F) * (256 >> hs);
    const i32 mode = (t->bytes[1] >> 2) & 3;
    // Kinds 6 to 9 rise toward +y, +x, -y and -x. Mode 3 ignores the slope, and other kinds use
    // the base height alone.
    if (mode != 3 && t->kind >= 6 && t->kind <= 9)
    {
        i32 s = 0;
        switch (t->kind)
        {
            case 6:
                s = y & 0xFF;
                break;
            case 7:
                s = x & 0xFF;
                break;
            case 8:
                s = 255 - (y & 0xFF);
                break;
            default:
                s = 255 - (x & 0xFF);
                break;
        }
        // s is the distance into the tile toward its high side. With slope 2, hs 3 and s 128 this
        // adds 32, half of the full two-step rise.
        floor += (s * t->slope) >> hs;
    }
    return floor;
}
} // namespace

// Sets only z in the given location. The floor height plus 87/256 tile is turned into the object's
// byte height: with hs 3, a floor of 128 gives 215 >> 2 = 53. The cap at 255 keeps a high floor
// from wrapping to a low one.
bool stand_on_tile_floor(ObjLoc* loc)
{
    const i32 z = tile_floor_height(loc->x, loc->y) + 87;
    const i32 scaled = shift_by(z, -(5 - level_height_shift()));
    loc->z = (u8)(scaled > 255 ? 255 : scaled);
    return true;
}

bool move_object_direct(ObjID id, i32 control, i32 amount)
{
    if (id >= NUM_OBJECTS)
        return false;
    ObjRecord& o = objs[id];
    const i32 hs = level_height_shift();
    // Works in 1/256 tile so that z can be compared with the floor height; converted back before
    // the move.
    i32 x = o.loc.x, y = o.loc.y, z = shift_by(o.loc.z, 5 - hs);
    u8 heading = o.loc.heading;
    bool result = true;
    switch (control)
    {
        case 0:
        case 1:
        {
            // The heading byte becomes a 65536-step angle. Control 0 adds a quarter turn to move
            // sideways, while control 1 follows the heading.
            const FixAngle angle = (FixAngle)((heading << 8) + (control == 0 ? 0x4000 : 0));
            // A full sine is 65536, so each amount moves 4/256 tile and 64 move one tile. Heading
            // 0 moves along +y, as y uses the sine a quarter turn on.
            x += (i32)((i64)fix_sin(angle) * 4 * amount / 65536);
            y += (i32)((i64)fix_sin((FixAngle)(angle + 0x4000)) * 4 * amount / 65536);
            const MapTile* t = level_tile(x >> 8, y >> 8);
            // On an open tile the object is set to the floor's height. Otherwise the result is
            // false, but the move is still made with the old z.
            if (x >= 0 && y >= 0 && t && t->kind != 0)
                z = tile_floor_height(x, y) + 87;
            else
                result = false;
            break;
        }
        case 2:
            z += shift_by(amount, 5 - hs);
            break;
        case 3:
            // Half the amount, rounded down: 1 turns nothing, 2 turns one step and -1 turns one
            // step back.
            heading = (u8)(heading + ((amount * 128) >> 8));
            break;
        case 4:
            // Controls 4 to 6 change only the look offsets and return before the object is moved.
            set_view_pitch_copy((i16)(view_pitch_copy + 128 * amount));
            return true;
        case 5:
            render_context.look_bank += 128 * amount;
            return true;
        case 6:
            render_context.look_heading = render_context.look_bank = 0;
            view_pitch_copy = 0;
            return true;
        default:
            return true;
    }
    ObjLoc loc = o.loc;
    loc.x = (u16)x;
    loc.y = (u16)y;
    const i32 zs = shift_by(z, -(5 - hs));
    // Vertical moves can pass either end of the byte, so both are clamped here.
    loc.z = (u8)(zs < 0 ? 0 : zs > 255 ? 255 : zs);
    loc.heading = heading;
    // Works on a copy of the location and hands it to move_object_to, rather than writing the
    // record directly.
    move_object_to(id, &loc, true, 0, 0, 0);
    return result;
}

// In cyberspace the flyer's matrix is copied whole, so its layout must match FixMatrix. Elsewhere
// the matrix is built from view_angles, which render_call_setup fills first.
void view_rotation(FixMatrix* m)
{
    if (render_context.options & RENDER_OPT_CYBERSPACE)
        std::memcpy(m->m, phys_flyer_view, sizeof m->m);
    else
        lib3d_matrix_from_angles(render_context.view_angles[0], render_context.view_angles[1],
                                 render_context.view_angles[2], m);
}
