// The game renderer unit's game option cvars, declared once here so the
// options pages and the classic code find them before the renderer exists.
// The engine's r_fov and the UI library's double_click are declared by
// their own units. Options read elsewhere lie outside the unnamed namespace;
// their readers reach them with `extern zulCvar name;`.
#include "zulEngine/source/core/cvar.h"

namespace
{
const i32 kBool = CVF_BOOL, kInt = CVF_INT, kSaved = CVF_ARCHIVE;

zulCvar head_bob("head_bob", "1", "Head bobbing", kBool | kSaved);
zulCvar rigid_neck("rigid_neck", "0", "Rigid neck", kBool | kSaved);
zulCvar invert_freelook_y_axis("invert_freelook_y_axis", "0", "Invert Freelook Y Axis", kBool | kSaved);
zulCvar all_fire_frames("all_fire_frames", "0", "Enable fire frames for all weapons", kBool | kSaved);
zulCvar dos_shade_table("dos_shade_table", "0", "DOS shade table", kBool | kSaved);
zulCvar persistent_freelook("persistent_freelook", "0", "Persistent freelook", kBool | kSaved);
zulCvar freelook_smoothing("freelook_smoothing", "0", "Freelook smoothing", kBool | kSaved);
zulCvar freelook_sensitivity("freelook_sensitivity", "50", "Freelook sensititivy (0-100)", kInt | kSaved, 0.f,
                             100.f, true);
zulCvar sensitivity("sensitivity", "50", "Cursor movement sensititivy (0-100)", kInt | kSaved, 0.f, 100.f,
                    true);
zulCvar r_smoothvp("r_smoothvp", "1", "Smooth out viewpoint's position and orientation", kBool);
zulCvar ui_motion_cursors("ui_motion_cursors", "0", "Enable usage of motion cursors", kBool | kSaved);
zulCvar cutscene_type("cutscene_type", "2", "Cutscene Type: (0) Anim, (1) Low-res Movie, (2) Hi-res Movie",
                      kInt | kSaved, 0.f, 2.f, true);
zulCvar ui_scale_cursor_pos("ui_scale_cursor_pos", "1", "Scale mouse cursor position", kBool | kSaved);
zulCvar pickup_show("pickup_show", "0", "Show Pickup Context", kBool);
zulCvar scan_show("scan_show", "0", "Show Scan Context", kBool);
zulCvar vr_device("vr_device", "0", "Virtual Reality Device", kInt);
zulCvar pickup_width("pickup_width", "320", "Pickup Auxiliary Screen Width", kInt);
zulCvar scan_width("scan_width", "212", "Online Help Scan Auxiliary Screen Width", kInt);
zulCvar parallel_zoom_boxes("parallel_zoom_boxes", "1", "Zoom Boxes won't freeze the game", kBool);
zulCvar vmail_freeze("vmail_freeze", "1", "Vmail Freezes Time", kBool | kSaved);
zulCvar popup_cursors("popup_cursors", "1", "Popup Cursors", kBool | kSaved);
zulCvar terseness("terseness", "0", "(0) Terse texts, (1) Long texts", kInt | kSaved, 0.f, 1.f, true);
zulCvar detail("detail", "3", "Detail: (0) Min, (1) Low, (2) High (3) Max", kInt | kSaved, 0.f, 3.f, true);
zulCvar gamma("gamma", "29", "(0-99) Gamma Correction", kInt | kSaved, 0.f, 99.f, true);
zulCvar online_help("online_help", "1", "On-line Help", kBool | kSaved);
zulCvar r_view_radius_cyber("r_view_radius_cyber", "13", "View Radius for Cyberspace", kInt | kSaved, 0.f,
                            64.f, true);
zulCvar r_view_radius_real("r_view_radius_real", "18", "View Radius for Real Space", kInt | kSaved, 0.f, 64.f,
                           true);
} // namespace

// Read by the game renderer itself (vdRenderer.cpp, the scene clusters).
// The anti-aliasing level is 1 << value samples: 0-4, clamped to the device.
zulCvar r_antialiasing("r_antialiasing", "0",
                       "Anti Aliasing: (0) Off, (1) MSAA 2x, (2) MSAA 4x, (3) MSAA 8x, (4) MSAA 16x",
                       CVF_INT | CVF_ARCHIVE, 0.f, 4.f, true);
zulCvar r_filter("r_filter", "0", "Texture filter: (0) Nearest-neighbor, (1) Linear", CVF_INT | CVF_ARCHIVE);
zulCvar r_software("r_software", "0", "Use software renderer", CVF_BOOL | CVF_ARCHIVE);
zulCvar stereo_view("stereo_view", "0", "Render Stereo View", CVF_BOOL);
zulCvar volumetric_voxels("volumetric_voxels", "0", "Enable new volumetric voxels", CVF_BOOL | CVF_ARCHIVE);
zulCvar skip_last_pixels("skip_last_pixels", "0", "Skip bottom-right sprite pixels", CVF_BOOL | CVF_ARCHIVE);
zulCvar r_sprite_blend("r_sprite_blend", "0", "Sprite Blending", CVF_BOOL);
