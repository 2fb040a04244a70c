/*
 * Turns object records, screen words and texture bytes into an ObjectPicture: a bitmap header,
 * plus an atlas entry when there is one. Stored art goes through get_res_frame, which checks a
 * reference before anything reads it, and res_frame_picture; text is drawn once into a bitmap of
 * the shared cache and found there by object id afterwards. screen_art picks between stored art,
 * text, monitor views and noise, and its camera case also files a request that
 * render_monitor_views serves later. The box functions decode sizes and two textures from an
 * object's class record.
 */
#include "source/tarvo/render/objectArtLookup.h"

#include "source/present/vdAtlas.h"
#include "source/present/vdBMCache.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/objects/levelTextures.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/render/monitorViews.h"
#include "source/tarvo/render/viewOverlay.h"

#include <algorithm>
#include <cstdio>

#include <cstddef>
#include <cstring>

namespace
{
const vdAtlasEntry* AtlasEntry(ResRef ref)
{
    return vd::cAtlas && ref ? vd::cAtlas->GetEntry(ref) : nullptr;
}

} // namespace

// Only the low seven bits select the texture, so 0x81 means slot 1. A slot past the level's table
// falls back to 0. On failure the output is left untouched.
bool level_texture_picture(i32 byte, ObjectPicture* out)
{
    i32 slot = byte & 0x7F;
    if (slot >= LEVEL_TEXTURES)
        slot = 0;
    GfxBitmap* b = texture_bitmap(slot, 1);
    if (!b || !b->bits)
        return false;
    out->bitmap = *b;
    out->present = true;
    out->ref = 0;
    out->entry = vd::cAtlas ? vd::cAtlas->GetTextureEntry(slot, 1) : nullptr;
    return true;
}

bool art_resource_exists(ResId id)
{
    if (id == 0 || id >= RES_MAX_IDS)
        return false;
    const ResDesc& d = res_desc_table[id];
    // A resource counts as present when it is loaded or has a place in a file, so one not yet
    // loaded still passes.
    return d.data != nullptr || d.file_offset != 0;
}

// The reference holds the resource id in its high 16 bits and the frame index in its low 16. Only
// compound resources are accepted; their block starts with a 16-bit item count, which bounds the
// index. The anchor is written only when a frame is returned.
const u8* get_res_frame(ResRef ref, i32* anchor)
{
    const ResId id = (ResId)(ref >> 16);
    if (!ref || !art_resource_exists(id))
        return nullptr;
    const u8* block = (const u8*)ResFindPtr(id);
    if (!block || !(res_desc_table[id].flags & RES_FLAG_COMPOUND))
        return nullptr;
    u16 count = 0;
    std::memcpy(&count, block, sizeof count);
    if ((u16)ref >= count)
        return nullptr;
    const u8* f = (const u8*)ResFindRefPtr(ref);
    if (f && anchor)
    {
        ResBitmapItem h;
        std::memcpy(&h, f, sizeof h);
        *anchor = (i32)(h.extra[2] | ((u32)h.extra[3] << 16));
    }
    return f;
}

// Fills the output only after the frame header proves to have pixels and a positive size, so a
// caller can try a fallback with the same output.
bool res_frame_picture(ResRef ref, ObjectPicture* out)
{
    i32 anchor = 0;
    const u8* f = get_res_frame(ref, &anchor);
    if (!f)
        return false;
    ResBitmapItem h;
    std::memcpy(&h, f, sizeof h);
    if (!h.bm.bits || h.bm.w <= 0 || h.bm.h <= 0)
        return false;
    out->bitmap = h.bm;
    out->present = true;
    out->ref = ref;
    out->anchor = anchor;
    out->entry = AtlasEntry(ref);
    return true;
}

// Returns 0 for objects without frame-driven art. For class 10 the id is 2400 plus the type's
// index within the whole class: a subclass starting at index 5 and type 2 give resource 2407.
ResRef animated_art_ref(ObjID id)
{
    if (id <= 0 || id >= NUM_OBJECTS)
        return 0;
    const ObjRecord& o = objs[id];
    if (o.obj_class == 7 && o.subclass == 2 && (o.type == 1 || o.type == 2 || o.type == 10))
        return RES_REF(o.type == 1 ? 78 : o.type == 2 ? 79 : 80, o.frame);
    if (o.obj_class == 10)
    {
        const i32 index = obj_first_type_in_class[10][o.subclass & 15] + (u8)o.type;
        return RES_REF(2400 + index, o.frame);
    }
    return 0;
}

u8 object_art_param(ObjID id)
{
    if (id <= 0 || id >= NUM_OBJECTS)
        return 0;
    const ObjRecord& o = objs[id];
    if (o.obj_class == 7 || o.obj_class == 8)
    {
        // Class 8 records are read through the class 7 layout here, as in textured_box_fields, so
        // the fields used must stay at the same place in both.
        const Class7Record* r = (const Class7Record*)obj_class_record(id);
        return r ? (u8)(r->d12 & 0xFF) : 0;
    }
    if (o.obj_class == 10)
    {
        const Class10Record* r = (const Class10Record*)obj_class_record(id);
        return r ? r->b8[1] : 0;
    }
    return 0;
}

bool screen_picture(i32 n, ObjectPicture* out)
{
    return art_resource_exists((ResId)(321 + n)) && res_frame_picture(RES_REF(321 + n, 0), out);
}

// Sums the view counts of the critters before this one, because their per-view resources lie one
// after another. If critters 0 and 1 have 8 views each, critter 2 starts at 16.
i32 critter_view_base(i32 critter)
{
    i32 base = 0;
    for (i32 c = 0; c < critter && c < NUM_CRITTER_PROPS; c++)
        base += critter_props[c].b69[0];
    return base;
}

// Animations 0 and 1 have one resource per critter and view; with a view base of 16, animation 0
// and view 3 give 1585 + 16 + 3 = 1604. Animations from 2 up have one resource per critter, ignore
// the view and do not wrap the frame.
ResRef critter_frame_ref(i32 triple, i32 animation, i32 frame, i32 view)
{
    static const i32 kBase[8] = {1585, 1880, 1400, 1437, 1511, 1474, 1548, 2113};
    if (triple == 0x0E0400)
        animation = view = 0;
    animation &= 7;
    const i32 critter = class_type_index(triple);
    if (critter < 0 || critter >= NUM_CRITTER_PROPS)
        return 0;
    if (animation >= 2)
        return RES_REF(kBase[animation] + critter, frame);
    const i32 id = kBase[animation] + critter_view_base(critter) + view;
    i32 count = 0;
    // The frame count comes from the property table for view 6, otherwise from the resource's own
    // item count. It wraps the frame, so frame 9 of 8 becomes 1; a count still at 0 leaves the
    // frame as given.
    if (view == 6)
        count = critter_props[critter].b51[animation];
    else if (ResFindPtr(id) && (res_desc_table[id].flags & RES_FLAG_COMPOUND))
    {
        u16 items = 0;
        std::memcpy(&items, ResFindPtr(id), sizeof items);
        count = items;
    }
    if (count == 0 && animation == 0)
        count = critter_props[critter].b51[0];
    if (count > 0 && frame >= count)
        frame %= count;
    return RES_REF(id, frame);
}

namespace
{
GfxFont* TextFont(u32 font_word)
{
    const u32 k = font_word & 15;
    const ResId id = k == 1 ? 609 : k == 2 ? 602 : k == 3 ? 605 : 606;
    const ResDesc& d = res_desc_table[id];
    if (!art_resource_exists(id) || d.type != RES_TYPE_FONT || (d.flags & RES_FLAG_COMPOUND) || !d.data)
        return nullptr;
    // Uses the loaded data directly and does not load it, so a font that is only on file gives
    // null.
    return (GfxFont*)d.data;
}

ResId TextResource(i32 size)
{
    return size == TEXT_BITMAP_WIDE ? 0x0868 : 0x0877;
}

bool NoisePicture(ObjectPicture* out, bool with_entry)
{
    const vdAtlasEntry* e = nullptr;
    GfxBitmap* b = get_noise_bitmap(&e);
    if (!b || !b->bits)
        return false;
    out->bitmap = *b;
    out->present = true;
    out->entry = with_entry ? e : nullptr;
    return true;
}

bool CachedPicture(GfxBitmap* b, const vdAtlasEntry* e, ObjectPicture* out)
{
    if (!b || !b->bits)
        return false;
    out->bitmap = *b;
    out->present = true;
    out->entry = e;
    return true;
}
} // namespace

// The digit holds for 128 ticks: ticks 0, 128 and 256 give 7, 4 and 8. The 64-bit product keeps
// the multiplication from overflowing.
i32 random_screen_digit(u32 ticks)
{
    return (i32)(((((u64)(ticks >> 7) * 9277u) + 7u) % 14983u) % 10u);
}

GfxBitmap* render_text_bitmap(const vdAtlasEntry** entry, ObjID id, u32 font_word, i32 size, const char* text,
                              bool multi_line, i32 first_line)
{
    if (entry)
        *entry = nullptr;
    if (!vd::cBMCache)
        return nullptr;
    // The cache is keyed by object id alone. A hit returns the bitmap as it was drawn, whatever
    // text, font or size this call asks for.
    if (GfxBitmap* b = vd::cBMCache->Find(entry, (u16)id))
        return b;
    const i32 w = size == TEXT_BITMAP_WIDE ? 128 : 64, h = size == TEXT_BITMAP_WIDE ? 32 : 64;
    const vdAtlasEntry* e = nullptr;
    GfxBitmap* b = vd::cBMCache->Add(&e, (u16)id, 0, w, h);
    if (entry)
        *entry = e;
    // A refused bitmap leaves the text undrawn.
    if (!b || !b->bits)
        return nullptr;
    std::memset(b->bits, 0, (size_t)b->row * b->h);
    GfxFont* font = TextFont(font_word);
    GfxCanvas canvas;
    canvas_init(&canvas, b->bits, GFX_BMT_FLAT8, b->row, b->w, b->h);
    // The canvas pushed below is a local, so it must not stay current after the return.
    GfxCanvas* const previous = gfx_cur_canvas;
    if (font && text && canvas_push(&canvas) == 0)
    {
        const u32 colour = font_word >> 16;
        // The high half of the font word is the colour, and 0 there means 54. Without a font or
        // text the bitmap is still returned, cleared.
        canvas.colour = colour ? (i32)colour : 54;
        GfxStringFn draw = GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn);
        i32 left = h;
        i32 tw = 0, th = 0;
        if (!multi_line)
        {
            font_string_size(font, text, &tw, &th);
            // Text wider than the bitmap starts at x 1 and is clipped on the right; text as tall
            // as the bitmap is not drawn. A 50 by 10 text on the wide bitmap lands at 39, 11.
            if (th < left)
                draw(font, text, std::max(1, (w - tw) / 2), (h - th) / 2);
        }
        else
        {
            i32 y = 1, line = first_line;
            const char* t = text;
            // Each line is an item of the text resource; the lines end with
            // the items or when the next one no longer fits.
            while (t && *t)
            {
                font_string_size(font, t, &tw, &th);
                if (th <= 0 || th >= left)
                    break;
                draw(font, t, 1, y);
                y += th;
                left -= th;
                line++;
                // The line number must fit the 16-bit index of a reference.
                if (line < 0 || line > 0xFFFF)
                    break;
                t = get_string_by_ref(RES_REF(TextResource(size), line), nullptr, 0);
            }
        }
        canvas_pop();
        // Without a canvas before, the pop leaves ours current.
        if (gfx_cur_canvas == &canvas)
            gfx_cur_canvas = previous;
    }
    if (size == TEXT_BITMAP_WIDE)
        b->type = GFX_BMT_TRANS8;
    return b;
}

GfxBitmap* render_text_line_bitmap(const vdAtlasEntry** entry, ObjID id, u32 font_word, i32 line, i32 size,
                                   bool multi_line)
{
    const char* text = get_string_by_ref(RES_REF(TextResource(size), (u16)line), nullptr, 0);
    // The line number goes along with the text because multi-line drawing fetches the following
    // items counting from it.
    return render_text_bitmap(entry, id, font_word, size, text, multi_line, line);
}

// Bits 0-6 of the word are the picture number, 7-8 the kind, 9-10 the returned flags and bit 11
// the font choice for text. Kind 0 is stored screen art, 1 the special pictures, 2 one centred
// line and 3 several lines. So 0x017F is kind 2, number 127, the random digit, and 0x00FA is kind
// 1, number 122, camera 2.
bool screen_art(ObjID id, u16 word, ObjectPicture* out, u8* flags)
{
    *out = ObjectPicture();
    if (flags)
        *flags = (u8)((word >> 9) & 3);
    const i32 n = word & 0x7F, kind = (word >> 7) & 3;
    if (kind == 0)
        return screen_picture(n, out);
    if (kind >= 2)
    {
        const u32 font = (word & 0x800) ? 2 : 3;
        const vdAtlasEntry* e = nullptr;
        GfxBitmap* b;
        if (kind == 2 && n == 127)
        {
            char digit[8];
            std::snprintf(digit, sizeof digit, "%d", random_screen_digit(game_tick_counter));
            b = render_text_bitmap(&e, id, font, TEXT_BITMAP_SQUARE, digit, false, 0);
        }
        else
            b = render_text_line_bitmap(&e, id, font, n, TEXT_BITMAP_SQUARE, kind == 3);
        return CachedPicture(b, e, out);
    }
    if (n >= 120)
    {
        const i32 camera = n - 120;
        // Numbers 120-127 give cameras 0-7, one bit each. The request is served after the main
        // view, so a camera without a slot from the last pass shows noise for now.
        monitor_requests |= (u8)(1 << camera);
        GfxBitmap* b = monitor_bitmap(camera);
        if (!b || !b->bits)
            return NoisePicture(out, true);
        out->bitmap = *b;
        out->present = true;
        // Atlas entries 0 and 1 stand for the monitor views' render targets.
        out->entry = vd::cAtlas ? vd::cAtlas->GetEntryByIndex(monitor_slot_of[camera] - 1) : nullptr;
        return true;
    }
    if (n >= 118)
        return NoisePicture(out, true);
    if (n >= 112)
        return NoisePicture(out, false);
    if (art_resource_exists((ResId)(2180 + n)) && res_frame_picture(RES_REF(2180 + n, 0), out))
        return true;
    return NoisePicture(out, true);
}

static_assert(offsetof(Class13Record, b14) == 16 && offsetof(Class13Record, d17) == 20,
              "the box fields are read at their in-memory record bytes");

// Gives three sizes and two texture bytes. For classes 7 and 8 they are packed in d8: 0x81800142
// yields 2, 4, 1, 0x80, 0x81. The id is used unchecked, so callers must validate it first, as
// textured_box_params does.
void textured_box_fields(ObjID id, u8 f[5])
{
    std::memset(f, 0, 5);
    const ObjRecord& o = objs[id];
    const i32 triple = obj_triple(o);
    if (o.obj_class == 7 || o.obj_class == 8)
    {
        const Class7Record* r = (const Class7Record*)obj_class_record(id);
        const u32 w = r ? r->d8 : 0;
        f[0] = (u8)(w & 15);
        f[1] = (u8)((w >> 4) & 15);
        f[2] = (u8)(w >> 8);
        f[3] = (u8)(w >> 16);
        f[4] = (u8)(w >> 24);
    }
    else if (o.obj_class == 13)
    {
        // Bytes 16, 17, 18, 20 and 21 of the record as it lies in memory
        // (the contents words at 8 and 12 push b14 to byte 16 and d17 to
        // byte 20): the three bytes of b14, then d17's two low bytes.
        const Class13Record* r = (const Class13Record*)obj_class_record(id);
        if (r)
        {
            f[0] = r->b14[0];
            f[1] = r->b14[1];
            f[2] = r->b14[2];
            f[3] = (u8)(r->d17 & 0xFF);
            f[4] = (u8)((r->d17 >> 8) & 0xFF);
        }
    }
    struct Default
    {
        i32 triple;
        u8 v[5];
        // When false, only the three sizes get defaults and zero texture bytes stay zero.
        bool textures;
    };
    static const Default kDefaults[] = {
        {0x070700, {4, 4, 1, 0x80, 0x80}, true}, {0x070701, {2, 4, 1, 0x80, 0x80}, true},
        {0x070707, {2, 4, 1, 0x80, 0x80}, true}, {0x070706, {2, 2, 176, 0x80, 0x81}, true},
        {0x080509, {4, 1, 16, 0, 0}, false},     {0x0D0000, {8, 8, 8, 12, 11}, true},
        {0x0D0001, {16, 16, 16, 12, 11}, true},  {0x0D0002, {32, 32, 32, 10, 10}, true},
    };
    // Each zero field is replaced on its own, so a box can store one size and take the rest from
    // the table; for these types a stored 0 means the default.
    for (const Default& d : kDefaults)
        if (d.triple == triple)
            for (int k = 0; k < (d.textures ? 5 : 3); k++)
                if (!f[k])
                    f[k] = d.v[k];
}

bool textured_box_params(ObjID id, fix* x, fix* y, fix* z, BoxTextures* t)
{
    if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active)
        return false;
    const ObjRecord& o = objs[id];
    if (o.obj_class != 7 && o.obj_class != 8 && o.obj_class != 13)
        return false;
    u8 f[5];
    textured_box_fields(id, f);
    // In 16.16, a shift of 13 counts eighths and 10 counts sixty-fourths: a width of 4 is 0.5 for
    // class 7, while 8 is 0.125 for class 13. The height uses sixty-fourths for all three classes.
    const i32 shift = o.obj_class == 13 ? 10 : 13;
    *x = (fix)f[0] << shift;
    *y = (fix)f[1] << shift;
    *z = (fix)f[2] << 10;
    if (!t)
        return true;
    ObjectPicture* p[2] = {&t->a, &t->b};
    for (int k = 0; k < 2; k++)
    {
        const u8 byte = f[3 + k];
        *p[k] = ObjectPicture();
        // The high bit selects a level texture; otherwise the byte counts from art resource 2180,
        // so 12 means 2192. A failed lookup leaves that picture at its default and the function
        // still returns true.
        if (byte & 0x80)
            level_texture_picture(byte, p[k]);
        else
            res_frame_picture(RES_REF(2180 + byte, 0), p[k]);
    }
    return true;
}
