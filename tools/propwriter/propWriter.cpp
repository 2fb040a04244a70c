/*
 * Builds binary resources in memory from property tables: the object and texture property files, a
 * shade table and a list of simple bitmaps for object art. An ObjPropSet is the shared state for
 * object properties: capture_objprop fills it from the global tables, set_type_property changes
 * single fields by name, and write_objprop turns it into bytes. The two property writers go
 * through one small cursor that writes low byte first into a buffer sized beforehand. The bitmap
 * functions share a single item format, and the art list depends on strict item order.
 */
#include "tools/propwriter/propWriter.h"

#include <cmath>
#include <cstring>

#include "source/tarvo/objects/objectStore.h"

namespace
{
// A write cursor over a buffer that must already be large enough: it overwrites bytes at the
// current position and never grows the vector. Fields are written one by one, so struct padding
// and the host's byte order don't reach the file.
struct Out
{
    std::vector<u8>& b;
    size_t at;
    // Positions count from the start of the buffer; bytes that a jump skips keep the zeros they
    // were created with.
    void Seek(size_t offset) { at = offset; }
    void U8(u8 v) { b[at++] = v; }
    void U16(u16 v)
    {
        U8((u8)v);
        U8((u8)(v >> 8));
    }
    void U32(u32 v)
    {
        U16((u16)v);
        U16((u16)(v >> 16));
    }
    void Bytes(const u8* p, size_t n)
    {
        std::memcpy(&b[at], p, n);
        at += n;
    }
    // The attack block shared by several record kinds takes 2 + 1 + 4 + 1 = 8 bytes, which is why
    // the fields after it start at offset 8.
    void Attack(const AttackProps& a)
    {
        U16((u16)a.damage);
        U8(a.penetration);
        U32((u32)a.damage_type);
        U8(a.offence);
    }
};
} // namespace

// The order of the writes is the file layout, so a field or table moved here moves in the file.
// Tables follow each other directly except where a Seek sets a fixed offset. The art_colour and
// art_shape values of the set are not written.
std::vector<u8> write_objprop(const ObjPropSet& s, i32 version)
{
    std::vector<u8> bytes(OBJPROP_FILE_SIZE, 0);
    Out o = {bytes, 0};
    o.U32((u32)version);
    for (const GunProps& g : s.gun)
    {
        o.U8(g.fire_rate);
        o.U8(g.flags);
    }
    o.Seek(43);
    // A record here takes 16 bytes: 8 of attack, then 1, 4, 1 and 2.
    for (const BeamGunProps& g : s.beam_gun)
    {
        o.Attack(g.attack);
        o.U8(g.b8);
        o.U32((u32)g.d9);
        o.U8(g.b13);
        o.U16(g.w14);
    }
    for (const HandToHandProps& h : s.hand_to_hand)
    {
        o.Attack(h.attack);
        o.U8(h.b8);
        o.U8(h.b9);
        o.U8(h.b10);
        o.U16(h.w11);
    }
    for (const BeamProjectileGunProps& g : s.beam_projectile_gun)
    {
        o.Attack(g.attack);
        o.U8(g.b8);
        o.U8(g.b9);
        o.U16(g.w10);
        o.U8(g.b12);
        o.U32((u32)g.d13);
        o.U8(g.knockback);
    }
    for (const AmmoProps& a : s.ammo)
    {
        o.Attack(a.attack);
        o.U8(a.b8);
        o.U8(a.b9);
        o.U16(a.w10);
        o.U8(a.b12);
        o.U8(a.b13);
    }
    o.Seek(401);
    for (const ProjectileProps& p : s.projectile)
        o.U8(p.flags);
    for (const TracerProps& t : s.tracer)
    {
        for (u16 w : t.w)
            o.U16(w);
        o.Bytes(t.b, 4);
    }
    for (const SlowProjectileProps& p : s.slow_projectile)
        o.Bytes(p.b, 6);
    o.Seek(643);
    // Each record takes 15 bytes: 8 of attack, five single bytes and a 16-bit word.
    for (const ExplosiveProps& e : s.explosive)
    {
        o.Attack(e.attack);
        o.U8(e.b8);
        o.U8(e.b9);
        o.U8(e.b10);
        o.U8(e.b11);
        o.U8(e.b12);
        o.U16(e.w13);
    }
    o.Seek(768);
    for (const TimedExplosiveProps& t : s.timed_explosive)
        o.Bytes(t.b, 3);
    o.Seek(1662);
    for (const SmallItemProps& p : s.small_item)
        o.Bytes(p.b, 6);
    o.Seek(1909);
    for (const EffectProps& e : s.effect)
    {
        o.U8(e.frame_time);
        o.U8(e.flags);
    }
    o.Seek(1997);
    for (const ExplosionEffectProps& e : s.explosion_effect)
        o.U8(e.setoff_frame);
    o.Seek(2233);
    // The number in a field's name is its byte offset within the record: b0 takes one byte, d1
    // starts at 1, w5 at 5 and b7 at 7. A change of width in one write would shift everything
    // after it, including the following critters.
    for (const CritterProps& c : s.critter)
    {
        o.U8(c.b0);
        o.U32(c.d1);
        o.U16(c.w5);
        o.Bytes(c.b7, 3);
        o.U16(c.w10);
        o.Bytes(c.b12, 2);
        for (u32 d : c.d14)
            o.U32(d);
        o.U16(c.w26);
        o.Bytes(c.b28, 3);
        o.U16(c.w31);
        o.Bytes(c.b33, 2);
        for (u32 d : c.d35)
            o.U32(d);
        o.Bytes(c.b43, 3);
        o.U32(c.d46);
        // Written as exactly 0 or 1, one byte wide, so that b51 starts at 51.
        o.U8(c.flag50 ? 1 : 0);
        o.Bytes(c.b51, 14);
        o.U32(c.d65);
        o.Bytes(c.b69, 6);
    }
    o.Seek(5017);
    for (const CritterPairProps& c : s.critter_pair)
    {
        o.U8(c.a);
        o.U8(c.b);
    }
    for (const CritterWordProps& c : s.critter_word)
        o.U16(c.w);
    // The bytes are interleaved in pairs, a[0], b[0], a[1], b[1], a[2], b[2], not written as two
    // runs.
    for (const CritterTripleProps& c : s.critter_triple)
        for (i32 k = 0; k < 3; k++)
        {
            o.U8(c.a[k]);
            o.U8(c.b[k]);
        }
    o.Seek(OBJPROP_COMMON_OFFSET);
    // A record takes 27 bytes, from the 4-byte mass to the single destruction byte at offset 26.
    for (const ObjCommonProps& c : s.common)
    {
        o.U32((u32)c.mass);
        o.U16((u16)c.hit_points);
        o.U8(c.armour);
        o.U8(c.render_kind);
        o.U8(c.physics_kind);
        o.U8(c.physics_a);
        o.U8(c.physics_b);
        o.U8(c.size);
        o.U8(c.b12);
        o.U8(c.rest_size);
        o.U32(c.vulnerability);
        o.U8(c.armour_class);
        o.U8(c.damage_shift);
        o.U16(c.flags);
        o.U16(c.mfd_func);
        o.U16(c.art);
        o.U8(c.destruction);
    }
    return bytes;
}

// Takes a snapshot of the global property tables. Each size comes from the global table, so the
// matching member of ObjPropSet must have the same element type and length. The art_colour and
// art_shape members have no global table here and keep their values.
void capture_objprop(ObjPropSet* s)
{
    std::memcpy(s->gun, gun_props, sizeof gun_props);
    std::memcpy(s->beam_gun, beam_gun_props, sizeof beam_gun_props);
    std::memcpy(s->hand_to_hand, hand_to_hand_props, sizeof hand_to_hand_props);
    std::memcpy(s->beam_projectile_gun, beam_projectile_gun_props, sizeof beam_projectile_gun_props);
    std::memcpy(s->ammo, ammo_props, sizeof ammo_props);
    std::memcpy(s->projectile, projectile_props, sizeof projectile_props);
    std::memcpy(s->tracer, tracer_props, sizeof tracer_props);
    std::memcpy(s->slow_projectile, slow_projectile_props, sizeof slow_projectile_props);
    std::memcpy(s->explosive, explosive_props, sizeof explosive_props);
    std::memcpy(s->timed_explosive, timed_explosive_props, sizeof timed_explosive_props);
    std::memcpy(s->small_item, small_item_props, sizeof small_item_props);
    std::memcpy(s->effect, effect_props, sizeof effect_props);
    std::memcpy(s->explosion_effect, explosion_effect_props, sizeof explosion_effect_props);
    std::memcpy(s->critter, critter_props, sizeof critter_props);
    std::memcpy(s->critter_pair, critter_pair_props, sizeof critter_pair_props);
    std::memcpy(s->critter_word, critter_word_props, sizeof critter_word_props);
    std::memcpy(s->critter_triple, critter_triple_props, sizeof critter_triple_props);
    std::memcpy(s->common, obj_common_props, sizeof obj_common_props);
}

// No count is passed, so entries must point to at least TEXTPROP_FILE_RECORDS records. Each one is
// written as 1 + 1 + 2 + 2 + 5 = 11 bytes after the 4-byte version.
std::vector<u8> write_textprop(const TextureProps* entries, i32 version)
{
    std::vector<u8> bytes(4 + TEXTPROP_FILE_RECORDS * TEXTPROP_RECORD_SIZE, 0);
    Out o = {bytes, 0};
    o.U32((u32)version);
    for (i32 i = 0; i < TEXTPROP_FILE_RECORDS; i++)
    {
        const TextureProps& t = entries[i];
        o.U8(t.b0);
        o.U8(t.b1);
        o.U16(t.w2);
        o.U16((u16)t.w4);
        o.Bytes(t.b6, 5);
    }
    return bytes;
}

// For each level the result has 256 bytes, one per colour, holding the palette index nearest to
// the darkened colour. The entry for colour c at a level is at level * 256 + c.
std::vector<u8> make_shade_table(const u8 palette[768], bool grey)
{
    std::vector<u8> table(SHADE_TABLE_SIZE, 0);
    for (i32 level = 0; level < SHADE_LEVELS; level++)
        for (i32 c = 0; c < 256; c++)
        {
            i32 r = palette[c * 3], g = palette[c * 3 + 1], b = palette[c * 3 + 2];
            // The weights add up to 100, so grey stays within 0 to 255: (200, 100, 50) gives 12450
            // / 100 = 124. The grey is still matched against the given palette, so the chosen
            // entry need not be a pure grey.
            if (grey)
                r = g = b = (r * 30 + g * 59 + b * 11) / 100;
            // Level 0 keeps the full colour, and each further level takes away one part in
            // SHADE_LEVELS, rounding down.
            r = r * (SHADE_LEVELS - level) / SHADE_LEVELS;
            g = g * (SHADE_LEVELS - level) / SHADE_LEVELS;
            b = b * (SHADE_LEVELS - level) / SHADE_LEVELS;
            i32 best = 0, bestDist = 1 << 30;
            // The search starts at 1 so that no other colour can turn into index 0, even when
            // entry 0 is the closest match.
            for (i32 k = 1; k < 256; k++)
            {
                const i32 dr = palette[k * 3] - r, dg = palette[k * 3 + 1] - g, db = palette[k * 3 + 2] - b;
                const i32 d = dr * dr + dg * dg + db * db;
                // The strict comparison gives ties to the lowest index. The starting distance lies
                // above the largest possible one, 3 * 255 * 255 = 195075, so the first candidate
                // is always taken.
                if (d < bestDist)
                {
                    bestDist = d;
                    best = k;
                }
            }
            // Index 0 maps to itself at every level, whatever its palette colour.
            table[level * 256 + c] = (u8)(c == 0 ? 0 : best);
        }
    return table;
}

// Returns a 28-byte header followed by the pixels, one byte each. The pixel count isn't compared
// with the size, so callers pass width * height bytes. Header fields not set below stay zero.
std::string write_bitmap_item(i32 width, i32 height, const std::vector<u8>& pixels, i32 anchor)
{
    std::string item(28, '\0');
    auto put16 = [&](size_t at, u32 v)
    {
        item[at] = (char)(v & 0xFF);
        item[at + 1] = (char)((v >> 8) & 0xFF);
    };
    item[4] = 2; // flat 8-bit
    put16(8, (u32)width);
    put16(10, (u32)height);
    put16(12, (u32)width);
    // The 32-bit anchor is split into two words, low half first: 0x12C01 puts 0x2C01 at 20 and 1
    // at 22.
    put16(20, (u32)anchor & 0xFFFF);
    put16(22, (u32)anchor >> 16);
    item.append((const char*)pixels.data(), pixels.size());
    return item;
}

namespace
{
// A voxel type's frames: a disc of colours (two hues in rings) and, for each
// extra frame, its depths as a dome rising to the middle.
std::string VoxelFrame(i32 j, u8 colour)
{
    const i32 side = 16;
    std::vector<u8> pixels((size_t)(side * side), 0);
    for (i32 y = 0; y < side; y++)
        for (i32 x = 0; x < side; x++)
        {
            // With an even side the centre falls between pixels, at 7.5, which keeps the disc
            // symmetric. Dividing by 8 makes r equal 1 at the rim.
            const double dx = x - (side - 1) / 2.0, dy = y - (side - 1) / 2.0;
            const double r = std::sqrt(dx * dx + dy * dy) / (side / 2.0);
            // Pixels outside the disc keep 0; the corner (0, 0) has r of about 1.33.
            if (r > 1.0)
                continue;
            // Frame 0 changes hue every quarter of the radius, starting with 0x4C in the middle.
            // In later frames the value is a depth: 15 at the four middle pixels, about 2 at (0,
            // 7). These depth frames don't depend on j or colour, so they are all alike.
            pixels[(size_t)(y * side + x)] =
                j == 0 ? (u8)(((i32)(r * 4) & 1) ? colour : 0x4C) : (u8)std::lround(15 * (1.0 - r * r));
        }
    return write_bitmap_item(side, side, pixels);
}
} // namespace

std::vector<std::string> write_object_art_items(const u16 art[NUM_OBJ_TYPES], bool blank_icons,
                                                bool marked_anchors, const u8 render_kinds[NUM_OBJ_TYPES],
                                                const u8 colours[NUM_OBJ_TYPES],
                                                const u8 shapes[NUM_OBJ_TYPES])
{
    // The silhouettes, a byte a row from the top (bit 7 the left pixel),
    // standing on the bottom row as every frame does.
    static const u8 kShapes[ART_SHAPE_COUNT][8] = {
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, // square
        {0x00, 0x00, 0xFE, 0xFE, 0x0E, 0x0C, 0x0C, 0x0C}, // pistol: barrel left, grip
        {0x00, 0x00, 0x00, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E}, // ammunition clip: a low box
        {0x03, 0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC0}, // pipe: a slanted bar
    };
    // Item 0 comes before the first type's icon.
    std::vector<std::string> items = {write_bitmap_item(1, 1, {0})};
    // Each type adds its icon, its extra + 1 frames and one closing 1x1 item, so a type with extra
    // 2 takes five items. A reader that counts items by the art field loses its place for all
    // later types if one is left out.
    for (i32 t = 0; t < NUM_OBJ_TYPES; t++)
    {
        // A missing colour table or a 0 entry falls back to a colour from the type number, between
        // 16 and 215, so the shape never vanishes into index 0.
        const u8 colour = colours && colours[t] ? colours[t] : (u8)(16 + t % 200);
        // A missing table or an unknown shape number falls back to the square.
        const u8* shape = kShapes[shapes && shapes[t] < ART_SHAPE_COUNT ? shapes[t] : 0];
        items.push_back(write_bitmap_item(4, 4, std::vector<u8>(16, blank_icons ? 0 : colour)));
        // Bits 12 to 14 of the art word hold the number of frames beyond the first, 0 to 7; 0x2000
        // gives 2, so three frames.
        const i32 extra = (art[t] >> 12) & 7;
        if (render_kinds && render_kinds[t] == 6)
        {
            // Frame 0 holds the colours and the others the depths, so a type with extra 0 gets no
            // depth frame.
            for (i32 j = 0; j <= extra; j++)
                items.push_back(VoxelFrame(j, colour));
            items.push_back(write_bitmap_item(1, 1, {0}));
            continue;
        }
        for (i32 j = 0; j <= extra; j++)
        {
            std::vector<u8> pixels(64, 0);
            // The pixel number gives row k / 8 and, from the left, column k % 8: k = 10 is row 1,
            // column 2, tested with mask 0x20.
            for (i32 k = 0; k < 64; k++)
                if (shape[k / 8] & (0x80 >> (k % 8)))
                    pixels[(size_t)k] = colour;
            // Only the square fills this corner. Its value rises with the frame, 200, 205, 210, so
            // the otherwise equal frames can be told apart.
            if (pixels[0])
                pixels[0] = (u8)(200 + 5 * j); // voxel colours from 208 up move
            // A marked anchor carries the type above the low byte and the frame in it, so type 3,
            // frame 1 gives 0x301.
            items.push_back(write_bitmap_item(8, 8, pixels, marked_anchors ? t << 8 | j : 0));
        }
        items.push_back(write_bitmap_item(1, 1, {0}));
    }
    return items;
}

namespace
{
// Returns false for an unknown name, which lets set_type_property go on to the class tables.
// Values are cut to the width of the field: 300 for size is stored as 44.
bool SetField(ObjCommonProps& p, const std::string& field, long v)
{
    if (field == "hit_points")
        p.hit_points = (i16)v;
    else if (field == "mass")
        p.mass = (i32)v;
    else if (field == "size")
        p.size = (u8)v;
    else if (field == "rest_size")
        p.rest_size = (u8)v;
    else if (field == "render_kind")
        p.render_kind = (u8)v;
    else if (field == "physics_kind")
        p.physics_kind = (u8)v;
    else if (field == "flags")
        p.flags = (u16)v;
    else if (field == "art")
        p.art = (u16)v;
    else if (field == "armour_class")
        p.armour_class = (u8)v;
    else if (field == "damage_shift")
        p.damage_shift = (u8)v;
    else if (field == "vulnerability")
        p.vulnerability = (u32)v;
    else if (field == "destruction")
        p.destruction = (u8)v;
    else if (field == "mfd_func")
        p.mfd_func = (u16)v;
    else if (field == "model")
        p.b12 = (u8)v;
    else
        return false;
    return true;
}
// The attack record of a weapon, ammunition or explosive type (null for
// other types).
AttackProps* AttackOf(ObjPropSet& set, long triple)
{
    // The subclass and type within it pick a weapon's row, while ammunition and explosives use the
    // index within the whole class. An index outside the table gives null.
    const i32 cls = TRIPLE_CLASS(triple), sub = TRIPLE_SUBCLASS(triple), type = TRIPLE_TYPE(triple);
    const i32 ci = class_type_index((i32)triple);
    if (cls == 0 && sub == 2 && type < 2)
        return &set.beam_gun[type].attack;
    if (cls == 0 && sub == 3 && type < 2)
        return &set.hand_to_hand[type].attack;
    // Subclasses 3 and 4 share one table: the first has rows 0 and 1, the second rows 2 to 4, so
    // type 1 of subclass 4 is row 3.
    if (cls == 0 && sub == 4 && type < 3)
        return &set.hand_to_hand[2 + type].attack;
    if (cls == 0 && sub == 5 && type < 2)
        return &set.beam_projectile_gun[type].attack;
    if (cls == 1 && ci >= 0 && ci < 15)
        return &set.ammo[ci].attack;
    if (cls == 3 && ci >= 0 && ci < 8)
        return &set.explosive[ci].attack;
    return nullptr;
}
// The behaviour fields of a critter type (its first attack only).
bool SetCritterField(CritterProps& c, const std::string& field, long v)
{
    // The names map onto parts of the raw record. In b51, bytes 0 to 7 are the frame counts, 8 is
    // the frame time and 9 to 13 are the sounds. An index changed here must match the place where
    // write_objprop puts that byte.
    if (field == "idle_sound")
        c.b51[13] = (u8)v;
    else if (field == "attack_damage")
        c.w5 = (u16)v;
    else if (field == "attack_type")
        c.b7[1] = (u8)v;
    else if (field == "attack_accuracy")
        c.b7[2] = (u8)v;
    else if (field == "attack_range")
        c.b12[0] = (u8)v;
    else if (field == "attack_delay")
        c.d14[0] = (u32)v;
    else if (field == "perception")
        c.b43[0] = (u8)v;
    else if (field == "still_frames")
        c.b51[0] = (u8)v;
    else if (field == "walk_frames")
        c.b51[1] = (u8)v;
    else if (field == "attack_frames")
        c.b51[2] = (u8)v;
    else if (field == "idle_frames")
        c.b51[3] = (u8)v;
    else if (field == "stagger_frames")
        c.b51[4] = (u8)v;
    else if (field == "death_frames")
        c.b51[5] = (u8)v;
    else if (field == "pain_frames")
        c.b51[6] = (u8)v;
    else if (field == "attack2_frames")
        c.b51[7] = (u8)v;
    else if (field == "frame_time")
        c.b51[8] = (u8)v;
    else if (field == "pain_threshold")
        c.b69[2] = (u8)v;
    else if (field == "attack_sound")
        c.b51[9] = (u8)v;
    else if (field == "pain_sound")
        c.b51[10] = (u8)v;
    else if (field == "alert_sound")
        c.b51[11] = (u8)v;
    else if (field == "death_sound")
        c.b51[12] = (u8)v;
    else if (field == "corpse")
        c.d65 = (u32)v;
    else if (field == "views")
        c.b69[0] = (u8)v;
    else if (field == "loot_row")
        c.b69[3] = (u8)v;
    else if (field == "size_class")
        c.b69[4] = (u8)v;
    else
        return false;
    return true;
}
// The attack fields come first and apply only if the type has an attack record. Every other name
// is tied to a class, so a field that doesn't belong to the type's class returns false and changes
// nothing.
bool SetClassField(ObjPropSet& set, long triple, const std::string& field, long v)
{
    const i32 cls = TRIPLE_CLASS(triple), sub = TRIPLE_SUBCLASS(triple), type = TRIPLE_TYPE(triple);
    const i32 ci = class_type_index((i32)triple);
    AttackProps* a = AttackOf(set, triple);
    // The pointer leads into the set itself, so these assignments change the record that
    // write_objprop later writes.
    if (a && field == "damage")
        a->damage = (i16)v;
    else if (a && field == "penetration")
        a->penetration = (u8)v;
    else if (a && field == "damage_type")
        a->damage_type = (i32)v;
    else if (a && field == "offence")
        a->offence = (u8)v;
    else if (cls == 0 && ci >= 0 && ci < 16 && field == "fire_rate")
        set.gun[ci].fire_rate = (u8)v;
    else if (cls == 0 && ci >= 0 && ci < 16 && field == "ammo_byte")
        set.gun[ci].flags = (u8)v;
    else if (cls == 1 && ci >= 0 && ci < 15 && field == "clip")
        set.ammo[ci].b8 = (u8)v;
    else if (cls == 3 && ci >= 0 && ci < 8 && field == "stability")
        set.explosive[ci].b8 = (u8)v;
    else if (cls == 3 && ci >= 0 && ci < 8 && field == "outer")
        set.explosive[ci].b9 = (u8)v;
    else if (cls == 3 && ci >= 0 && ci < 8 && field == "inner")
        set.explosive[ci].b10 = (u8)v;
    else if (cls == 3 && ci >= 0 && ci < 8 && field == "min_damage")
        set.explosive[ci].b11 = (u8)v;
    else if (cls == 3 && ci >= 0 && ci < 8 && field == "impulse")
        set.explosive[ci].b12 = (u8)v;
    else if (cls == 3 && ci >= 0 && ci < 8 && field == "grenade_flags")
        set.explosive[ci].w13 = (u16)v;
    else if (cls == 3 && TRIPLE_SUBCLASS(triple) == 1 && TRIPLE_TYPE(triple) < 3 &&
             (field == "timer_min" || field == "timer_max" || field == "timer_spread"))
        set.timed_explosive[TRIPLE_TYPE(triple)].b[field == "timer_min"   ? 0
                                                   : field == "timer_max" ? 1
                                                                          : 2] = (u8)v;
    else if (cls == 0 && (sub == 3 || sub == 4) && a && field == "range")
        set.hand_to_hand[sub == 3 ? type : 2 + type].b10 = (u8)v;
    else if (cls == 1 && ci >= 0 && ci < 15 && field == "range")
        set.ammo[ci].b12 = (u8)v;
    else if (cls == 14 && ci >= 0 && ci < NUM_CRITTER_PROPS)
        return SetCritterField(set.critter[ci], field, v);
    else if (cls == 11 && ci >= 0 && ci < 34 && field == "frame_time")
        set.effect[ci].frame_time = (u8)v;
    else if (cls == 11 && ci >= 0 && ci < 34 && field == "effect_flags")
        set.effect[ci].flags = (u8)v;
    else
        return false;
    return true;
}

} // namespace

// The triple must name a known type, because its row is used directly as an index. Colour and
// shape are handled first, then the common record, and the class tables only if the common record
// doesn't know the name. A shape out of range falls through to both lookups, matches neither and
// returns false.
bool set_type_property(ObjPropSet& set, long triple, const std::string& field, long value)
{
    const int row = triple_type_index((i32)triple);
    if (field == "colour")
        set.art_colour[row] = (u8)value;
    else if (field == "shape" && value >= 0 && value < ART_SHAPE_COUNT)
        set.art_shape[row] = (u8)value;
    else
        return SetField(set.common[row], field, value) || SetClassField(set, triple, field, value);
    return true;
}
