/*
 * Turns a level description into the game's global world tables, then packs those tables into
 * numbered archive resources. build_level clears the tables and applies map statements as it reads
 * them, but holds back statements about objects until the map is complete. Those then run in four
 * passes (objects, trigger records, orders, other object data), because the later passes look
 * objects up by number in s_built. write_level_archive reads the same tables and the note texts in
 * s_notes, so it has to run after a successful build and before the next one. A failed build
 * returns false with a message and leaves the tables partly filled.
 */
#include "tools/levelwriter/levelWriter.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "source/tarvo/objects/vdSaveLevel.h"
#include "source/tarvo/objects/vdSaveRecords.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/surveillanceLinks.h"
#include "source/tarvo/objects/tileWalker.h"

// build_level zeroes the whole array first, so slots that a textures statement leaves out are
// written as 0.
i16 level_texture_ids[54];

namespace
{
// Entry n is the object of the n-th object, lift, trigger or note statement, counted together from
// 0. Both "@n" and the plain object numbers index this list, so its order has to stay that of the
// description.
std::vector<i16> s_built;
// The texts of the level's map notes, each ended by a zero.
std::string s_notes;
// The map note's triple (the automap's note objects), and the condition its
// record carries so that the death sequence, which tries this triple's
// objects as revival machines, never finds a note working.
constexpr i32 AMAP_NOTE_TRIPLE_VALUE = 0x0C0003;
constexpr u32 AMAP_NOTE_CONDITION_VALUE = 0xE000;

// Base 0 lets strtol take decimal, 0x hexadecimal and, with a leading 0, octal: "010" reads as 8.
// The whole word has to be a number, so "12x" fails. The empty word needs its own test, because
// strtol stops at its closing zero just as it does after a good number.
bool Number(const std::string& w, long* out)
{
    char* end = nullptr;
    *out = std::strtol(w.c_str(), &end, 0);
    return !w.empty() && !*end;
}

// Packs count records one after another in their saved layout. The stride is the distance between
// records in memory and may be larger than what the layout reads, which lets a caller pull a
// single field out of an array of structs, as the surveillance links do.
std::string Pack(const vdRecordLayout& layout, const void* records, i32 count, size_t stride)
{
    const i32 packed = vd_layout_packed_size(layout);
    std::string out((size_t)packed * count, '\0');
    // vd_pack_record gets the address of the cursor and moves it on, so each record lands right
    // after the one before.
    u8* cursor = (u8*)&out[0];
    for (i32 i = 0; i < count; i++)
        vd_pack_record(layout, &cursor, (const u8*)records + stride * i);
    return out;
}

// Zeros of the size the loader expects for a table this writer does not fill.
std::string Zeros(const vdRecordLayout& layout, i32 count)
{
    return std::string((size_t)vd_layout_packed_size(layout) * count, '\0');
}

// Writes one named field and leaves its neighbours in the same byte or word alone. Values are
// masked to the width of the field, not refused; only an unknown name returns false. The ceiling
// is stored as its distance below 32, so 20 is kept as 12. The texture word holds the wall in bits
// 0 to 5, the ceiling in 6 to 10 and the floor in 11 to 15: wall 5, ceiling_tex 2 and floor_tex 3
// give 0x1885.
bool SetTileField(MapTile* t, const std::string& field, long v)
{
    if (field == "kind")
        t->kind = (u8)v;
    else if (field == "floor")
        t->floor = (u8)((t->floor & 0xE0) | (v & 0x1F));
    else if (field == "ceiling")
        t->ceiling = (u8)((t->ceiling & 0xE0) | ((32 - v) & 0x1F));
    else if (field == "slope")
        t->slope = (u8)v;
    else if (field == "slope_mode")
        t->bytes[1] = (u8)((t->bytes[1] & ~0x0C) | ((v & 3) << 2));
    else if (field == "elevator")
        t->bytes[1] = (u8)((t->bytes[1] & 0x1F) | (v ? 0xE0 : 0));
    else if (field == "light")
        t->bytes[2] = t->bytes[3] = (u8)(v & 15);
    else if (field == "wall")
        t->textures = (u16)((t->textures & ~0x3F) | (v & 0x3F));
    else if (field == "ceiling_tex")
        t->textures = (u16)((t->textures & ~0x07C0) | ((v & 0x1F) << 6));
    else if (field == "floor_tex")
        t->textures = (u16)((t->textures & 0x07FF) | ((v & 0x1F) << 11));
    else
        return false;
    return true;
}

// A trigger statement whose record words wait until every object is made.
struct PendingRecord
{
    ObjID id;
    // Kept whole for the error message, which comes long after the statement was read.
    std::string line;
    // Seven words in statement order: action, uses, condition and four operands. They stay text
    // because an "@n" may name an object that is made later.
    std::vector<std::string> words;
};

// Record words may name objects of the description ("@n", n counted
// from 0 in the order of the object statements).
bool ObjectValue(const std::string& w, long* out)
{
    // A lone "@" is not taken as a reference and fails in Number. A reference has to lie within
    // s_built, so what can be named depends on how many objects exist when this is called.
    long n = 0;
    if (w.size() > 1 && w[0] == '@')
    {
        if (!Number(w.substr(1), &n) || n < 0 || n >= (long)s_built.size())
            return false;
        *out = s_built[(size_t)n];
        return true;
    }
    return Number(w, out);
}

// The object statements: each object made and placed on its tile, a lift's
// and a note's record filled, a trigger's record words kept for later.
bool PlaceObjects(const std::vector<std::string>& objects, std::vector<PendingRecord>& records,
                  std::string* error)
{
    for (const std::string& o : objects)
    {
        std::istringstream words(o);
        std::string word, w1, w2, w3, w4;
        long triple, x, y, h = 0, mode = 0;
        // Words missing from the statement stay empty, and Number refuses an empty word, so the
        // checks below also catch statements that are too short.
        words >> word >> w1 >> w2 >> w3;
        const bool lift = word == "lift";
        const bool trigger = word == "trigger";
        const bool note = word == "note";
        std::vector<std::string> record;
        std::string text;
        // The first read has already taken the start of the text into w3, so the line is read
        // again from its beginning. The rest of the line is the text, with its inner spaces kept
        // and the blanks before it dropped.
        if (note)
        {
            // note <x> <y> <text>: w1, w2 are the tile, the rest the text.
            std::istringstream again(o);
            again >> word >> w1 >> w2;
            std::getline(again >> std::ws, text);
            triple = AMAP_NOTE_TRIPLE_VALUE;
        }
        // Each kind of statement has its own word order: notes and lifts begin with the tile, the
        // others with the triple or trigger type. A note also has to fit, with its closing zero,
        // in what is left of the AMAP_STRING_SIZE bytes, which write_level_archive relies on.
        bool ok =
            note   ? (Number(w1, &x) && Number(w2, &y) && !text.empty() &&
                    s_notes.size() + text.size() + 1 <= (size_t)AMAP_STRING_SIZE)
            : lift ? (Number(w1, &x) && Number(w2, &y) && Number(w3, &h) && words >> w4 && Number(w4, &mode))
                   : (Number(w1, &triple) && Number(w2, &x) && Number(w3, &y));
        for (int k = 0; ok && trigger && k < 7; k++)
        {
            ok = static_cast<bool>(words >> w4);
            record.push_back(w4);
        }
        // The test of ok has to come first: x and y have no value until Number has read them.
        if (!ok || x < 0 || y < 0 || x >= MAP_SIZE || y >= MAP_SIZE)
        {
            *error = "cannot read \"" + o + "\"";
            return false;
        }
        if (lift)
            triple = 0x0C000A;
        // Only the low byte of the type counts, so type 5 becomes 0x0C0005.
        if (trigger)
            triple = 0x0C0000 | (triple & 0xFF);
        // Bodies belong to the running game: here every object is placed
        // without one.
        const ObjID id = create_object((i32)triple);
        if (!id)
        {
            *error = "no room for \"" + o + "\"";
            return false;
        }
        // Positions are in 1/256 tile, and 128 is the middle of a tile: tile 3 gives 3 * 256 + 128
        // = 896.
        ObjLoc loc = {(u16)(x * 256 + 128), (u16)(y * 256 + 128), 0, 0, 0, 0};
        const MapTile* t = level_tile((i32)x, (i32)y);
        // The height is the low five bits of the floor byte. The bits above are masked off because
        // they hold flags, such as the 0x80 that a 'g' tile gets.
        loc.z = (u8)object_rest_height(id, t ? t->floor & 0x1F : 0);
        move_object_to(id, &loc, false);
        if (lift)
        {
            TriggerRecord* r = (TriggerRecord*)obj_class_record(id);
            // The height goes in the upper 16 bits of the operand: 2 is stored as 0x20000.
            r->operands[0] = (u32)(h << 16);
            r->operands[1] = (u32)mode;
        }
        if (trigger)
            records.push_back({id, o, record});
        if (note)
        {
            TriggerRecord* r = (TriggerRecord*)obj_class_record(id);
            // The operand is where the note's text will start in s_notes, so it has to be taken
            // before the text is appended. If the first note is "Lift key" (8 characters and a
            // zero), it gets 0 and the second note gets 9.
            r->operands[0] = (u32)s_notes.size();
            r->condition = AMAP_NOTE_CONDITION_VALUE;
            s_notes += text;
            s_notes += '\0';
        }
        // Each of the four statement kinds adds one entry here, so lifts, triggers and notes count
        // in the numbering as well.
        s_built.push_back(id);
    }
    return true;
}

// The triggers' record words, once every object they may name is made.
bool FillTriggerRecords(const std::vector<PendingRecord>& records, std::string* error)
{
    for (const PendingRecord& p : records)
    {
        // The seven values are worked out before the record is touched, so a bad word leaves this
        // trigger's record as it was. Since s_built is complete by now, a trigger may name itself
        // or an object further down the description.
        long v[7];
        for (int k = 0; k < 7; k++)
            if (!ObjectValue(p.words[(size_t)k], &v[k]))
            {
                *error = "bad value " + p.words[(size_t)k] + " in \"" + p.line + "\"";
                return false;
            }
        TriggerRecord* r = (TriggerRecord*)obj_class_record(p.id);
        // The action and the use count are bytes in the record, so only the low 8 bits of their
        // values are kept.
        r->action_type = (u8)v[0];
        r->use_count = (u8)v[1];
        r->condition = (u32)v[2];
        for (int k = 0; k < 4; k++)
            r->operands[k] = (u32)v[3 + k];
    }
    return true;
}

// The critters' orders: mood, idle behaviour and a waypoint.
bool GiveOrders(const std::vector<std::string>& orders, std::string* error)
{
    for (const std::string& o : orders)
    {
        std::istringstream words(o);
        std::string word, w1, w2, w3, w4;
        long who = -1, mood = 0, idle = 0, waypoint = 0;
        words >> word >> w1 >> w2 >> w3;
        // The waypoint is optional. Without it the record keeps the w40 it already has.
        const bool routed = static_cast<bool>(words >> w4);
        // The number is checked against s_built before it is used as an index. The class has to be
        // 14 because the record is then written as a Class14Record, which would not match the
        // record of another class.
        if (!(Number(w1, &who) && who >= 0 && who < (long)s_built.size() && Number(w2, &mood) &&
              Number(w3, &idle)) ||
            objs[s_built[(size_t)who]].obj_class != 14 || (routed && !ObjectValue(w4, &waypoint)))
        {
            *error = "cannot read \"" + o + "\"";
            return false;
        }
        Class14Record* c = (Class14Record*)obj_class_record(s_built[(size_t)who]);
        c->b26[1] = (u8)mood;
        c->b26[2] = (u8)idle;
        if (routed)
            c->w40 = (u16)waypoint;
    }
    return true;
}

// The statements after the objects: turns, nudges, surveillance links and
// bytes written into class records.
bool WriteObjectData(const std::vector<std::string>& data, std::string* error)
{
    // Statements run in the order given, so a later one works on the result of an earlier one: two
    // "place 0 32 0" lines move object 0 by 64 in all, and the last data write to a byte wins.
    for (const std::string& o : data)
    {
        std::istringstream words(o);
        std::string word, w1, w2, w3, w4;
        long who = -1, offset = 0, size = 0, v = 0;
        words >> word >> w1 >> w2 >> w3 >> w4;
        if (word == "turn")
        {
            long heading = 0;
            if (!(Number(w1, &who) && who >= 0 && who < (long)s_built.size() && Number(w2, &heading) &&
                  heading >= 0 && heading < 256))
            {
                *error = "cannot read \"" + o + "\"";
                return false;
            }
            // Moved again so that its tiles follow the new heading.
            const ObjID id = s_built[(size_t)who];
            // A copy of the present location is changed in one field only, so position and height
            // stay as they are.
            ObjLoc loc = objs[id].loc;
            loc.heading = (u8)heading;
            move_object_to(id, &loc, false);
            continue;
        }
        if (word == "place")
        {
            // -1 stands for a height that was not given, which keeps 0 usable as a real height.
            long dx = 0, dy = 0, z = -1;
            // With offsets of at most 127 either way, an object at the middle (128) ends up
            // between 1 and 255 and so stays on its own tile.
            if (!(Number(w1, &who) && who >= 0 && who < (long)s_built.size() && Number(w2, &dx) &&
                  Number(w3, &dy) && dx >= -127 && dx <= 127 && dy >= -127 && dy <= 127 &&
                  (w4.empty() || (Number(w4, &z) && z >= 0 && z < 256))))
            {
                *error = "cannot read \"" + o + "\"";
                return false;
            }
            const ObjID id = s_built[(size_t)who];
            ObjLoc loc = objs[id].loc;
            loc.x = (u16)(loc.x + dx);
            loc.y = (u16)(loc.y + dy);
            if (z >= 0)
                loc.z = (u8)z;
            move_object_to(id, &loc, false);
            continue;
        }
        if (word == "link")
        {
            // In this statement the first number picks the link slot, not an object. The camera
            // and the monitor may each be "@n" or a plain object id.
            long camera = 0, monitor = 0;
            if (!(Number(w1, &who) && who >= 0 && who < SURVEILLANCE_LINKS && ObjectValue(w2, &camera) &&
                  ObjectValue(w3, &monitor)))
            {
                *error = "cannot read \"" + o + "\"";
                return false;
            }
            surveillance_links[who] = SurveillanceLink{(ObjID)camera, (ObjID)monitor};
            continue;
        }
        // build_level passes only data, link, turn and place statements here, so what is left at
        // this point is a data statement.
        if (!(Number(w1, &who) && who >= 0 && who < (long)s_built.size() && Number(w2, &offset) &&
              Number(w3, &size) && (size == 1 || size == 2 || size == 4) && ObjectValue(w4, &v)))
        {
            *error = "cannot read \"" + o + "\"";
            return false;
        }
        const ObjRecord& obj = objs[s_built[(size_t)who]];
        const i32 record_size = obj_class_tables[obj.obj_class].record_size;
        // A write has to start after the class header and end inside the record. In a 20-byte
        // record, offset 18 takes a 2-byte value but not a 4-byte one.
        if (offset < (long)sizeof(ObjClassHeader) || offset + size > record_size)
        {
            *error = "\"" + o + "\" writes outside the class record";
            return false;
        }
        u8* rec = (u8*)obj_class_record(s_built[(size_t)who]);
        // Going byte by byte means the offset needs no alignment. The value 0x1234 with size 2 is
        // stored as 0x34, then 0x12.
        for (long k = 0; k < size; k++)
            rec[offset + k] = (u8)((unsigned long)v >> (8 * k)); // little-endian, as saved
    }
    return true;
}
} // namespace

bool build_level(const std::string& text, std::string* error)
{
    // These tables are global and outlive a build. Without the resets, a second level built in the
    // same run, as the mission writer does, would keep objects, notes, links and tiles of the
    // first.
    reset_object_store();
    s_notes.clear();
    std::memset(surveillance_links, 0, sizeof surveillance_links);
    std::memset(level_texture_anims, 0, sizeof level_texture_anims);
    std::memset(level_tiles, 0, sizeof level_tiles);
    std::memset(level_texture_ids, 0, sizeof level_texture_ids);
    level_map.header[0] = level_map.header[1] = MAP_SIZE;
    level_map.header[4] = 3;
    level_map.cyberspace = 0;
    u16 cyber_colours = 0;
    // An empty event schedule of the size the level keeps.
    level_map.schedule.capacity = LEVEL_SCHEDULE_CAPACITY;
    level_map.schedule.count = 0;
    level_map.schedule.element_size = (i32)sizeof(ScheduleEvent);
    level_gravity_zones_on = 0;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Held back as whole lines and parsed again by the passes at the end, so object statements may
    // stand anywhere among the map statements.
    std::vector<std::string> objects, orders, data;
    while (std::getline(lines, line))
    {
        // Blank lines and comments are counted too, so that the number in a message matches the
        // text.
        ++number;
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        long a = 0, b = 0;
        std::string w1, w2;
        // A known word with bad arguments makes its condition false, falls through the rest of the
        // chain and ends in the last branch as a line that cannot be read.
        if (word == "height_shift" && words >> w1 && Number(w1, &a))
            level_map.header[4] = (i32)a;
        else if (word == "cyberspace")
        {
            // Cyberspace draws its tiles in flat colours, the two bytes of
            // the texture word; the drawn rows after this take the two given.
            level_map.cyberspace = 1;
            // The two colours are optional and stay 0 without numbers; 0x12 and 0x34 give the word
            // 0x3412. The fill below replaces the texture word of each tile, so tile statements
            // that set textures have to come after this line.
            if (words >> w1 >> w2 && Number(w1, &a) && Number(w2, &b))
                cyber_colours = (u16)((b & 0xFF) << 8 | (a & 0xFF));
            // A face's corners take their colours from the tiles around
            // them, solid ones too: every tile carries the two.
            for (int y = 0; y < 64; y++)
                for (int x = 0; x < 64; x++)
                    level_tile(x, y)->textures = cyber_colours;
        }
        else if (word == "gravity" && words >> w1 && Number(w1, &a))
        {
            // Turns the zones on and sets the one gravity they share; which tiles belong to a zone
            // is marked by the 'g' cells of the rows.
            level_gravity_zones_on = 1;
            level_zone_gravity = (u8)a;
        }
        else if (word == "textures")
        {
            // Filling starts at slot 0 in each textures statement, and words after the 54th are
            // not read.
            for (int k = 0; k < 54 && words >> w1; k++)
                if (!Number(w1, &a))
                {
                    *error = where + "bad texture id " + w1;
                    return false;
                }
                else
                    level_texture_ids[k] = (i16)a;
        }
        else if (word == "row" && words >> w1 >> w2 && Number(w1, &a) && a >= 0 && a < 64 && w2.size() == 64)
        {
            // A row sets the kind, floor and light bytes of its tiles afresh but leaves ceiling
            // and slope alone. Tile statements that change what a row sets therefore have to
            // follow that row.
            for (int x = 0; x < 64; x++)
            {
                MapTile* t = level_tile(x, (i32)a);
                const char c = w2[x];
                t->kind = c == '#' ? 0 : 1;
                // The plain assignment also clears the flag bits above the height, so the 'g' flag
                // has to be added after it. Characters with no meaning of their own give an open
                // tile with floor 0, like '.'.
                t->floor = (u8)(c >= '1' && c <= '9' ? c - '0' : 0);
                if (c == 'g')
                    t->floor |= 0x80;
                // Lit (level 0 is the brightest); in cyberspace the same
                // bytes name the tile's drift, and a drawn tile has none.
                t->bytes[2] = t->bytes[3] = level_map.cyberspace ? 0 : 2;
                if (level_map.cyberspace)
                    t->textures = cyber_colours;
            }
        }
        else if (word == "tile" && words >> w1 >> w2 && Number(w1, &a) && Number(w2, &b) && level_tile(a, b))
        {
            std::string field, value;
            long v;
            // Fields are applied pair by pair, as in "tile 3 4 floor 2 ceiling 20". The first bad
            // name or number ends the whole build.
            while (words >> field >> value)
                if (!Number(value, &v) || !SetTileField(level_tile(a, b), field, v))
                {
                    *error = where + "bad tile field " + field;
                    return false;
                }
        }
        else if (word == "texture_anim")
        {
            long group = 0, period = 0, frames = 0, flags = 0;
            std::string w3, w4;
            // The flags word is read last and may be missing, in which case flags stays 0. It is
            // refused only when it is there and is not a number.
            if (!(words >> w1 >> w2 >> w3) || !Number(w1, &group) || group < 0 || group >= 4 ||
                !Number(w2, &period) || period <= 0 || period > 0xFFFF || !Number(w3, &frames) ||
                frames < 1 || frames > 127 || ((words >> w4) && !Number(w4, &flags)))
            {
                *error =
                    where + "texture_anim <group 0..3> <period 1..65535> <frames 1..127> [<flags>] expected";
                return false;
            }
            level_texture_anims[group] = TextureAnimRecord{(u16)period, 0, 0, (u8)frames, (u8)flags};
        }
        else if (word == "object" || word == "lift" || word == "trigger" || word == "note")
            objects.push_back(line); // after the map is complete
        else if (word == "orders")
            orders.push_back(line); // after the objects
        else if (word == "data" || word == "link" || word == "turn" || word == "place")
            data.push_back(line); // after the objects
        else
        {
            *error = where + "cannot read \"" + line + "\"";
            return false;
        }
    }
    // Kinds past the shapes are solid.
    for (MapTile& t : level_tiles)
        if (t.kind >= 51)
            t.kind = 0;
    note_level_tile_edit();
    // Has to wait for the whole text, since a height_shift statement may stand on any line.
    init_slope_tables(level_map.header[4]);
    s_built.clear();
    std::vector<PendingRecord> records;
    // The passes stop at the first failure. Objects come first, because the other three index
    // s_built, and the trigger pass needs the records that PlaceObjects collects.
    return PlaceObjects(objects, records, error) && FillTriggerRecords(records, error) &&
           GiveOrders(orders, error) && WriteObjectData(data, error);
}

const std::vector<i16>& built_level_objects()
{
    // This is the live list, which the next build_level clears and refills; copy it to keep it
    // longer.
    return s_built;
}

void write_level_archive(resw::Writer& w, i32 level)
{
    // Level 1 has base 4102, so its map info is resource 4104 and its tiles are 4105.
    const u16 base = (u16)(LEVEL_ARCHIVE_BASE + 100 * level);
    // Has to come before the class tables are packed below, or the archive would miss its effect.
    clear_free_class_records();
    w.Add(base + 2, 0, Pack(vd_layout_map_info, &level_map, 1, sizeof level_map));
    w.Add(base + 3, 0, Pack(vd_layout_map_tile, level_tiles, MAP_TILES, sizeof(MapTile)));
    w.Add(base + 4, 0, std::string());
    w.Add(base + 5, 0, Pack(vd_layout_i16, level_texture_ids, 54, sizeof(i16)));
    // The whole table is packed, not just the objects made. Ids are indexes into it, so leaving
    // entries out would break the references in links and trigger operands.
    w.Add(base + 6, 0, Pack(vd_layout_object, objs, NUM_OBJECTS, sizeof(ObjRecord)));
    w.Add(base + 7, 0, Pack(vd_layout_object_ref, obj_refs, NUM_REF_OBJECTS, sizeof(ObjRef)));
    // Each class adds two resources, its records and its default record. The two ranges start 15
    // apart: the records of class 14 are at base + 22, right before the first defaults at base +
    // 23.
    for (i32 c = 0; c < NUM_CLASSES; c++)
    {
        const ObjClassTable& t = obj_class_tables[c];
        w.Add((u16)(base + 8 + c), 0, Pack(*vd_layout_class[c], t.records, t.count, t.record_size));
        w.Add((u16)(base + 23 + c), 0, Pack(*vd_layout_class[c], obj_class_defaults[c], 1, t.record_size));
    }
    w.Add(base + 40, 0, Pack(vd_layout_rec7, level_texture_anims, 4, sizeof(TextureAnimRecord)));
    // Cameras and monitors sit side by side in memory but are saved as two arrays. Stepping by a
    // whole SurveillanceLink while packing one i16 picks out one of them at a time.
    w.Add(base + 41, 0,
          Pack(vd_layout_i16, &surveillance_links[0].camera, SURVEILLANCE_LINKS, sizeof(SurveillanceLink)));
    w.Add(base + 42, 0,
          Pack(vd_layout_i16, &surveillance_links[0].monitor, SURVEILLANCE_LINKS, sizeof(SurveillanceLink)));
    LevelState state = {};
    u8* cursor = nullptr;
    std::string levelState((size_t)vd_layout_packed_size(vd_layout_level_state), '\0');
    cursor = (u8*)&levelState[0];
    vd_pack_record(vd_layout_level_state, &cursor, &state);
    w.Add(base + 43, 0, levelState);
    std::string notes = s_notes;
    // This only pads, since PlaceObjects refuses a note that would go past AMAP_STRING_SIZE.
    notes.resize(AMAP_STRING_SIZE, '\0');
    w.Add(base + 44, 0, notes);
    // The length before padding, closing zeros included: the notes "Lift key" and "Exit" use 9 + 5
    // = 14 bytes.
    const u32 used = (u32)s_notes.size();
    w.Add(base + 45, 0, Pack(vd_layout_u32, &used, 1, sizeof used));
    w.Add(base + 47, 0, Zeros(vd_layout_rec28, NUM_PATH_SLOTS));
    w.Add(base + 48, 0, Zeros(vd_layout_i16, 1));
    w.Add(base + 49, 0, Zeros(vd_layout_effect, MAX_ANIMATIONS));
    w.Add(base + 50, 0, Zeros(vd_layout_i16, 1));
    w.Add(base + 51, 0, Zeros(vd_layout_rec4, 16));
}
