// The property files of objects and textures and the shade tables: "objprop"
// (per-type and per-class properties, version 45), "textprop" (texture
// properties, version 9), "shadetable" and "shadetable_bw" (16 light levels
// of 256 colours). Each file is read whole and parsed from the buffer; the
// parse functions take the bytes so that tests and tools can feed them
// directly.
//
// Usage:
//   load_object_properties();                 // at start-up and per mission
//   if (load_shade_tables() != 0) ...          // 10: a table is missing
#pragma once
#include "source/tarvo/objects/objprops.h"

#define OBJPROP_VERSION 45
// The common records of every type close the file.
#define OBJPROP_COMMON_OFFSET 5099
#define OBJPROP_COMMON_RECORD_SIZE 27
#define OBJPROP_FILE_SIZE (OBJPROP_COMMON_OFFSET + NUM_OBJ_TYPES * OBJPROP_COMMON_RECORD_SIZE)
#define OBJPROP_BAD_VERSION 0xF000
#define TEXTPROP_VERSION 9
#define TEXTPROP_FILE_RECORDS 363
#define TEXTPROP_RECORD_SIZE 11
#define NUM_TEXTURE_PROPS 400
#define SHADE_TABLE_SIZE 4096
#define SHADE_LEVELS 16

// The attack part that several weapon tables begin with.
struct AttackProps
{
    i16 damage;
    u8 penetration;
    i32 damage_type;
    u8 offence;
};

struct GunProps // class 0 common
{
    u8 fire_rate;
    u8 flags;
};
struct BeamGunProps // class 0 subclass 2
{
    AttackProps attack;
    u8 b8;
    i32 d9;
    u8 b13;
    u16 w14;
};
struct HandToHandProps // class 0 subclasses 3 and 4
{
    AttackProps attack;
    u8 b8, b9, b10;
    u16 w11;
};
struct BeamProjectileGunProps // class 0 subclass 5
{
    AttackProps attack;
    u8 b8, b9;
    u16 w10;
    u8 b12;
    i32 d13;
    u8 knockback; // bit 1
};
struct AmmoProps // class 1 common
{
    AttackProps attack;
    u8 b8, b9;
    u16 w10;
    u8 b12, b13;
};
struct ProjectileProps // class 2 common
{
    u8 flags; // bit 0 keeps a tile mark, bit 1 the shooter does not react
};
struct TracerProps // class 2 subclass 0
{
    u16 w[8];
    u8 b[4];
};
struct SlowProjectileProps // class 2 subclass 1
{
    u8 b[6];
};
struct ExplosiveProps // class 3 common
{
    AttackProps attack;
    u8 b8, b9, b10, b11, b12;
    u16 w13;
};
struct TimedExplosiveProps // class 3 subclass 1
{
    u8 b[3];
};
struct SmallItemProps // class 8 subclass 5
{
    u8 b[6];
};
struct EffectProps // class 11 common
{
    u8 frame_time;
    u8 flags; // bit 0 marks tiles
};
struct ExplosionEffectProps // class 11 subclass 2
{
    u8 setoff_frame;
};
struct CritterPairProps // class 14 subclass 1
{
    u8 a, b;
};
struct CritterWordProps // class 14 subclass 2
{
    u16 w;
};
struct CritterTripleProps // class 14 subclass 3: the three a values, then the three b values
{
    u8 a[3];
    u8 b[3];
};

extern GunProps gun_props[16];
extern BeamGunProps beam_gun_props[2];
extern HandToHandProps hand_to_hand_props[5]; // subclass 3 rows 0-1, subclass 4 rows 2-4
extern BeamProjectileGunProps beam_projectile_gun_props[2];
extern AmmoProps ammo_props[15];
extern ProjectileProps projectile_props[24];
extern TracerProps tracer_props[6];
extern SlowProjectileProps slow_projectile_props[16];
extern ExplosiveProps explosive_props[8];
extern TimedExplosiveProps timed_explosive_props[3];
extern SmallItemProps small_item_props[12];
extern EffectProps effect_props[34];
extern ExplosionEffectProps explosion_effect_props[14];
extern CritterPairProps critter_pair_props[12];
extern CritterWordProps critter_word_props[7];
extern CritterTripleProps critter_triple_props[7];

// Texture properties: fields whose meaning belongs to the face drawing.
struct TextureProps
{
    u8 b0, b1;
    u16 w2; // 10 by default
    i16 w4;
    u8 b6[5];
};
// The 400-entry table while it is loaded (null otherwise).
extern TextureProps* texture_props;

extern u8 shade_table_colour[SHADE_TABLE_SIZE];
extern u8 shade_table_grey[SHADE_TABLE_SIZE];
// Shading modes 0..3: mode 0 the colour table, modes 1..3 the grey one.
extern u8* shade_mode_tables[4];
// The current shade table of the 2D drawing.
extern u8* current_shade_table;

// Parses an "objprop" image. A wrong version or a file shorter than the
// layout is the fatal critical error 0xF000 (a short file is first named in
// a warning); nothing past the buffer is read.
void parse_object_properties(const u8* data, i32 size);
i32 load_object_properties();
// Fills *table with the defaults and, for version 9, the file's records.
void parse_texture_properties(TextureProps* table, const u8* data, i32 size);
i32 load_texture_properties();
void free_texture_properties();
// Copies one light table and keeps colour 0 at every level.
void parse_shade_table(u8* table, const u8* data, i32 size);
// 0, or 10 when a file cannot be opened; with only the grey table
// missing, all four modes use the colour table.
i32 load_shade_tables();

// The level's 54 texture property entries (copied at level load).
extern TextureProps level_texture_props[54];
