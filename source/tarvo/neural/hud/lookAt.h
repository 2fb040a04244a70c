// Look-at texts and object marks on the HUD overlay: with online help on,
// a verb phrase naming what the pointer is on (or the object in use, or the
// object held on the cursor) in a small box with a line to the object; and
// corner brackets with damage labels around objects just hit, shrinking
// brackets around the current target. The 3D view's pick fills the pointed
// object, the damage code the labels; the marks are the labelled-object
// boxes the 3D view's object drawing records (labelled_boxes).
//
// Usage: look_at_pointed = id; look_at_fx = fx; look_at_fy = fy;   // pick
//        (hud_draw_overlay_text calls look_at_overlay each frame)
#pragma once
#include <cstddef>

#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

#define LOOK_TEXT_SIZE 320
#define LOOK_DAMAGE_LABELS 4

struct DamageLabel
{
    i16 label;
    u32 time;
    i16 id; // 0: free
};

// The labelled object under the pointer (0 none) and its place in the view
// (16.16 fractions).
extern ObjID look_at_pointed;
extern i32 look_at_fx, look_at_fy;
extern DamageLabel look_damage_labels[LOOK_DAMAGE_LABELS];
// How far the target's brackets still stand out (5 down to 0, one step a
// frame); choosing a target sets it to 5.
extern u8 look_target_step;
// The main view's size in pixels (the marks' rectangles are in it).
extern i32 hud_view_width, hud_view_height;
// Set by the help request; the view's draw consumes it.
extern u8 look_help_requested;
// The scan's view radius in tiles (2 to 5): it widens while frames come
// quickly and narrows when they are slow. The scan runs at most once per
// 64 ticks; look_label_period is the tick counter >> 6 of the last one.
extern u8 look_label_detail;
extern u32 look_label_period;

// Once per drawn frame of the game views, before the game screen: with
// online help on, in real space, no object held or in use, finds the
// labelled object in sight (look_at_pointed and its place); then adapts
// the scan's radius to the frame time.
void look_at_collect_labels();
// The look-at help's overlay and its player-interface slot.
void look_at_install_hooks();

bool describe_object(ObjID id);
char* look_at_text_build(ObjID id, char* out);
// Returns x | y << 16 of the box's left middle.
u32 look_at_box_draw(const char* text, i32 right, i32 bottom);
void look_at_draw_pointed(i32 right, i32 bottom);
void look_at_draw_in_use(i32 right, i32 bottom);
void look_at_draw_held(i32 right, i32 bottom);
// Draws this frame's labelled-object boxes as marks and empties the list.
void hud_draw_object_marks(bool no_labels);
// Records a hit for the damage labels (the oldest entry makes room).
void look_at_damage_label(ObjID id, i16 label);
bool show_help_request();
// Texts of the held object's and the in-use object's boxes (empty: none).
void look_at_in_use_text(ObjID id, char* out);
void look_at_held_text(ObjID id, char* out);
