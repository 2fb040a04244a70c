// The level writer: builds a level in the world tables from a readable
// description (a drawn 64 x 64 map, tile overrides and objects) and packs
// the world tables into a level archive's resources (ids 4002 + 100 x level
// + offset), the way the game's level loader reads them back.
//
// Description, one statement per line ('#' starts a comment):
//   height_shift <h>                  the level's height shift (default 3)
//   textures <t0> <t1> ...            up to 54 texture ids of the level
//   gravity <zone gravity>            turns the gravity zones on
//   cyberspace                        the level is cyberspace (its map's
//                                     flag; real space without it); the
//                                     rows after it carry no drift (the
//                                     bytes that hold a real tile's light)
//   row <y> <64 characters>           tiles of row y: '#' solid, '.' open,
//                                     '1'..'9' open with that floor height,
//                                     'g' open in a gravity zone
//   tile <x> <y> <field> <value> ...  kind floor ceiling slope slope_mode
//                                     light wall floor_tex ceiling_tex
//                                     elevator (1: an elevator car tile)
//   object <triple> <x> <y>           an object standing on a tile
//   lift <x> <y> <height> <mode>      an elevator volume (0x0C000A)
//   note <x> <y> <text>               a map note (0x0C0003) with its text
//   trigger <type> <x> <y> <action> <uses> <condition> <op1> <op2> <op3> <op4>
//                                     a trigger (0x0C00<type>) with its
//                                     action record; a value "@n" is the
//                                     n-th object statement's object (from 0)
//   orders <n> <mood> <idle> [<waypoint>]  a critter's mood and calm
//                                     behaviour, and its first route
//                                     waypoint ("@n" or a number)
//   data <n> <offset> <size> <value>  writes a 1, 2 or 4 byte value ("@n"
//                                     allowed) at a byte offset of the n-th
//                                     object's class record (header
//                                     included, so offsets start at 6)
//   turn <n> <heading>                turns the n-th object to a heading
//                                     (0..255, a full turn 256; a flat
//                                     object runs along x at 0, along y
//                                     at 64)
//   place <n> <dx> <dy> [<z>]         moves the n-th object off its tile's
//                                     middle by (dx, dy) 1/256 tile (-127..
//                                     127), and with z stands it at that
//                                     height byte instead of its resting one
//   link <i> <camera> <monitor>       surveillance link i (0..7): a camera
//                                     object and its monitor ("@n" allowed)
//   texture_anim <g> <period> <frames> [<flags>]  texture animation group
//                                     g (0..3): a frame step every <period>
//                                     game-time units through <frames>
//                                     frames (flags: 1 back and forth)
//
// Usage:
//   std::string why;
//   if (!build_level(text, &why)) fail(why);
//   resw::Writer w;  write_level_archive(w, 1);
#pragma once
#include <string>
#include <vector>

#include "tools/reswriter/resWriter.h"
#include "zulEngine/source/common/ztypes.h"

#define LEVEL_ARCHIVE_BASE 4002

extern i16 level_texture_ids[54];

// Resets the world and builds the described level; false with the line and
// the problem.
bool build_level(const std::string& text, std::string* error);
// The objects the last build_level created, in the order of the description.
const std::vector<i16>& built_level_objects();
// Adds every resource of level `level` from the current world tables.
void write_level_archive(resw::Writer& writer, i32 level);
