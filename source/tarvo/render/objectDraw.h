// Objects in the classic 3D view: after a tile's faces the tile walker calls
// draw_tile_objects, which picks the objects to draw at this tile (each
// object once per pass, at its nearest visible tile), orders them far to
// near (flat objects first, around at most one splitting door or box) and
// draws each with draw_object: a billboard, an eight-direction sprite, a
// textured quad, a polygon model, a box or a special effect, into the
// view's canvas through the 3D library and, while the game renderer's view
// draw is open, through its object calls. A pick pass gives every drawn
// object its own fill colour (65..255) and records it in pick_objects.
//
// Usage (by the view pass):
//   begin_object_pass();   // at the start of the tile pass
//   tile_walker.handlers.objects = &draw_tile_objects;
//   ... after a pick render: ObjID id = pick_objects[pixel colour];
#pragma once
#include <vector>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/objects/objects.h"

#define PICK_FIRST_COLOUR 0x41
#define MAX_LABELLED_BOXES 16
#define MAX_TILE_OBJECTS 32

// The object of each pick colour of the last pick pass.
extern ObjID pick_objects[256];
// The next pick colour (65..255).
extern i32 pick_colour;

// Screen boxes of labelled objects drawn this frame (view pixels); the
// count is reset by the game view frame.
struct LabelledBox
{
    ObjID id;
    i16 x0, y0, x1, y1;
};
extern LabelledBox labelled_boxes[MAX_LABELLED_BOXES];
extern i32 labelled_box_count;

void begin_object_pass();
void draw_tile_objects();
void draw_object(ObjID id);
// Flat quads whose picture follows the object's state.
#define RENDER_KIND_STATE 12
// Whether a class-7 object's picture follows its state (the screens, and
// the state-driven quads): then its "frame" is a screen word taken from the
// state slot of its class record (the low half of the animation word at
// byte 12) plus its frame offset; a slot with bit 0x1000 shows the state of
// the object it names; an empty slot of subclass 1 is 128.
bool state_driven_art(const ObjRecord& o, i32 render_kind);
// The art frame (global frame number) of an object for its render kind, or
// the screen word of state-driven art.
i16 object_art_frame(ObjID id, i32 render_kind);
// A voxel object in the software path, in the current object's frame: one
// voxel per non-zero pixel of the colour bitmap, standing out of its plane
// by the depth bitmap's value (of `depth_steps`); a cube of edge
// `voxel_size` with the cvar volumetric_voxels, else a square.
void draw_voxel_object(const GfxBitmap& colours, const GfxBitmap& depths, fix step, i32 depth_steps,
                       fix voxel_size);
// The colours that replace palette entries of the model being drawn
// (class 8 subclass 5: its class record's colour first); they are handed
// to the model as its first parameter bytes.
#define OBJECT_PALETTE_OVERRIDES 6
extern u8 object_palette_overrides[OBJECT_PALETTE_OVERRIDES];
// Model textures: resource 475 + id, item 0.
#define MODEL_TEXTURE_RESOURCE 475
// The model load's texture ids of every model (each list ended by -1, each
// model's start in it); the software path binds a model's textures before
// running its program.
void set_model_textures(const i32* list, const i32* starts, i32 count);
// A model's texture ids (null past the models handed over).
const std::vector<i32>* model_textures(i32 model);
// The frame offset (0..7) of an eight-direction sprite seen from the
// viewer at (vx, vy) (8.8 tile units).
i32 sprite_direction(const ObjRecord& o, i32 vx, i32 vy);
