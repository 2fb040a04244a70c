// Writing resources into update and create files: new entries, holes,
// packing, the directory, and copying whole files into the save folder.
#include <cerrno>
#include <cstring>

#include "source/libraries/res/lzw.h"
#include "source/libraries/res/res.h"
#include "source/libraries/res/resio.h"
#include "source/libraries/tw/datapath.h"
#include "source/libraries/tw/twalloc.h"
#include "source/libraries/tw/twmsg.h"

// Adds, removes and packs resources in a file opened for editing, and copies whole files into the
// save folder. The editing functions share the slot's edit record: the entry array in memory, its
// count, and write_position, the end of the data area. Entries hold no offsets, so a resource's
// place follows from the stored sizes before it, and a removed entry stays as a hole with id 0
// until packing closes it. ResWriteResource removes the old entry and then appends at
// write_position; ResWriteDirectory puts the directory behind the data. A failed append or pack
// marks the edit record for the close.
ResCompressFunc res_compress_hook = &lzw_compress;

// Gives null for a slot of -1, for a closed slot and for a file opened without an edit record, so
// callers need just this one test.
static ResEditInfo* res_edit_of(int slot)
{
    if (slot < 0 || slot >= RES_MAX_FILES || !res_file_slots[slot].file)
        return nullptr;
    return res_file_slots[slot].edit;
}

// Marks the file failed so that closing it does not replace a save with
// a half-written copy.
static i32 res_write_failed(ResEditInfo* edit, const char* what)
{
    // The errno of the first failure is kept, since later calls may change it before the file is
    // closed.
    if (!edit->io_failed)
        edit->io_errno = errno;
    edit->io_failed = true;
    tw_warning("%s: file write failed\n", what);
    return -RES_FILE_ERROR;
}

// Returns the bytes appended with their padding, 0 when the id or its file does not allow writing,
// or a negative code after a failed write.
i32 ResWriteResource(ResId id)
{
    if (id > res_id_limit)
        return 0;
    ResDesc& d = res_desc_table[id];
    int slot = d.file_slot;
    ResEditInfo* edit = res_edit_of(slot);
    if (!edit)
    {
        tw_warning("ResWriteResource: resource %04X belongs to no file opened for writing\n", id);
        return 0;
    }
    vdGameFile* file = res_file_slots[slot].file;

    // This must come before count and write_position are read: with automatic packing the removal
    // moves data and lowers both.
    ResRemoveEntry(id);
    if (edit->dir_head->count >= edit->capacity)
    {
        u32 capacity = edit->capacity + 128;
        ResDirEntry* entries = (ResDirEntry*)TW_MALLOC(sizeof(ResDirEntry) * capacity);
        if (!entries)
            return res_write_failed(edit, "ResWriteResource");
        std::memcpy(entries, edit->entries, sizeof(ResDirEntry) * edit->dir_head->count);
        TW_FREE(edit->entries);
        edit->entries = entries;
        edit->capacity = capacity;
    }
    if (d.flags & RES_FLAG_COMPOUND)
        tw_fatal("Compound res writing not implemented yet");

    d.file_offset = edit->write_position;
    ResDirEntry& e = edit->entries[edit->dir_head->count];
    e.id = id;
    // The size takes the low 24 bits and the flags the top 8: 300 bytes with flags 0x02 give
    // 0x0200012C.
    e.size_flags = ((u32)d.raw_size & 0xFFFFFF) | ((u32)(d.flags & 0xFF) << 24);
    e.stored_type = ((u32)(d.type & 0xFF) << 24);
    if (!res_seek(file, edit->write_position))
        return res_write_failed(edit, "ResWriteResource");

    i32 stored = d.raw_size;
    bool written = false;
    if ((d.flags & RES_FLAG_LZW) && res_compress_hook && d.raw_size > 0)
    {
        u8* packed = (u8*)TW_MALLOC((size_t)d.raw_size + 250);
        if (packed)
        {
            i32 n = res_compress_hook((const u8*)d.data, d.raw_size, packed, d.raw_size);
            // A result of 0 or less, or one longer than the input, falls through to plain storage.
            if (n > 0 && n <= d.raw_size)
            {
                if (!res_write_exact(file, packed, (size_t)n))
                {
                    TW_FREE(packed);
                    return res_write_failed(edit, "ResWriteResource");
                }
                stored = n;
                written = true;
            }
            TW_FREE(packed);
        }
    }
    if (!written)
    {
        // Stored as it is; the entry must not claim compression.
        e.size_flags &= ~((u32)RES_FLAG_LZW << 24);
        if (stored > 0 && !res_write_exact(file, d.data, (size_t)stored))
            return res_write_failed(edit, "ResWriteResource");
    }
    static const u8 zeros[4] = {0, 0, 0, 0};
    // Keeps the next resource 4-aligned: 10 stored bytes get 2 zeros, while the entry records 10.
    i32 padding = res_align4(stored) - stored;
    if (!res_write_exact(file, zeros, (size_t)padding))
        return res_write_failed(edit, "ResWriteResource");
    e.stored_type |= (u32)stored & 0xFFFFFF;
    // The entry counts only once its data and padding are written, so a failure above leaves it
    // out of the directory.
    edit->dir_head->count++;
    edit->write_position = res_align4(edit->write_position + stored);
    return stored + padding;
}

// Clears the id but keeps the stored size, because the offsets of later entries depend on it.
// Returns whether the id was listed.
bool ResRemoveEntry(ResId id)
{
    if (id > res_id_limit)
        return false;
    ResEditInfo* edit = res_edit_of(res_desc_table[id].file_slot);
    if (!edit)
        return false;
    for (int i = 0; i < edit->dir_head->count; i++)
    {
        if (edit->entries[i].id != id)
            continue;
        edit->entries[i].id = 0;
        edit->flags |= RES_EDIT_NEEDS_PACK;
        // Packing shifts the entries and changes their count, so the loop must not go on after it.
        if (edit->flags & RES_EDIT_AUTO_PACK)
            ResPackFile(res_desc_table[id].file_slot);
        return true;
    }
    return false;
}

// Copies from the front in blocks of up to 32768 bytes, so overlapping ranges come out right when
// the target lies below the source, as it does in packing. Returns 0 or RES_FILE_ERROR.
int ResMoveData(vdGameFile* file, i32 to, i32 from, i32 length)
{
    u8* buffer = (u8*)TW_MALLOC(32768);
    if (!buffer)
        return RES_FILE_ERROR;
    int result = 0;
    while (length > 0)
    {
        i32 n = length < 32768 ? length : 32768;
        if (!res_seek(file, from) || !res_read_exact(file, buffer, (size_t)n) || !res_seek(file, to) ||
            !res_write_exact(file, buffer, (size_t)n))
        {
            result = RES_FILE_ERROR;
            break;
        }
        from += n;
        to += n;
        length -= n;
    }
    TW_FREE(buffer);
    return result;
}

// Slides the kept resources down over the holes and returns the stored bytes removed, without
// padding. With stored sizes 10, 6 and 8 from offset 200 and the second a hole, the third moves
// from 220 to 212, the file is cut at 220 and 6 is returned.
i32 ResPackFile(int slot)
{
    ResEditInfo* edit = res_edit_of(slot);
    if (!edit)
        return 0;
    vdGameFile* file = res_file_slots[slot].file;
    i32 new_offset = edit->dir_head->data_start;
    i32 old_offset = new_offset;
    i32 removed = 0;
    int kept = 0;
    for (int i = 0; i < edit->dir_head->count; i++)
    {
        ResDirEntry e = edit->entries[i];
        i32 stored = res_entry_stored(e);
        if (e.id != 0)
        {
            ResDesc& d = res_desc_table[e.id];
            // Offsets 0 and 1 are left alone; others follow the data to their new place.
            if (d.file_offset > 1)
                d.file_offset = new_offset;
            if (new_offset != old_offset && ResMoveData(file, new_offset, old_offset, stored) != 0)
                return res_write_failed(edit, "ResPackFile");
            new_offset += res_align4(stored);
            edit->entries[kept++] = e;
        }
        else
        {
            removed += stored;
        }
        // Advances over holes too, since their bytes still take up room in the file.
        old_offset += res_align4(stored);
    }
    edit->dir_head->count = (u16)kept;
    edit->write_position = new_offset;
    if (!res_seek(file, new_offset) || !vd_ftruncate(file, new_offset) || !res_seek(file, new_offset))
        return res_write_failed(edit, "ResPackFile");
    edit->flags &= ~RES_EDIT_NEEDS_PACK;
    return removed;
}

// Leaves write_position where it is, so the next resource overwrites this directory and a later
// call writes it again behind the data.
int ResWriteDirectory(int slot)
{
    ResEditInfo* edit = res_edit_of(slot);
    if (!edit)
        return 0;
    vdGameFile* file = res_file_slots[slot].file;
    u8 head[RES_DIR_HEAD_SIZE];
    res_put_u16(head, edit->dir_head->count);
    res_put_u32(head + 2, (u32)edit->dir_head->data_start);
    if (!res_seek(file, edit->write_position) || !res_write_exact(file, head, sizeof(head)))
        return RES_FILE_ERROR;
    for (int i = 0; i < edit->dir_head->count; i++)
    {
        u8 b[RES_DIR_ENTRY_SIZE];
        res_put_u16(b, edit->entries[i].id);
        res_put_u32(b + 2, edit->entries[i].size_flags);
        res_put_u32(b + 6, edit->entries[i].stored_type);
        if (!res_write_exact(file, b, sizeof(b)))
            return RES_FILE_ERROR;
    }
    return 0;
}

int ResCopyToSavegame(const char* source, const char* destination, bool source_in_save)
{
    const Datapath* save = datapath_find("savegame");
    vdGameFile* in = datapath_open_file(datapath_find(source_in_save ? "savegame" : "res"), source, "rb");
    if (!in)
        return RES_FILE_ERROR;
    char target[DATAPATH_MAX_PATH_LENGTH + 1];
    i32 flag = 0;
    // Four bytes are held back so that ".tmp" still fits into temp, which is as large as target.
    if (!datapath_resolve(save, destination, false, target, sizeof(target) - 4, &flag))
    {
        vd_fclose(in);
        return RES_FILE_ERROR;
    }
    char temp[DATAPATH_MAX_PATH_LENGTH + 1];
    std::memcpy(temp, target, std::strlen(target));
    std::memcpy(temp + std::strlen(target), ".tmp", 5);

    // Written beside the destination and renamed over it only when whole.
    int result = 0;
    int failure = 0;
    errno = 0;
    vdGameFile* out = vd_fopen_temporary(temp, "wb");
    u8* data = nullptr;
    i64 size = vd_fsize(in);
    if (!out || size < 0)
        result = RES_FILE_ERROR;
    if (result == 0 && size > 0)
    {
        data = (u8*)TW_MALLOC((size_t)size);
        if (!data || !res_seek(in, 0) || !res_read_exact(in, data, (size_t)size) ||
            !res_write_exact(out, data, (size_t)size))
            result = RES_FILE_ERROR;
    }
    // Taken before the closes below, which can change errno.
    if (result != 0)
        failure = errno;
    TW_FREE(data);
    vd_fclose(in);
    errno = 0;
    // Buffered data may reach the disk only at the close, so a failure here counts as a failed
    // copy.
    if (out && vd_fclose(out) != 0)
    {
        result = RES_FILE_ERROR;
        failure = failure ? failure : errno;
    }
    errno = 0;
    if (result == 0 && !vd_file_rename(temp, target))
    {
        result = RES_FILE_ERROR;
        failure = errno;
    }
    if (result != 0)
    {
        res_note_error(target, failure);
        tw_warning("ResCopyToSavegame: copying %s to %s failed (%s)\n", source, destination,
                   res_last_error());
        if (out)
            vd_file_remove(temp);
    }
    return result;
}
