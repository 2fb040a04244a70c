// Access to loaded resources and loading them from their files.
#include <cstring>

#include "source/libraries/res/lzw.h"
#include "source/libraries/res/res.h"
#include "source/libraries/res/resio.h"
#include "source/libraries/tw/twalloc.h"
#include "source/libraries/tw/twmsg.h"

// Looks up loaded resources and builds their memory blocks from the open files. The ResGet
// functions end the program when a lookup fails, whereas the ResFind functions return null.
// ResLoadResource reads the item table if there is one, then the data, stored or compressed, and
// converts it in two passes: one to measure, one to write into a block of that size. A compound
// block starts with a u16 item count, two spare bytes and count + 1 offsets from the block start,
// and the lookups rely on exactly that layout.
ResExpandFunc res_expand_hook = &lzw_expand;

// ResListedIn may know a file that lists the id, in which case the message names it; both paths
// end in tw_fatal.
void ResNotLoaded(ResId id)
{
    if (const char* file = ResListedIn(id))
        tw_fatal("Resource %04X is not loaded (listed in %s)\n", id, file);
    tw_fatal("Resource %04X is not loaded (no resource file read lists it)\n", id);
}

// The pointer goes straight into the loaded block; no copy is made, so it is good only as long as
// that block is.
void* ResGetPtr(ResId id)
{
    if (id >= RES_MAX_IDS)
        tw_fatal("Resource %04X does not exist\n", id);
    if (!res_desc_table[id].data)
        ResNotLoaded(id);
    return res_desc_table[id].data;
}

void* ResGetRefPtr(ResRef ref)
{
    ResId id = (ResId)(ref >> 16);
    u16 index = (u16)ref;
    u8* block = (u8*)ResGetPtr(id);
    // Only a compound block starts with an item table.
    if (!(res_desc_table[id].flags & RES_FLAG_COMPOUND))
        tw_fatal("Resource %04X is not a compound resource", id);
    u16 count;
    std::memcpy(&count, block, sizeof(count));
    if (index >= count)
        tw_fatal("Resource %04X doesn't have index %04X", id, index);
    i32 offset;
    // Offsets begin at byte 4, so the one for index 2 is at byte 12. It counts from the block
    // start, header included.
    std::memcpy(&offset, block + 4 + 4 * index, sizeof(offset));
    return block + offset;
}

void* ResFindPtr(i32 id)
{
    return id >= 0 && id < RES_MAX_IDS ? res_desc_table[id].data : nullptr;
}

void* ResFindRefPtr(ResRef ref)
{
    const ResId id = (ResId)(ref >> 16);
    const u16 index = (u16)ref;
    // The upper half of a reference can hold ids up to 65535; ResFindPtr turns those beyond the
    // table into null before the descriptor is read.
    const u8* block = (const u8*)ResFindPtr(id);
    if (!block || !(res_desc_table[id].flags & RES_FLAG_COMPOUND))
        return nullptr;
    u16 count;
    std::memcpy(&count, block, sizeof(count));
    if (index >= count)
        return nullptr;
    i32 offset;
    std::memcpy(&offset, block + 4 + 4 * index, sizeof(offset));
    return (u8*)block + offset;
}

// Tells whether stored data is known for the id, not whether it is loaded, so ResGetPtr can still
// fail after a true result.
bool ResExists(ResId id)
{
    return id <= res_id_limit && res_desc_table[id].file_offset != 0;
}

void ResLoadFileResources(int slot)
{
    for (int id = RES_FIRST_ID; id <= res_id_limit; id++)
    {
        const ResDesc& d = res_desc_table[id];
        // Resources that already have data are left alone, so calling this again loads only what
        // is still absent.
        if (d.file_slot == slot && !d.data)
            ResLoadResource((ResId)id, nullptr);
    }
}

// Null for a resource attached to no file; ResLoadResource then returns without a warning.
static vdGameFile* res_file_of(const ResDesc& d)
{
    if (d.file_slot < 0 || d.file_slot >= RES_MAX_FILES)
        return nullptr;
    return res_file_slots[d.file_slot].file;
}

// The item table of a compound resource as a block of 4n + 8 bytes: u16 n,
// two spare bytes, n + 1 offsets. Null for other resources or on a failed read.
static u8* res_read_ref_table(const ResDesc& d, vdGameFile* file)
{
    if (!(d.flags & RES_FLAG_COMPOUND))
        return nullptr;
    u8 b[2];
    if (!res_seek(file, d.file_offset) || !res_read_exact(file, b, 2))
        return nullptr;
    u16 n = res_get_u16(b);
    // The file holds 2 + 4(n + 1) bytes; the block has two more after the count, which put the
    // offsets on a 4-byte boundary.
    u8* table = (u8*)TW_MALLOC(4 * (size_t)n + 8);
    if (!table)
        return nullptr;
    std::memcpy(table, &n, 2);
    table[2] = table[3] = 0;
    u8* offsets = table + 4;
    if (!res_read_exact(file, offsets, 4 * ((size_t)n + 1)))
    {
        TW_FREE(table);
        return nullptr;
    }
    // Rewrites each offset in place as a native i32, so that the loader can use the table as an
    // integer array.
    for (u32 i = 0; i <= n; i++)
    {
        i32 v = (i32)res_get_u32(offsets + 4 * i);
        std::memcpy(offsets + 4 * i, &v, 4);
    }
    return table;
}

// The resource's data after its item table; null when there is none.
static u8* res_read_raw(const ResDesc& d, vdGameFile* file, u16 items, i32* length)
{
    // The item table is stored uncompressed even in a compressed resource, so reading or expansion
    // starts behind it. The length is set even when null is returned: below 1 means there is no
    // data, above 0 means the read failed.
    i32 skip = (d.flags & RES_FLAG_COMPOUND) ? 2 + 4 * (items + 1) : 0;
    *length = d.raw_size - skip;
    if (*length < 1)
        return nullptr;
    u8* raw = (u8*)TW_MALLOC((size_t)*length);
    if (!raw)
        return nullptr;
    bool ok = res_seek(file, (i64)d.file_offset + skip);
    // An expanded stream must fill the expected length exactly; a shorter result counts as a
    // failed read.
    if (ok && (d.flags & RES_FLAG_LZW))
        ok = res_expand_hook && res_expand_hook(file, raw, *length) == *length;
    else if (ok)
        ok = res_read_exact(file, raw, (size_t)*length);
    if (!ok)
    {
        TW_FREE(raw);
        return nullptr;
    }
    return raw;
}

static i32 res_get_i32(const u8* p)
{
    i32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// Builds the block for one resource and attaches it to the descriptor. For a compound resource,
// previous may supply items that are empty in this file; its block is only read here, never freed.
// Every early return leaves the descriptor as it was.
void ResLoadResource(ResId id, const ResDesc* previous)
{
    if (id > res_id_limit)
        return;
    ResDesc& d = res_desc_table[id];
    vdGameFile* file = res_file_of(d);
    if (!file)
        return;
    u8* table = res_read_ref_table(d, file);
    if ((d.flags & RES_FLAG_COMPOUND) && !table)
    {
        tw_warning("ResLoadResource: cannot read the item table of resource %04X\n", id);
        return;
    }
    u16 n = 0;
    if (table)
        std::memcpy(&n, table, 2);
    i32 length = 0;
    u8* raw = res_read_raw(d, file, n, &length);
    if (!raw && length > 0)
    {
        tw_warning("ResLoadResource: cannot read resource %04X\n", id);
        TW_FREE(table);
        return;
    }

    if (!table)
    {
        // Without a destination res_convert_item only measures, and a negative size means the item
        // contradicts its length.
        i32 size = res_convert_item(&d, nullptr, raw, length, 0, 0);
        // Bitmaps and fonts are used through their headers: an empty one is
        // as inconsistent as a short one.
        const bool headed = d.type == RES_TYPE_BITMAP || d.type == RES_TYPE_FONT;
        if (size < 0 || (length <= 0 && headed))
        {
            // An item that contradicts its own length is not loaded.
            tw_warning("ResLoadResource: resource %04X is inconsistent\n", id);
            TW_FREE(raw);
            return;
        }
        // An empty resource still gets one byte, since a null data pointer means not loaded.
        u8* block = (u8*)TW_MALLOC(size > 0 ? (size_t)size : 1);
        if (block)
        {
            res_convert_item(&d, block, raw, length, 0, 0);
            d.data = block;
            d.size_in_memory = size;
        }
    }
    else
    {
        // Offsets count from the start of the resource, whose first
        // table_bytes are the item table; the raw data follow it.
        i32 table_bytes = 2 + 4 * (n + 1);
        i32* offsets = (i32*)(table + 4);
        // The last offset is replaced by the resource size, so the last item ends where the data
        // ends. With n = 2, table_bytes is 14; offsets 14 and 30 and a size of 50 give items of 16
        // and 20 bytes, the first at the start of raw.
        offsets[n] = d.raw_size;
        bool damaged = false;
        for (u32 i = 0; i <= n; i++)
        {
            if (offsets[i] > d.raw_size)
                offsets[i] = d.raw_size;
            // An item inside the table, or before the item ahead of it.
            damaged |= offsets[i] < table_bytes || (i > 0 && offsets[i] < offsets[i - 1]);
        }
        if (damaged)
        {
            tw_warning("ResLoadResource: resource %04X has a damaged item table\n", id);
            TW_FREE(table);
            TW_FREE(raw);
            return;
        }
        const u8* prev_block = previous && previous->data ? (const u8*)previous->data : nullptr;
        u16 prev_count = 0;
        if (prev_block)
            std::memcpy(&prev_count, prev_block, 2);
        auto item_length = [&](u32 i)
        { return offsets[i + 1] > offsets[i] ? offsets[i + 1] - offsets[i] : 0; };
        // The size comes from the difference of two neighbouring offsets in the previous block, so
        // it includes that item's padding.
        auto prev_size = [&](u32 i)
        {
            return prev_block && i < prev_count
                       ? res_get_i32(prev_block + 8 + 4 * i) - res_get_i32(prev_block + 4 + 4 * i)
                       : 0;
        };

        i32 header = 4 * n + 8;
        i32 total = header;
        bool inconsistent = false;
        for (u32 i = 0; i < n; i++)
        {
            i32 len = item_length(i);
            // Empty items are not converted, so raw may be null when no item has data. Subtracting
            // table_bytes turns a resource offset into one within raw.
            i32 size =
                len ? res_convert_item(&d, nullptr, raw + offsets[i] - table_bytes, len, offsets[i], 0) : 0;
            inconsistent |= size < 0;
            // Room must be counted by the same rule the writing loop follows, fallback to the
            // previous item included, or that loop would run past the block.
            total += res_align4(size > 0 ? size : prev_size(i));
        }
        if (inconsistent)
        {
            tw_warning("ResLoadResource: resource %04X is inconsistent\n", id);
            TW_FREE(table);
            TW_FREE(raw);
            return;
        }
        u8* block = (u8*)TW_MALLOC((size_t)total);
        if (block)
        {
            std::memset(block, 0, (size_t)total); // item padding included
            std::memcpy(block, &n, 2);
            block[2] = block[3] = 0;
            i32 memory = header;
            for (u32 i = 0; i < n; i++)
            {
                // Records where the item starts before writing it. With two items of 10 and 20
                // bytes the header is 16, so the offsets become 16 and 28 and the closing one 48,
                // equal to total.
                std::memcpy(block + 4 + 4 * i, &memory, 4);
                i32 len = item_length(i);
                i32 size = len ? res_convert_item(&d, block + memory, raw + offsets[i] - table_bytes, len,
                                                  offsets[i], memory)
                               : 0;
                // An item this file leaves empty is taken over from the previous block, if that
                // block has the index.
                if (size <= 0 && prev_block && i < prev_count)
                {
                    size = prev_size(i);
                    const u8* old_item = prev_block + res_get_i32(prev_block + 4 + 4 * i);
                    if (size > 0)
                        std::memcpy(block + memory, old_item, (size_t)size);
                    // A bitmap's bits pointer points into its own item.
                    if (d.type == RES_TYPE_BITMAP && size >= (i32)sizeof(u8*))
                    {
                        u8* bits;
                        std::memcpy(&bits, block + memory, sizeof(bits));
                        if (bits)
                        {
                            // Shifts the pointer by the distance between the two items: with the
                            // old item at 1000 and its bits at 1040, a copy at 5000 gets 5040.
                            // Otherwise it would still refer to the previous block.
                            bits += (block + memory) - old_item;
                            std::memcpy(block + memory, &bits, sizeof(bits));
                        }
                    }
                }
                if (size > 0)
                    memory += res_align4(size);
            }
            // The closing offset lets the size of the last item be computed like the others when
            // this block later serves as previous.
            std::memcpy(block + 4 + 4 * n, &memory, 4);
            d.data = block;
            d.size_in_memory = total;
        }
    }
    if (!d.data)
        tw_warning("ResLoadResource: no memory for resource %04X\n", id);
    if (id > res_highest_id)
        res_highest_id = id;
    // The block holds converted copies, so the item table and raw data are no longer needed.
    TW_FREE(table);
    TW_FREE(raw);
}
