// Opening and closing resource files and entering their directories.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "source/libraries/res/lzw.h"
#include "source/libraries/res/res.h"
#include "source/libraries/res/resio.h"
#include "source/libraries/tw/datapath.h"
#include "source/libraries/tw/twalloc.h"
#include "source/libraries/tw/twmsg.h"

// Opens resource files into numbered slots, enters their directories into one shared descriptor
// table and writes edited files back at close. ResInit has to run first. ResOpenResFile takes a
// free slot, checks header and directory, and hands the entries to ResAddDirEntry, which fills the
// descriptors and may load the data at once. A file opened for editing also gets an edit record,
// which holds its directory in memory. ResCloseResFile writes that directory and the header,
// detaches the descriptors and, for files in the save folder, renames the temporary over the
// original.
ResDesc res_desc_table[RES_MAX_IDS];
// A slot is free when its file is null. Its edit pointer is set only for files opened for writing.
ResFileSlot res_file_slots[RES_MAX_FILES];
// This is the highest valid id itself, so range checks use > and not >=.
u16 res_id_limit = RES_MAX_IDS - 1;
u16 res_highest_id = 0;

// For the message about a resource that is not loaded: the names files were
// opened by, the name of each open slot's file, and for each resource the
// file that last listed it (indexes + 1; 0 for none).
static char* res_known_files[255];
static int res_known_count = 0;
static u8 res_slot_file[RES_MAX_FILES];
static u8 res_listed_in[RES_MAX_IDS];

// Returns the name's index + 1, adding the name if it is new, or 0 when the table is full or
// memory runs out. With 0 reserved, 255 names are as many as a u8 can number. The copies are not
// freed, so pointers handed out by ResListedIn stay valid.
static u8 res_known_file(const char* name)
{
    for (int i = 0; i < res_known_count; i++)
        if (std::strcmp(res_known_files[i], name) == 0)
            return (u8)(i + 1);
    if (res_known_count == (int)(sizeof(res_known_files) / sizeof(res_known_files[0])))
        return 0;
    const size_t n = std::strlen(name) + 1;
    char* copy = (char*)std::malloc(n);
    if (!copy)
        return 0;
    std::memcpy(copy, name, n);
    res_known_files[res_known_count++] = copy;
    return (u8)res_known_count;
}

// The answer outlasts the closing of the file, since only ResInit clears the list.
const char* ResListedIn(ResId id)
{
    return id < RES_MAX_IDS && res_listed_in[id] ? res_known_files[res_listed_in[id] - 1] : nullptr;
}

// Overwrites descriptors and slots without freeing data or closing files, so it belongs before the
// first open. The known file names are kept.
void ResInit()
{
    res_highest_id = 0;
    res_id_limit = RES_MAX_IDS - 1;
    for (ResDesc& d : res_desc_table)
    {
        d = ResDesc();
        // Slot 0 is a real slot, so a descriptor that belongs to no file needs -1.
        d.file_slot = -1;
    }
    for (ResFileSlot& s : res_file_slots)
        s = ResFileSlot();
    std::memset(res_listed_in, 0, sizeof(res_listed_in));
    // The codec's work area is set up front; without it the first
    // compressed resource would allocate it.
    lzw_alloc_work_area();
}

// Reads at the current position, so the file must stand at its start.
bool res_read_header(vdGameFile* file, u8* header)
{
    return res_read_exact(file, header, RES_HEADER_SIZE);
}

// The fields are packed in the file, the u32 at byte 2, so they are taken out of a byte buffer and
// not read straight into the struct.
bool res_read_dir_head(vdGameFile* file, ResDirHead* head)
{
    u8 b[RES_DIR_HEAD_SIZE];
    if (!res_read_exact(file, b, sizeof(b)))
        return false;
    head->count = res_get_u16(b);
    head->data_start = (i32)res_get_u32(b + 2);
    return true;
}

// Reads up to 64 entries at a time through a fixed buffer: 150 entries take reads of 64, 64 and
// 22. After a failure the entries of earlier batches are already filled in.
bool res_read_dir_entries(vdGameFile* file, ResDirEntry* entries, int count)
{
    u8 b[RES_DIR_ENTRY_SIZE * 64];
    while (count > 0)
    {
        int n = count < 64 ? count : 64;
        if (!res_read_exact(file, b, (size_t)n * RES_DIR_ENTRY_SIZE))
            return false;
        for (int i = 0; i < n; i++)
        {
            const u8* e = b + i * RES_DIR_ENTRY_SIZE;
            entries[i].id = res_get_u16(e);
            entries[i].size_flags = res_get_u32(e + 2);
            entries[i].stored_type = res_get_u32(e + 6);
        }
        entries += n;
        count -= n;
    }
    return true;
}

// Zeroing makes the pointers null, so a record given up halfway can go to res_free_edit_info, and
// a null temp_path tells the close that no temporary is in use.
ResEditInfo* res_new_edit_info()
{
    ResEditInfo* edit = (ResEditInfo*)TW_MALLOC(sizeof(ResEditInfo));
    if (edit)
        std::memset(edit, 0, sizeof(*edit));
    return edit;
}

// The record owns its directory head, entries and both paths, so none of them may be used after
// this.
void res_free_edit_info(ResEditInfo* edit)
{
    if (!edit)
        return;
    TW_FREE(edit->dir_head);
    TW_FREE(edit->entries);
    TW_FREE(edit->final_path);
    TW_FREE(edit->temp_path);
    TW_FREE(edit);
}

static char* res_strdup(const char* s)
{
    size_t n = std::strlen(s) + 1;
    char* copy = (char*)TW_MALLOC(n);
    if (copy)
        std::memcpy(copy, s, n);
    return copy;
}

// Checks that the directory at dir_offset with its entries lies inside the
// file, so that a cut or damaged file is refused before anything is read.
static bool res_directory_fits(vdGameFile* file, const char* name, i32 dir_offset, ResDirHead* head)
{
    i64 size = vd_fsize(file);
    // The sum is taken in 64 bits, so that an offset near the top of the i32 range cannot wrap and
    // pass the test.
    if (size < 0 || dir_offset < RES_HEADER_SIZE || (i64)dir_offset + RES_DIR_HEAD_SIZE > size)
    {
        tw_warning("ResOpenResFile: %s: directory offset %d outside the file (%lld bytes)\n", name,
                   dir_offset, (long long)size);
        return false;
    }
    if (!res_seek(file, dir_offset) || !res_read_dir_head(file, head))
    {
        tw_warning("ResOpenResFile: %s: cannot read the directory\n", name);
        return false;
    }
    // The data area lies between the file header and the directory. A data_start equal to
    // dir_offset means that it is empty.
    if ((i64)dir_offset + RES_DIR_HEAD_SIZE + (i64)head->count * RES_DIR_ENTRY_SIZE > size ||
        head->data_start < RES_HEADER_SIZE || head->data_start > dir_offset)
    {
        tw_warning("ResOpenResFile: %s: directory of %d entries does not fit the file\n", name, head->count);
        return false;
    }
    return true;
}

// An entry whose id is outside the table or whose data lie beyond the end
// of the file is skipped rather than read.
static bool res_entry_usable(const ResDirEntry& e, i64 offset, i64 file_size, const char* name)
{
    if (e.id > res_id_limit)
    {
        tw_warning("ResOpenResFile: %s: id %x outside the resource table, skipped\n", name, e.id);
        return false;
    }
    // Holes are exempt here: they are not loaded, and only their stored length matters to the
    // entries after them.
    if (e.id != 0 && offset + res_entry_stored(e) > file_size)
    {
        tw_warning("ResOpenResFile: %s: resource %x extends beyond the file, skipped\n", name, e.id);
        return false;
    }
    // Loading allocates the declared size first: a plain resource holds no
    // more than it stores, a compressed one no more than its codes (14 bits
    // each, no string longer than the decoder's stack) can expand to.
    const i64 stored = res_entry_stored(e);
    // 700 stored bytes hold 5600 / 14 = 400 codes, so with the one added for rounding the limit is
    // 401 * LZW_STACK_SIZE.
    const i64 most = (res_entry_flags(e) & RES_FLAG_LZW) ? (stored * 8 / 14 + 1) * LZW_STACK_SIZE : stored;
    if (e.id != 0 && res_entry_size(e) > most)
    {
        tw_warning("ResOpenResFile: %s: resource %x declares %d bytes, more than its %d stored bytes hold, "
                   "skipped\n",
                   name, e.id, res_entry_size(e), (i32)stored);
        return false;
    }
    return true;
}

// Save-folder files opened for writing work on "<name>.tmp", which replaces
// the file at close.
static vdGameFile* res_open_save_for_edit(const Datapath* dp, const char* name, int mode, bool* created,
                                          ResEditInfo* edit)
{
    char target[DATAPATH_MAX_PATH_LENGTH + 1];
    i32 flag = 0;
    // Creating does not look for an existing file. One of that name stays untouched until the
    // close renames the new file over it.
    bool exists = mode != RES_OPEN_CREATE && datapath_resolve(dp, name, true, target, sizeof(target), &flag);
    if (exists && flag != 1)
    {
        res_note_error(name, EROFS); // package files cannot be edited
        return nullptr;
    }
    if (!exists)
    {
        // A plain update needs an existing file, while the other modes only need a path that can
        // be written.
        if (mode == RES_OPEN_UPDATE || !datapath_resolve(dp, name, false, target, sizeof(target), &flag))
        {
            res_note_error(name, ENOENT);
            return nullptr;
        }
    }
    size_t n = std::strlen(target);
    edit->final_path = res_strdup(target);
    // Five more bytes hold ".tmp" and its terminator.
    edit->temp_path = (char*)TW_MALLOC(n + 5);
    if (!edit->final_path || !edit->temp_path)
        return nullptr;
    std::memcpy(edit->temp_path, target, n);
    std::memcpy(edit->temp_path + n, ".tmp", 5);

    if (!exists)
    {
        *created = true;
        errno = 0;
        vdGameFile* file = vd_fopen_temporary(edit->temp_path, "wb+");
        if (!file)
            res_note_error(edit->temp_path, errno);
        return file;
    }
    *created = false;
    errno = 0;
    vdGameFile* src = vd_fopen(target, 1, "rb");
    vdGameFile* dst = src ? vd_fopen_temporary(edit->temp_path, "wb+") : nullptr;
    bool ok = src && dst;
    u8 buffer[32768];
    while (ok)
    {
        size_t got = vd_fread(buffer, 1, sizeof(buffer), src);
        if (got == 0)
            break;
        ok = res_write_exact(dst, buffer, got);
    }
    if (src)
        vd_fclose(src);
    // Flushing now brings out write errors, such as a full disk, while the original is still
    // untouched. The seek puts the header under the caller's next read.
    if (!ok || !dst || vd_fflush(dst) != 0 || !res_seek(dst, 0))
    {
        // When the original could not be opened the message names it, and otherwise it names the
        // temporary.
        res_note_error(src ? edit->temp_path : target, errno);
        if (dst)
            vd_fclose(dst);
        vd_file_remove(edit->temp_path);
        return nullptr;
    }
    return dst;
}

// Returns the slot number or an error code. load_all and the replace mode matter only for files
// opened without an edit record, since the editing paths return before the loop that uses them.
int ResOpenResFile(const char* name, int mode, bool load_all, bool from_save)
{
    const Datapath* dp = datapath_find(from_save ? "savegame" : "res");
    int slot = -1;
    for (int i = 0; i < RES_MAX_FILES; i++)
    {
        if (!res_file_slots[i].file)
        {
            slot = i;
            break;
        }
    }
    if (slot < 0)
    {
        lib_warning("ResOpenResFile: no free filenum for: %s\n", name);
        return RES_ERR_NO_SLOT;
    }
    // Set before the directory is read, because ResAddDirEntry copies it into res_listed_in for
    // each id.
    res_slot_file[slot] = res_known_file(name);

    bool editable = mode == RES_OPEN_UPDATE || mode == RES_OPEN_UPDATE_OR_CREATE || mode == RES_OPEN_CREATE;
    ResEditInfo* edit = nullptr;
    if (editable)
    {
        edit = res_new_edit_info();
        if (!edit)
            return RES_ERR_NO_MEMORY;
    }

    vdGameFile* file = nullptr;
    bool created = false;
    if (editable && from_save)
    {
        file = res_open_save_for_edit(dp, name, mode, &created, edit);
        if (!file)
        {
            lib_warning("ResOpenResFile: can't open file: %s\n", name);
            res_free_edit_info(edit);
            return RES_ERR_CANNOT_OPEN;
        }
    }
    else
    {
        static const char* const file_modes[] = {"rb", "rb+", "rb+", "wb+", "rb"};
        // A mode outside 0 to 4 opens the file like mode 0, for reading.
        int m = mode >= 0 && mode <= 4 ? mode : 0;
        if (m != RES_OPEN_CREATE)
            file = datapath_open_file(dp, name, file_modes[m]);
        if (!file && m != RES_OPEN_CREATE && m != RES_OPEN_UPDATE_OR_CREATE)
        {
            lib_warning("ResOpenResFile: can't open file: %s\n", name);
            res_free_edit_info(edit);
            return RES_ERR_CANNOT_OPEN;
        }
        // Only the two creating modes get here without a file. Both are editable, so edit is set,
        // and the branch for created files below relies on that.
        if (!file)
        {
            file = datapath_open_file(dp, name, "wb+");
            created = true;
            if (!file)
            {
                lib_warning("ResOpenResFile: Can't create file: %s\n", name);
                res_free_edit_info(edit);
                return RES_ERR_CANNOT_OPEN;
            }
        }
    }

    // Gives back the file, the temporary and the edit record in one place. It does not clear the
    // slot, so once the slot is filled the caller has to do that as well.
    auto refuse = [&](int code)
    {
        vd_fclose(file);
        if (edit && edit->temp_path)
            vd_file_remove(edit->temp_path);
        res_free_edit_info(edit);
        return code;
    };

    u8 header[RES_HEADER_SIZE];
    if (!created)
    {
        if (!res_read_header(file, header) || std::memcmp(header, RES_MAGIC, RES_MAGIC_SIZE) != 0)
        {
            lib_warning("ResOpenResFile: %s is not valid resource file\n", name);
            return refuse(RES_ERR_NOT_RES_FILE);
        }
    }

    // The slot is filled before the directory is read, because ResReadEditDirectory and
    // ResAddDirEntry find the file through it.
    res_file_slots[slot].file = file;
    res_file_slots[slot].edit = edit;

    if (created)
    {
        // Nothing is written yet: the header and directory reach the file at close. Automatic
        // packing makes ResRemoveEntry close each hole at once, so a new file does not grow when a
        // resource is rewritten at the same size.
        edit->flags = RES_EDIT_AUTO_PACK;
        std::memset(edit->header, 0, sizeof(edit->header));
        std::memcpy(edit->header, RES_MAGIC, RES_MAGIC_SIZE);
        edit->header[RES_MAGIC_SIZE] = 0x1A;
        edit->capacity = 128;
        edit->dir_head = (ResDirHead*)TW_MALLOC(sizeof(ResDirHead));
        edit->entries = (ResDirEntry*)TW_MALLOC(sizeof(ResDirEntry) * edit->capacity);
        if (!edit->dir_head || !edit->entries)
        {
            res_file_slots[slot] = ResFileSlot();
            return refuse(RES_ERR_NO_MEMORY);
        }
        edit->dir_head->count = 0;
        edit->dir_head->data_start = RES_HEADER_SIZE;
        edit->write_position = RES_HEADER_SIZE;
        // Leaves room for the header, which is filled in last.
        res_seek(file, RES_HEADER_SIZE);
        return slot;
    }

    if (edit)
    {
        edit->flags = 0;
        std::memcpy(edit->header, header, sizeof(header));
        // On failure its allocations stay in the edit record, where refuse frees them.
        int r = ResReadEditDirectory(slot);
        if (r != 0)
        {
            res_file_slots[slot] = ResFileSlot();
            // Descriptors entered before the failure belong to no file now.
            for (ResDesc& d : res_desc_table)
                if (d.file_slot == slot)
                    d.file_slot = -1;
            return refuse(r == RES_ERR_NOT_RES_FILE ? RES_ERR_NOT_RES_FILE : RES_ERR_CANNOT_OPEN);
        }
        return slot;
    }

    ResDirHead head;
    // Byte 124 of the header holds the offset of the directory, and ResCloseResFile stores it
    // there.
    i32 dir_offset = (i32)res_get_u32(header + 124);
    if (!res_directory_fits(file, name, dir_offset, &head))
    {
        res_file_slots[slot] = ResFileSlot();
        return refuse(RES_ERR_NOT_RES_FILE);
    }
    i64 file_size = vd_fsize(file);
    i64 offset = head.data_start;
    ResDirEntry entries[64];
    for (int done = 0; done < head.count;)
    {
        int n = head.count - done < 64 ? head.count - done : 64;
        // Each batch is sought by its own position, so loading done by ResAddDirEntry in between
        // cannot shift the reading.
        if (!res_seek(file, (i64)dir_offset + RES_DIR_HEAD_SIZE + (i64)done * RES_DIR_ENTRY_SIZE) ||
            !res_read_dir_entries(file, entries, n))
        {
            tw_warning("ResOpenResFile: %s: cannot read the directory entries\n", name);
            break;
        }
        for (int i = 0; i < n; i++)
        {
            // A hole (id 0: a removed or rewritten resource of a file that
            // was not packed, as saves are) is no resource: entered under
            // id 0 its bytes would collide with the next file's hole and,
            // below the first id, never be freed.
            if (entries[i].id != 0 && res_entry_usable(entries[i], offset, file_size, name))
                ResAddDirEntry(&entries[i], slot, (i32)offset, load_all, mode == RES_OPEN_REPLACE);
            // Moves on for skipped entries and holes as well, since the directory gives sizes but
            // no offsets. Stored sizes 10 and 7 from offset 200 put the next entry at 212 and the
            // one after at 220.
            offset += res_align4(res_entry_stored(entries[i]));
        }
        done += n;
    }
    return slot;
}

// Fills the descriptor for one entry and loads its data if asked to or if the entry's own flag
// demands it. With replace, the previous descriptor is set aside and passed to the loader.
void ResAddDirEntry(const ResDirEntry* entry, int slot, i32 data_offset, bool load, bool replace)
{
    ResId id = entry->id;
    if (id > res_id_limit)
        return;
    ResDesc& d = res_desc_table[id];
    ResDesc kept;
    bool have_kept = false;
    int kept_slot = -1;
    if (replace && d.data && (res_entry_flags(*entry) & RES_FLAG_COMPOUND) &&
        (!(d.flags & RES_FLAG_COMPOUND) || d.type != res_entry_type(*entry)))
    {
        // The patch's items are merged over the old ones: they must be items
        // of the same kind.
        tw_warning("ResAddDirEntry: patch entry %x is not a compound of the type of the resource it "
                   "replaces, ignored\n",
                   id);
        return;
    }
    if (replace)
    {
        if (!d.data)
        {
            tw_printf("NO PREVIOUS RESOURCE TO REPLACE BY ID %x!!\n", id);
        }
        else
        {
            // The old data must outlive the reset of the descriptor, because the loader is given
            // them for merging. They are freed only after the load.
            kept = d;
            have_kept = true;
            kept_slot = d.file_slot;
            d = ResDesc();
        }
    }
    else if (d.data)
    {
        tw_printf("RESOURCE ID COLLISION AT ID %x!!\n", id);
    }

    if (id > res_highest_id)
        res_highest_id = id;
    d.data = nullptr;
    d.raw_size = res_entry_size(*entry);
    d.size_in_memory = res_entry_size(*entry);
    d.flags = res_entry_flags(*entry);
    d.type = res_entry_type(*entry);
    d.file_slot = slot;
    d.file_offset = data_offset;
    if (slot >= 0 && slot < RES_MAX_FILES)
        res_listed_in[id] = res_slot_file[slot];

    if ((d.flags & RES_FLAG_LOAD_ON_OPEN) || load)
    {
        vdGameFile* file = res_file_slots[slot].file;
        // Loading moves the position of the same file, so it is put back afterwards for a caller
        // still reading there.
        i64 position = vd_ftell(file);
        ResLoadResource(id, have_kept ? &kept : nullptr);
        vd_fseek(file, position, SEEK_SET);
    }
    if (have_kept)
    {
        // The replacement takes over the slot of the resource it replaced, so closing the patch
        // file does not drop it.
        d.file_slot = kept_slot;
        TW_FREE(kept.data);
    }
}

// Returns 0 or an error code. Whatever was allocated stays in the edit record, and descriptors
// entered before a failure keep their slot, so the caller has to clean up both. An entry that
// reaches past the data area refuses the whole file, where plain opening would skip it, because
// later writes and packing depend on each offset.
int ResReadEditDirectory(int slot)
{
    ResFileSlot& s = res_file_slots[slot];
    ResEditInfo* edit = s.edit;
    vdGameFile* file = s.file;
    i32 dir_offset = (i32)res_get_u32(edit->header + 124);
    ResDirHead head;
    if (!res_directory_fits(file, "(update)", dir_offset, &head))
        return RES_ERR_NOT_RES_FILE;
    // Rounds up to a multiple of 128 that leaves at least one free entry: 100 entries give 128,
    // and 128 give 256.
    u32 capacity = ((u32)head.count + 128) & ~127u;
    edit->capacity = capacity;
    edit->dir_head = (ResDirHead*)TW_MALLOC(sizeof(ResDirHead));
    edit->entries = (ResDirEntry*)TW_MALLOC(sizeof(ResDirEntry) * capacity);
    if (!edit->dir_head || !edit->entries)
        return RES_ERR_NO_MEMORY;
    *edit->dir_head = head;
    if (!res_read_dir_entries(file, edit->entries, head.count))
    {
        tw_warning("ResReadEditDirectory: cannot read the directory\n");
        return RES_FILE_ERROR;
    }
    i64 size = vd_fsize(file);
    i64 offset = head.data_start;
    for (int i = 0; i < head.count; i++)
    {
        ResDirEntry& e = edit->entries[i];
        i64 end = offset + res_entry_stored(e);
        // Data may end exactly at the directory but not reach into it.
        if (end > dir_offset || end > size)
        {
            tw_warning("ResReadEditDirectory: entry %d (id %x) extends beyond the data area\n", i, e.id);
            return RES_ERR_NOT_RES_FILE;
        }
        if (e.id == 0)
            edit->flags |= RES_EDIT_NEEDS_PACK;
        else if (e.id > res_id_limit)
        {
            // Kept in the directory as a hole so the data area stays consistent.
            tw_warning("ResReadEditDirectory: id %x outside the resource table, made a hole\n", e.id);
            e.id = 0;
            edit->flags |= RES_EDIT_NEEDS_PACK;
        }
        else
            ResAddDirEntry(&e, slot, (i32)offset, false, false);
        // Clearing an id leaves the stored size alone, so the offset still steps over the new
        // hole.
        offset += res_align4(res_entry_stored(e));
    }
    // New data go right behind the last entry and may overwrite the old directory, which is
    // written again at close.
    edit->write_position = (i32)offset;
    if (!res_seek(file, offset))
        return RES_FILE_ERROR;
    return 0;
}

// Returns 0 or RES_FILE_ERROR, and 0 for a slot that is not open. With drop the file's resources
// are freed; without it, loaded data stay in the table but belong to no file.
int ResCloseResFile(int slot, bool drop)
{
    if (slot < 0 || slot >= RES_MAX_FILES || !res_file_slots[slot].file)
        return 0;
    ResFileSlot& s = res_file_slots[slot];
    ResEditInfo* edit = s.edit;
    int result = 0;
    // The system's reason of the first failure, for the message.
    int failure = edit && edit->io_failed ? edit->io_errno : 0;
    if (edit)
    {
        errno = 0;
        if (ResWriteDirectory(slot) != 0)
            result = RES_FILE_ERROR;
        // ResWriteDirectory has just put the directory at write_position, so the header points
        // there. The header goes out only if the directory did.
        res_put_u32(edit->header + 124, (u32)edit->write_position);
        if (result == 0 && (!res_seek(s.file, 0) || !res_write_exact(s.file, edit->header, RES_HEADER_SIZE) ||
                            vd_fflush(s.file) != 0))
            result = RES_FILE_ERROR;
        if (result != 0 && failure == 0)
            failure = errno;
        // A write that failed earlier counts even if the directory went out well, so that the
        // rename below is not done.
        if (edit->io_failed)
            result = RES_FILE_ERROR;
    }
    // The int counter lets the loop end even at a limit of 65535, where a u16 would wrap to 0.
    for (int id = RES_FIRST_ID; id <= res_id_limit; id++)
    {
        ResDesc& d = res_desc_table[id];
        if (d.file_slot != slot)
            continue;
        // A descriptor with file offset 0 keeps its data and only loses its slot.
        if (drop && d.file_offset != 0)
        {
            TW_FREE(d.data);
            d = ResDesc();
        }
        d.file_slot = -1;
    }
    errno = 0;
    // The close comes before the rename, because buffered data may still fail to reach the disk
    // here.
    if (vd_fclose(s.file) != 0)
    {
        result = RES_FILE_ERROR;
        failure = failure ? failure : errno;
    }
    // Only files edited in the save folder have a temporary. It replaces the original only when
    // each step so far succeeded.
    if (edit && edit->temp_path)
    {
        errno = 0;
        if (result == 0 && !vd_file_rename(edit->temp_path, edit->final_path))
        {
            result = RES_FILE_ERROR;
            failure = errno;
        }
        if (result != 0)
        {
            res_note_error(edit->final_path, failure);
            tw_warning("ResCloseResFile: %s could not be written (%s); it keeps its previous contents\n",
                       edit->final_path, res_last_error());
            vd_file_remove(edit->temp_path);
        }
    }
    else if (result != 0)
    {
        tw_warning("ResCloseResFile: writing the directory of file %d failed\n", slot);
    }
    // Comes last, since the rename and the messages above still use the paths in the record.
    res_free_edit_info(edit);
    s = ResFileSlot();
    return result;
}

// Closes with drop set, so resources that came from these files are freed along with them.
void ResCloseAllResFiles()
{
    for (int i = 0; i < RES_MAX_FILES; i++)
        if (res_file_slots[i].file)
            ResCloseResFile(i, true);
}
