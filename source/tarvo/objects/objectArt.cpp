// Reading the object art resource.
#include "source/tarvo/objects/objectArt.h"

#include "source/libraries/tw/twmsg.h"
#include "source/present/vdVoxManager.h"
#include "source/tarvo/objects/objectStoreHooks.h"

ObjArtFrame obj_art_frames[MAX_OBJ_ART_FRAMES];
i32 obj_art_frame_count;
u8* obj_type_icons[NUM_OBJ_TYPES];

namespace
{
bool s_warned;

// An item the resource lacks (a damaged or older package) leaves its frame
// without art, with one warning for the load.
u8* Item(i32 index)
{
    u8* item = (u8*)ResFindRefPtr(RES_REF(OBJ_ART_RESOURCE, index));
    if (!item && !s_warned)
    {
        s_warned = true;
        tw_warning("Object art: resource %04X has no item %d; objects from there on have no art\n",
                   OBJ_ART_RESOURCE, index);
    }
    return item;
}

// The pixels of a frame record and their count.
u8* Pixels(const u8* record, i32* count)
{
    const ResBitmapItem h = art_frame_header(record);
    *count = h.bm.bits && h.bm.h > 0 ? (i32)h.bm.row * h.bm.h : 0;
    return h.bm.bits;
}

bool Blank(const u8* record)
{
    i32 n;
    const u8* bits = Pixels(record, &n);
    for (i32 k = 0; k < n; k++)
        if (bits[k])
            return false;
    return true;
}

void Record(i32 g, i32 item)
{
    if (g < 0 || g >= MAX_OBJ_ART_FRAMES)
        return;
    u8* f = Item(item);
    const ResBitmapItem h = art_frame_header(f);
    obj_art_frames[g] = {RES_REF(OBJ_ART_RESOURCE, item), f, (i32)(h.extra[2] | ((u32)h.extra[3] << 16))};
}
} // namespace

i32 load_object_art()
{
    if (vd::cVoxManager)
        vd::cVoxManager->ClearKeys();
    s_warned = false;
    i32 g = 0, r = 1;
    Record(0, 0);
    for (i32 t = 0; t < NUM_OBJ_TYPES; t++)
    {
        ObjCommonProps& p = obj_common_props[t];
        p.art = (u16)((p.art & ~0x83FF) | (g & 0x3FF) | ((g & 0x400) << 5));
        u8* icon = Item(r++);
        const i32 extra = (p.art >> 12) & 7;
        for (i32 j = 0; j <= extra && g < MAX_OBJ_ART_FRAMES; j++, r++, g++)
        {
            Record(g, r);
            if (j == 0 && Blank(icon))
                icon = obj_art_frames[g].frame;
            if (j > 0 && p.render_kind == RENDER_KIND_VOXEL)
            {
                // The voxel objects the mission load builds are keyed
                // by their depth frame (the colours are the frame before).
                if (vd::cVoxManager)
                    vd::cVoxManager->AddKey(g);
                i32 n;
                u8* bits = Pixels(obj_art_frames[g].frame, &n);
                for (i32 k = 0; k < n; k++)
                    if (bits[k] >= 208)
                        bits[k] = (u8)(bits[k] + 48);
            }
        }
        obj_type_icons[t] = icon;
        r++; // the item no one reads
    }
    obj_art_frame_count = g;
    tarvo::Game().ObjectArtLoaded();
    return 0;
}
