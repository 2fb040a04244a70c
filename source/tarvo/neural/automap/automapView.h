// The map views: top-down maps of the current level drawn into the current
// canvas (mapped tiles and those near the player, walls and floor steps in
// graded colours, zone fills, doors, critters, security objects, map notes
// with their texts, the player's arrow and the scan ring). View records 0
// and 1 belong to the MFD map panels, record 2 to the full-screen automap;
// they live in the level state and are saved with the level. Map notes are
// objects whose class record holds the offset of their text in the level's
// note buffer. Also the level labels the maps and panels show.
//
// Usage: amap_view_init(0, 2);               // current canvas sets the size
//        amap_view_draw(amap_view_record(2));
//        i32 x = px, y = py, result; ObjID n = amap_note_at(v, &x, &y, &result);
//        char l[8]; level_label(11, l, sizeof l);  // "R4"
#pragma once
#include "source/tarvo/objects/levelmap.h"
#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

#define AMAP_VIEWS 3
#define AMAP_FULLSCREEN_VIEW 2

// Layer flags.
#define AMAP_CRITTERS 0x02
#define AMAP_CRITTERS_1 0x04
#define AMAP_GRAVITY 0x08
#define AMAP_GRID 0x10
#define AMAP_NOTES 0x20
#define AMAP_FOLLOW 0x80
#define AMAP_SECURITY 0x100
#define AMAP_NOTE_TEXTS 0x200
#define AMAP_EVERYWHERE 0x400
#define AMAP_SCAN 0x800

#define AMAP_NOTE_TRIPLE 0x0C0003
// Notes share their triple with the revival machines, which the death
// sequence tries as traps: a note's record carries a condition that never
// holds (comparison 7, no message), so a note never works as a trap.
#define AMAP_NOTE_CONDITION 0xE000u
// The notes' text offsets read from level data: outside the buffer they show
// nothing.
#define AMAP_NO_TEXT (-1)

// The named fields of a view record (the level state keeps the record in
// its saved layout: seven 16-bit values, a byte and a trailing word).
inline i16& amap_width(amap_view* v)
{
    return reinterpret_cast<i16&>(v->values[0]);
}
inline i16& amap_height(amap_view* v)
{
    return reinterpret_cast<i16&>(v->values[1]);
}
inline u16& amap_followed(amap_view* v)
{
    return v->values[2];
}
inline u16& amap_reveal_centre(amap_view* v)
{
    return v->values[3];
}
inline u16& amap_selected(amap_view* v)
{
    return v->values[4];
}
inline u16& amap_layers(amap_view* v)
{
    return v->values[5];
}
inline u16& amap_allowed(amap_view* v)
{
    return v->values[6];
}
inline u8& amap_preset_type(amap_view* v)
{
    return v->byte;
}
inline u16& amap_reveal_radius(amap_view* v)
{
    return v->flags;
}

amap_view* amap_view_record(i32 index);
// The y aspect of the drawing (16.16; 1.0 keeps tiles square).
extern i32 amap_y_aspect;

void amap_view_init(i32 preset, i32 index);
void amap_view_preset(i32 index, i32 type);
// Gives every view the level's map preset (the map ware's version).
void amap_views_apply_level_preset();
void amap_view_draw(amap_view* v);

// Results of amap_note_at.
#define AMAP_AT_NOTHING 0
#define AMAP_AT_NOTE 1
#define AMAP_AT_TILE 2
// Canvas point (x, y) to a map note (result 1, its ObjID) or the tile
// (result 2, 0); x and y come back as the tile found.
ObjID amap_note_at(amap_view* v, i32* x, i32* y, i32* result);
// The selected note's text (1) or the default text (0), cut to size - 1.
i32 amap_note_text(amap_view* v, char* buffer, i32 size);
// Edge class of a tile side (0..3) or, with side_bit 256, its diagonal.
i32 amap_tile_edge(i32 side_bit, i32 side, const MapTile* tile, i32 tile_x, i32 tile_y);

// The note text buffer.
char* amap_str_reref(i32 offset);
// The text offset a note object keeps; AMAP_NO_TEXT when it is not a note.
// Setting it also gives the note its never-true condition.
i32 amap_note_offset(ObjID note);
void amap_set_note_offset(ObjID note, i32 offset);
// A note's text: empty when its offset lies outside the buffer or the text
// is not ended inside it.
const char* amap_note_string(ObjID note);
// The first mapped note object on a tile, or 0.
ObjID amap_find_note(i32 tile_x, i32 tile_y);

// The label of a level: "R", "G1"... (first letters from the game texts),
// or its number.
void level_label(i32 level, char* buffer, i32 size);

// Plain canvas drawing in a colour for the maps, in canvas pixels: a
// clipped line, and a clipped filled rectangle.
void amap_line(i32 colour, i32 x0, i32 y0, i32 x1, i32 y1);
void amap_fill(i32 colour, i32 x0, i32 y0, i32 x1, i32 y1);
