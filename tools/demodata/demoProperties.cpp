// The property files, shade tables and object art of the demo package from
// properties.txt, one statement per line:
//   folder <package path>                 where the files go (with digiparm)
//   type <triple> <field> <value> ...     common properties of one type;
//       fields: hit_points mass size rest_size render_kind physics_kind
//               flags art armour_class damage_shift vulnerability
//               destruction mfd_func; by class: damage penetration damage_type
//               offence (weapons, ammunition, explosives), fire_rate
//               ammo_byte (weapons), clip (ammunition), range (hand-
//               to-hand weapons and ammunition, tiles), frame_time
//               effect_flags (effects), stability outer inner
//               min_damage impulse grenade_flags (explosives: radii in
//               tiles, flags 1 impact, 4 timed, 8 proximity), timer_min
//               timer_max timer_spread (timed explosives, seconds and
//               tenths), idle_sound (critters, 255 none), and of a
//               critter's first attack attack_damage attack_type
//               attack_accuracy attack_range (tiles) attack_delay (game
//               time, 280 a second), perception, the frame counts of its
//               animations still_frames walk_frames attack_frames
//               idle_frames stagger_frames death_frames pain_frames
//               attack2_frames,
//               frame_time (its animations' base frame time),
//               pain_threshold, attack_sound pain_sound alert_sound
//               death_sound (sound effect ids; death 255 none), corpse
//               (the triple its death leaves), views (art views per
//               animation: above 1 its frame counts come from its art),
//               loot_row (what its corpse holds) and size_class (which
//               hit effects a hit on it makes); and of the art, colour (a palette
//               index for every frame, 0 the type's own) and shape (of the
//               world frames: 0 square, 1 pistol, 2 ammunition clip, 3
//               pipe)
//   texture <index> <field> <value> ...   a texture property entry; fields:
//       contact (0|1), sky (1 flat, 2 behind a textured face), group
//       (animation group 0..3) and offset (the frame within the group)
// '#' starts a comment line. The shade tables are computed from the demo
// palette ramp (16 hues of 16 shades).
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "source/tarvo/objects/objectStore.h"
#include "tools/demodata/demoPackage.h"
#include "tools/propwriter/propWriter.h"
#include "tools/reswriter/resWriter.h"

namespace
{
bool Number(const std::string& word, long& out)
{
    char* end = nullptr;
    out = std::strtol(word.c_str(), &end, 0);
    return !word.empty() && !*end;
}

std::string Bytes(const std::vector<u8>& v)
{
    return std::string(v.begin(), v.end());
}
} // namespace

bool BuildProperties(const DescriptionInput& input, DemoPackage& package, std::string& error)
{
    static ObjPropSet set; // large: kept off the stack
    set = ObjPropSet();
    std::vector<TextureProps> textures(NUM_TEXTURE_PROPS);
    for (int i = 0; i < NUM_TEXTURE_PROPS; i++)
        textures[i] = {(u8)i, (u8)i, 10, 0, {}};
    std::string folder;
    std::istringstream lines(input.text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        const std::string where = input.path + ":" + std::to_string(number) + ": ";
        if (word == "folder")
        {
            words >> folder;
            continue;
        }
        long id = 0;
        std::string index;
        if (!(words >> index) || !Number(index, id))
        {
            error = where + "a number is missing after " + word;
            return false;
        }
        if (word == "type")
        {
            const int row = triple_type_index((i32)id);
            if (TRIPLE_CLASS(id) >= NUM_CLASSES || (row == 0 && id != 0))
            {
                error = where + "no such type " + index;
                return false;
            }
            std::string field, value;
            long v;
            while (words >> field >> value)
                if (!Number(value, v) || !set_type_property(set, id, field, v))
                {
                    error = where + "bad field " + field + " " + value;
                    return false;
                }
        }
        else if (word == "texture")
        {
            // Fields: contact (byte 6), sky (byte 8: 1 drawn flat, 2 behind
            // a textured face), group and offset (bytes 9 and 10: the
            // texture's animation group and its frame within the group).
            static const char* const kFields[] = {"contact", nullptr, "sky", "group", "offset"};
            std::string field, value;
            long v;
            bool any = false;
            while (words >> field)
            {
                i32 k = 0;
                while (k < 5 && !(kFields[k] && field == kFields[k]))
                    k++;
                if (id < 0 || id >= TEXTPROP_FILE_RECORDS || k == 5 || !(words >> value) || !Number(value, v))
                {
                    error = where + "texture <index> contact|sky|group|offset <value> ... expected";
                    return false;
                }
                textures[id].b6[k] = (u8)v;
                any = true;
            }
            if (!any)
            {
                error = where + "texture <index> contact|sky|group|offset <value> ... expected";
                return false;
            }
        }
        else
        {
            error = where + "unknown statement " + word;
            return false;
        }
    }
    if (folder.empty())
    {
        error = input.path + ": no folder given";
        return false;
    }
    u8 palette[768];
    for (int c = 0; c < 256; c++)
    {
        // 16 hues, each a ramp of 16 shades from dark to bright.
        static const u8 hues[16][3] = {{255, 255, 255}, {255, 64, 64},   {64, 255, 64},   {64, 64, 255},
                                       {255, 255, 64},  {64, 255, 255},  {255, 64, 255},  {255, 160, 64},
                                       {160, 255, 64},  {64, 160, 255},  {255, 64, 160},  {160, 64, 255},
                                       {200, 200, 160}, {160, 200, 200}, {200, 160, 200}, {128, 128, 128}};
        const int hue = c >> 4, shade = (c & 15) + 1;
        for (int k = 0; k < 3; k++)
            palette[c * 3 + k] = (u8)(hues[hue][k] * shade / 16);
    }
    package.Put(folder + "/objprop", Bytes(write_objprop(set)));
    // The levels, built next, place their objects with the game's own
    // object creation, which gives each its type's hit points from the
    // game's table: without these a critter was laid down with none, and
    // no weapon could harm it. Only the hit points: the placement reads
    // nothing else of the table, and the levels stay as they were.
    for (int t = 0; t < NUM_OBJ_TYPES; t++)
        obj_common_props[t].hit_points = set.common[t].hit_points;
    u16 art[NUM_OBJ_TYPES];
    u8 kinds[NUM_OBJ_TYPES];
    for (int t = 0; t < NUM_OBJ_TYPES; t++)
    {
        art[t] = set.common[t].art;
        kinds[t] = set.common[t].render_kind;
    }
    resw::Writer objart;
    // Voxel types get a colour frame and depth frames to build their cubes.
    objart.AddCompound(1350, 2,
                       write_object_art_items(art, false, false, kinds, set.art_colour, set.art_shape));
    package.Put(folder + "/objart.res", objart.Bytes());
    package.Put(folder + "/textprop", Bytes(write_textprop(textures.data())));
    package.Put(folder + "/shadetable", Bytes(make_shade_table(palette, false)));
    package.Put(folder + "/shadetable_bw", Bytes(make_shade_table(palette, true)));
    // The sound effects' parameters: 114 volumes, 114 unused bytes and 114
    // priorities. Every effect is heard at one volume and one priority.
    std::string digiparm(3 * 114, '\0');
    std::fill(digiparm.begin(), digiparm.begin() + 114, (char)100);
    std::fill(digiparm.begin() + 228, digiparm.end(), (char)50);
    package.Put(folder + "/digiparm", digiparm);
    return true;
}
