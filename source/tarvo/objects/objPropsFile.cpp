// Reading "objprop", "textprop" and the shade tables.
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "zulEngine/source/common/platformApp.h"
#include <cstdlib>
#include <cstring>
#include <vector>

// Turns the packed little-endian data files into the global property and shade tables. The load
// functions fetch a whole file through ReadWhole and hand its bytes to the matching parse
// function, which checks version or size before it copies file data into a table. Reader is the
// cursor between the bytes and the structs: a read moves it on, so the order of the reads is the
// file format. The texture table lives on the heap and is replaced on a reload, while the other
// tables are fixed arrays that are overwritten in place.
ObjCommonProps obj_common_props[NUM_OBJ_TYPES];
CritterProps critter_props[NUM_CRITTER_PROPS];
GunProps gun_props[16];
BeamGunProps beam_gun_props[2];
HandToHandProps hand_to_hand_props[5];
BeamProjectileGunProps beam_projectile_gun_props[2];
AmmoProps ammo_props[15];
ProjectileProps projectile_props[24];
TracerProps tracer_props[6];
SlowProjectileProps slow_projectile_props[16];
ExplosiveProps explosive_props[8];
TimedExplosiveProps timed_explosive_props[3];
SmallItemProps small_item_props[12];
EffectProps effect_props[34];
ExplosionEffectProps explosion_effect_props[14];
CritterPairProps critter_pair_props[12];
CritterWordProps critter_word_props[7];
CritterTripleProps critter_triple_props[7];

TextureProps* texture_props;
TextureProps level_texture_props[54];
u8 shade_table_colour[SHADE_TABLE_SIZE];
u8 shade_table_grey[SHADE_TABLE_SIZE];
u8* shade_mode_tables[4];
u8* current_shade_table;

namespace
{
// Little-endian reads from a buffer the caller has already checked.
struct Reader
{
    // The next unread byte. Nothing here knows where the buffer ends, so the size tests in the
    // parse functions must cover the reads that follow them.
    const u8* p;
    u8 U8() { return *p++; }
    u16 U16()
    {
        // Built from single bytes, so neither the alignment of p nor the byte order of the host
        // matters: 0x2D 0x00 gives 45.
        const u16 v = (u16)(p[0] | (p[1] << 8));
        p += 2;
        return v;
    }
    u32 U32()
    {
        // Each byte is cast before its shift because a u8 would promote to a signed int, which
        // cannot hold a top byte of 0x80 or more shifted by 24.
        const u32 v = (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
        p += 4;
        return v;
    }
    void Bytes(u8* out, i32 n)
    {
        std::memcpy(out, p, n);
        p += n;
    }
    // Takes exactly 8 bytes (2 + 1 + 4 + 1), while the struct may be larger through padding. That
    // is why the tables are read field by field and not with one copy.
    void Attack(AttackProps& a)
    {
        a.damage = (i16)U16();
        a.penetration = U8();
        a.damage_type = (i32)U32();
        a.offence = U8();
    }
};

void CriticalError(i32 code, const char* message)
{
    tarvo::Game().CriticalError(code, message);
}

// Each file span in order: where it starts and what it fills.
void ReadTables(Reader& r, const u8* base)
{
    // Offsets count from the start of the file, so 4 skips the version word. The cursor is set
    // afresh where a table does not begin at the end of the one before. Elsewhere it runs on, so a
    // wrong field width would shift the tables up to the next reset.
    r.p = base + 4;
    // A braced list is evaluated left to right, so the first byte is the fire rate and the second
    // the flags.
    for (GunProps& g : gun_props)
        g = {r.U8(), r.U8()};
    r.p = base + 43;
    // A record is 16 bytes (8 of attack, then 1 + 4 + 1 + 2), so the two end at 43 + 32 = 75,
    // where the next table starts. The number in a field name such as b13 is its byte offset in
    // the file record.
    for (BeamGunProps& b : beam_gun_props)
    {
        r.Attack(b.attack);
        b.b8 = r.U8();
        b.d9 = (i32)r.U32();
        b.b13 = r.U8();
        b.w14 = r.U16();
    }
    for (HandToHandProps& h : hand_to_hand_props) // 75: subclass 3, then 101: subclass 4
    {
        r.Attack(h.attack);
        h.b8 = r.U8();
        h.b9 = r.U8();
        h.b10 = r.U8();
        h.w11 = r.U16();
    }
    for (BeamProjectileGunProps& b : beam_projectile_gun_props) // 140
    {
        r.Attack(b.attack);
        b.b8 = r.U8();
        b.b9 = r.U8();
        b.w10 = r.U16();
        b.b12 = r.U8();
        b.d13 = (i32)r.U32();
        b.knockback = r.U8();
    }
    for (AmmoProps& a : ammo_props) // 176
    {
        r.Attack(a.attack);
        a.b8 = r.U8();
        a.b9 = r.U8();
        a.w10 = r.U16();
        a.b12 = r.U8();
        a.b13 = r.U8();
    }
    // The 15 ammo records of 14 bytes end at 176 + 210 = 386, short of the next table, so the
    // cursor has to jump.
    r.p = base + 401;
    for (ProjectileProps& p : projectile_props)
        p.flags = r.U8();
    for (TracerProps& t : tracer_props) // 425
    {
        for (u16& w : t.w)
            w = r.U16();
        r.Bytes(t.b, 4);
    }
    for (SlowProjectileProps& s : slow_projectile_props) // 545
        r.Bytes(s.b, 6);
    r.p = base + 643;
    for (ExplosiveProps& e : explosive_props)
    {
        r.Attack(e.attack);
        e.b8 = r.U8();
        e.b9 = r.U8();
        e.b10 = r.U8();
        e.b11 = r.U8();
        e.b12 = r.U8();
        e.w13 = r.U16();
    }
    r.p = base + 768;
    for (TimedExplosiveProps& t : timed_explosive_props)
        r.Bytes(t.b, 3);
    r.p = base + 1662;
    for (SmallItemProps& s : small_item_props)
        r.Bytes(s.b, 6);
    r.p = base + 1909;
    for (EffectProps& e : effect_props)
        e = {r.U8(), r.U8()};
    r.p = base + 1997;
    for (ExplosionEffectProps& e : explosion_effect_props)
        e.setoff_frame = r.U8();
    r.p = base + 2233;
    // The last field, 6 bytes at offset 69, makes a file record 75 bytes long.
    for (CritterProps& c : critter_props)
    {
        c.b0 = r.U8();
        c.d1 = r.U32();
        c.w5 = r.U16();
        r.Bytes(c.b7, 3);
        c.w10 = r.U16();
        r.Bytes(c.b12, 2);
        for (u32& d : c.d14)
            d = r.U32();
        c.w26 = r.U16();
        r.Bytes(c.b28, 3);
        c.w31 = r.U16();
        r.Bytes(c.b33, 2);
        for (u32& d : c.d35)
            d = r.U32();
        r.Bytes(c.b43, 3);
        c.d46 = r.U32();
        c.flag50 = r.U8() != 0;
        r.Bytes(c.b51, 14);
        c.d65 = r.U32();
        r.Bytes(c.b69, 6);
    }
    r.p = base + 5017;
    for (CritterPairProps& c : critter_pair_props)
        c = {r.U8(), r.U8()};
    for (CritterWordProps& c : critter_word_props) // 5041
        c.w = r.U16();
    for (CritterTripleProps& c : critter_triple_props) // 5055
        for (i32 k = 0; k < 3; k++)
        {
            c.a[k] = r.U8();
            c.b[k] = r.U8();
        }
    r.p = base + OBJPROP_COMMON_OFFSET;
    // The reads add up to OBJPROP_COMMON_RECORD_SIZE, 27 bytes. A field added or widened here must
    // change that constant too, since the size test in parse_object_properties is built on it.
    for (ObjCommonProps& o : obj_common_props)
    {
        o.mass = (i32)r.U32();
        o.hit_points = (i16)r.U16();
        o.armour = r.U8();
        o.render_kind = r.U8();
        o.physics_kind = r.U8();
        o.physics_a = r.U8();
        o.physics_b = r.U8();
        o.size = r.U8();
        o.b12 = r.U8();
        o.rest_size = r.U8();
        o.vulnerability = r.U32();
        o.armour_class = r.U8();
        o.damage_shift = r.U8();
        o.flags = r.U16();
        o.mfd_func = r.U16();
        o.art = r.U16();
        o.destruction = r.U8();
    }
}

// Reads a whole data file through the resource table; false when missing.
bool ReadWhole(const char* item, std::vector<u8>* out)
{
    // The first call passes no buffer and only asks for the size.
    const i32 size = tarvo::ObjectsShell().ReadDataFile(item, nullptr, 0);
    if (size < 0)
        return false;
    out->resize((size_t)size);
    // A second read that returns another count than the first is a failure too, so a partly filled
    // buffer is not parsed.
    return tarvo::ObjectsShell().ReadDataFile(item, out->data(), size) == size;
}
} // namespace

void parse_object_properties(const u8* data, i32 size)
{
    // -1 stands for no usable version. Files under 4 bytes keep it and short files are set back to
    // it, so both end in the same critical error as a wrong version, before a table is touched.
    i32 version = -1;
    if (size >= 4)
        version = (i32)((u32)data[0] | ((u32)data[1] << 8) | ((u32)data[2] << 16) | ((u32)data[3] << 24));
    if (version == OBJPROP_VERSION && size < OBJPROP_FILE_SIZE)
    {
        zulPlatform::cApp->Warning("objprop: the file holds %d bytes, %d expected\n", size,
                                   OBJPROP_FILE_SIZE);
        version = -1;
    }
    if (version != OBJPROP_VERSION)
    {
        CriticalError(OBJPROP_BAD_VERSION, ":  Bad object properties version number.");
        return;
    }
    Reader r = {data};
    ReadTables(r, data);
}

// Returns 0 on failure as well; a missing file is reported only through CriticalError, and the
// tables keep what they held.
i32 load_object_properties()
{
    std::vector<u8> data;
    if (!ReadWhole("objprop", &data))
    {
        CriticalError(OBJPROP_BAD_VERSION, ":  Object properties file \"objprop\" cannot be opened.");
        return 0;
    }
    parse_object_properties(data.data(), (i32)data.size());
    return 0;
}

void parse_texture_properties(TextureProps* table, const u8* data, i32 size)
{
    // The cast wraps the slot number to a byte, so slot 300 starts with 44 in b0 and b1.
    for (i32 i = 0; i < NUM_TEXTURE_PROPS; i++)
        table[i] = {(u8)i, (u8)i, 10, 0, {}};
    // The byte tests together compare the little-endian version word with 9. On a mismatch the
    // defaults just written stand.
    if (size < 4 || data[0] != TEXTPROP_VERSION || data[1] || data[2] || data[3])
        return;
    // A short file fills what it holds; the rest keep their defaults.
    const i32 records = (size - 4) / TEXTPROP_RECORD_SIZE;
    Reader r = {data + 4};
    // A file of 100 bytes holds (100 - 4) / 11 = 8 whole records. Longer files are capped, so
    // slots 363 to 399 keep their defaults.
    for (i32 i = 0; i < TEXTPROP_FILE_RECORDS && i < records; i++)
    {
        TextureProps& t = table[i];
        t.b0 = r.U8();
        t.b1 = r.U8();
        t.w2 = r.U16();
        t.w4 = (i16)r.U16();
        r.Bytes(t.b6, 5);
    }
}

i32 load_texture_properties()
{
    // Drops the table of an earlier load first; otherwise a second call would leak it.
    free_texture_properties();
    texture_props = new TextureProps[NUM_TEXTURE_PROPS];
    std::vector<u8> data;
    if (!ReadWhole("textprop", &data))
    {
        CriticalError(OBJPROP_BAD_VERSION, ":  Texture properties file \"textprop\" cannot be opened.");
        return 0;
    }
    parse_texture_properties(texture_props, data.data(), (i32)data.size());
    return 0;
}

void free_texture_properties()
{
    // Deleting null does nothing, so this may be called with no table loaded.
    delete[] texture_props;
    texture_props = nullptr;
}

void parse_shade_table(u8* table, const u8* data, i32 size)
{
    // Cleared first so that a short file leaves its missing tail at 0. Bytes past SHADE_TABLE_SIZE
    // are ignored.
    std::memset(table, 0, SHADE_TABLE_SIZE);
    if (data && size > 0) // an empty file leaves the table dark
        std::memcpy(table, data, (size_t)(size < SHADE_TABLE_SIZE ? size : SHADE_TABLE_SIZE));
    // A level is a row of 256 entries, so colour 0 of level 3 sits at 768. It is set after the
    // copy so that it overrides whatever the file holds there.
    for (i32 level = 0; level < SHADE_LEVELS; level++)
        table[level * 256] = 0;
}

i32 load_shade_tables()
{
    std::vector<u8> data;
    if (!ReadWhole("shadetable", &data))
        return 10;
    // From here the colour table is in use even if the grey one turns out to be missing, so a
    // result of 10 does not mean that nothing changed. Without the colour file the function has
    // already returned with the pointers untouched.
    parse_shade_table(shade_table_colour, data.data(), (i32)data.size());
    current_shade_table = shade_table_colour;
    shade_mode_tables[0] = shade_table_colour;
    if (!ReadWhole("shadetable_bw", &data))
    {
        // Without the grey table the other modes shade in colour rather
        // than through a stale table.
        shade_mode_tables[1] = shade_mode_tables[2] = shade_mode_tables[3] = shade_table_colour;
        return 10;
    }
    parse_shade_table(shade_table_grey, data.data(), (i32)data.size());
    shade_mode_tables[1] = shade_mode_tables[2] = shade_mode_tables[3] = shade_table_grey;
    return 0;
}
