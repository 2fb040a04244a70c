// Writers of the property files and shade tables the game reads: "objprop"
// from the in-memory property tables, "textprop" from texture property
// entries, and shade tables computed from a palette. Tests build fixtures
// with them and the demo-data generator makes the package's files.
//
// Usage:
//   ObjPropSet set = {};  set.common[5].hit_points = 40;
//   std::vector<u8> bytes = write_objprop(set);
#pragma once
#include "source/tarvo/objects/objPropsFile.h"
#include <string>
#include <vector>

struct ObjPropSet
{
    GunProps gun[16];
    BeamGunProps beam_gun[2];
    HandToHandProps hand_to_hand[5];
    BeamProjectileGunProps beam_projectile_gun[2];
    AmmoProps ammo[15];
    ProjectileProps projectile[24];
    TracerProps tracer[6];
    SlowProjectileProps slow_projectile[16];
    ExplosiveProps explosive[8];
    TimedExplosiveProps timed_explosive[3];
    SmallItemProps small_item[12];
    EffectProps effect[34];
    ExplosionEffectProps explosion_effect[14];
    CritterProps critter[NUM_CRITTER_PROPS];
    CritterPairProps critter_pair[12];
    CritterWordProps critter_word[7];
    CritterTripleProps critter_triple[7];
    ObjCommonProps common[NUM_OBJ_TYPES];
    // Not in the file: the colour (0: the type's own) and the silhouette
    // (ART_SHAPE_...) of the type's frames in the object art.
    u8 art_colour[NUM_OBJ_TYPES];
    u8 art_shape[NUM_OBJ_TYPES];
};
enum ArtShape
{
    ART_SHAPE_SQUARE = 0,
    ART_SHAPE_PISTOL = 1,
    ART_SHAPE_CLIP = 2,
    ART_SHAPE_BAR = 3,
    ART_SHAPE_COUNT = 4
};

// The 17,951-byte file; spans the game skips are written as zeros.
std::vector<u8> write_objprop(const ObjPropSet& set, i32 version = OBJPROP_VERSION);
// Sets one property of a type by its name in the demo's property file
// (tools/demodata/demoProperties.cpp lists them); false for a name the
// type does not have.
bool set_type_property(ObjPropSet& set, long triple, const std::string& field, long value);
// The current in-memory tables as a set (to write back what was read).
void capture_objprop(ObjPropSet* set);
// Version, then the first 363 entries.
std::vector<u8> write_textprop(const TextureProps* entries, i32 version = TEXTPROP_VERSION);
// One 8-bit bitmap item of a resource (its 28-byte header, then the
// pixels, row = width); anchor goes into the carried values 2 and 3.
std::string write_bitmap_item(i32 width, i32 height, const std::vector<u8>& pixels, i32 anchor = 0);
// The items of the object art resource (1350) for the given art words: a
// leading item 0, then per type an icon, 1 + extra world frames, and one spare item. Every world
// frame is a square of the type's colour; blank_icons leaves icons at 0.
// Frames stand on their bottom centre (anchor 0) unless marked_anchors
// gives each one the anchor type << 8 | frame, for tests of the reader (a
// drawn sprite would sit that many texels away from its place).
// With render_kinds, a voxel type (render kind 6) gets a voxel shape
// instead: its first frame the colours of a round block (0 outside), each
// extra frame the depths of the frame before (a dome, 0 to 15 steps).
// With colours and shapes (both or neither), a type's non-zero colour
// replaces its own, and its world frames show its silhouette (ArtShape).
std::vector<std::string> write_object_art_items(const u16 art[NUM_OBJ_TYPES], bool blank_icons,
                                                bool marked_anchors = false,
                                                const u8 render_kinds[NUM_OBJ_TYPES] = nullptr,
                                                const u8 colours[NUM_OBJ_TYPES] = nullptr,
                                                const u8 shapes[NUM_OBJ_TYPES] = nullptr);
// 16 light levels from full (0) to dark (15) of each palette colour, as the
// nearest palette colour; grey maps through the colour's luminance.
std::vector<u8> make_shade_table(const u8 palette[768], bool grey);
