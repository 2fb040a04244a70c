// Resource files: numbered resources (0..8191) with a directory, optional
// LZW compression and compound resources whose items are addressed by
// index. The resource table maps each id to its data and the file it came
// from; up to 41 files are open at once, each in a slot. Files are found
// through the "res" or "savegame" data path.
//
// Usage: ResInit();
//        int slot = ResOpenResFile("ui.res", RES_OPEN_READ, true, false);
//        const u8* p = (const u8*)ResGetPtr(0x123);
//        const char* s = (const char*)ResGetRefPtr(RES_REF(0x124, 2));
//        ResCloseResFile(slot, true);
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/host/vdText.h"
#include "zulEngine/source/common/ztypes.h"

struct vdGameFile;

typedef u16 ResId;
typedef u32 ResRef;
#define RES_REF(id, index) (((u32)(id) << 16) | (u16)(index))

#define RES_MAX_IDS 8192
#define RES_FIRST_ID 3
#define RES_MAX_FILES 41
#define RES_HEADER_SIZE 128
#define RES_DIR_HEAD_SIZE 6
#define RES_DIR_ENTRY_SIZE 10
#define RES_MAGIC "TW Res File v2\r\n"
#define RES_MAGIC_SIZE 16

// Directory entry flags (the top byte of the size field).
#define RES_FLAG_LZW 1
#define RES_FLAG_COMPOUND 2
#define RES_FLAG_LOAD_ON_OPEN 8

#define RES_TYPE_RAW 0
#define RES_TYPE_TEXT 1
#define RES_TYPE_BITMAP 2
#define RES_TYPE_FONT 3

// ResEditInfo flags.
#define RES_EDIT_NEEDS_PACK 1
#define RES_EDIT_AUTO_PACK 2

enum ResOpenMode
{
    RES_OPEN_READ = 0,
    RES_OPEN_UPDATE = 1,
    RES_OPEN_UPDATE_OR_CREATE = 2,
    RES_OPEN_CREATE = 3,
    RES_OPEN_REPLACE = 4
};

// Results of ResOpenResFile; RES_FILE_ERROR is the library's file error.
#define RES_ERR_NO_SLOT (-1)
#define RES_ERR_CANNOT_OPEN (-2)
#define RES_ERR_NOT_RES_FILE (-3)
#define RES_ERR_NO_MEMORY (-4)
#define RES_FILE_ERROR 8

struct ResDesc
{
    void* data; // null while not loaded
    i32 raw_size;
    i32 size_in_memory;
    i32 flags;
    i32 type;
    i32 file_slot;   // -1 when attached to no open file
    i32 file_offset; // 0 when it has no stored data
};

// In-memory directory entry: id, then size | flags << 24, then
// stored size | type << 24 (the 10-byte file entry widened to 12).
struct ResDirEntry
{
    u16 id; // 0 marks a hole
    u32 size_flags;
    u32 stored_type;
};

inline i32 res_entry_size(const ResDirEntry& e)
{
    return (i32)(e.size_flags & 0xFFFFFF);
}
inline i32 res_entry_flags(const ResDirEntry& e)
{
    return (i32)(e.size_flags >> 24);
}
inline i32 res_entry_stored(const ResDirEntry& e)
{
    return (i32)(e.stored_type & 0xFFFFFF);
}
inline i32 res_entry_type(const ResDirEntry& e)
{
    return (i32)(i8)(e.stored_type >> 24);
}

struct ResDirHead
{
    u16 count;
    i32 data_start;
};

struct ResEditInfo
{
    u16 flags;
    u8 header[RES_HEADER_SIZE];
    ResDirHead* dir_head;
    ResDirEntry* entries;
    u32 capacity; // entries; a multiple of 128
    i32 write_position;
    // Save-folder files are edited in a temporary copy that replaces the
    // file at close, so a crash or a failed write never damages a save.
    char* final_path;
    char* temp_path;
    bool io_failed;
    int io_errno; // the system's reason of the first failed write
};

struct ResFileSlot
{
    vdGameFile* file;  // null when free
    ResEditInfo* edit; // null for read-only files
};

extern ResDesc res_desc_table[RES_MAX_IDS];
extern ResFileSlot res_file_slots[RES_MAX_FILES];
extern u16 res_id_limit;
extern u16 res_highest_id;

void ResInit();
int ResOpenResFile(const char* name, int mode, bool load_all, bool from_save);
// 0, or RES_FILE_ERROR when the directory or header could not be written
// (a save-folder file then keeps its previous contents).
int ResCloseResFile(int slot, bool drop);
void ResCloseAllResFiles();
void ResAddDirEntry(const ResDirEntry* entry, int slot, i32 data_offset, bool load, bool replace);
// 0, RES_FILE_ERROR, or RES_ERR_NOT_RES_FILE for a directory that does not fit the file.
int ResReadEditDirectory(int slot);
// Bytes written with padding, or -RES_FILE_ERROR.
i32 ResWriteResource(ResId id);
bool ResRemoveEntry(ResId id);
// Stored bytes of the holes removed, or -RES_FILE_ERROR.
i32 ResPackFile(int slot);
// 0 or RES_FILE_ERROR.
int ResMoveData(vdGameFile* file, i32 to, i32 from, i32 length);
int ResWriteDirectory(int slot);
// 0, or RES_FILE_ERROR when a file cannot be opened, read or written.
int ResCopyToSavegame(const char* source, const char* destination, bool source_in_save);

// Why the last failed file operation of this library failed, as "<file>:
// <the system's reason>" ("" when none failed yet): opening a save-folder
// file for writing, closing one whose writes failed, or a copy into the save
// folder. res_note_error records it (err: the errno of the failing call).
const char* res_last_error();
void res_note_error(const char* file, int err);

// Raw reads; true when every byte arrived.
bool res_read_header(vdGameFile* file, u8* header);
bool res_read_dir_head(vdGameFile* file, ResDirHead* head);
bool res_read_dir_entries(vdGameFile* file, ResDirEntry* entries, int count);

// Access and loading.
// The name of the file that last listed the resource, or null.
const char* ResListedIn(ResId id);
// The fatal error for a resource that is not loaded, naming the file that
// lists it.
[[noreturn]] void ResNotLoaded(ResId id);
void* ResGetPtr(ResId id);
void* ResGetRefPtr(ResRef ref);
bool ResExists(ResId id);
// The same lookups for ids taken from data, where a damaged or incomplete
// file must not end the program: null (and no error) for an id out of range,
// a resource that is not loaded, or an item the compound does not have.
void* ResFindPtr(i32 id);
void* ResFindRefPtr(ResRef ref);
void ResLoadFileResources(int slot);
void ResLoadResource(ResId id, const ResDesc* previous);
// Converts one item by the descriptor's type into dest (or only sizes it
// when dest is null); returns its size in memory.
i32 res_convert_item(const ResDesc* desc, u8* dest, const u8* source, i32 length, i32 file_offset,
                     i32 memory_offset);

// The LZW codec plugs in here. expand: decodes the stream at the file's
// position into dest (capacity bytes) and returns the bytes produced, or -1.
// compress: returns the stream length, or -1 when it exceeds limit.
typedef i32 (*ResExpandFunc)(vdGameFile* file, u8* dest, i32 capacity);
typedef i32 (*ResCompressFunc)(const u8* source, i32 length, u8* dest, i32 limit);
extern ResExpandFunc res_expand_hook;
extern ResCompressFunc res_compress_hook;

// Item conversions. A bitmap item in memory: the bitmap record (bits point
// just after this header), four values carried from the file, and the
// palette's offset from the start of the memory block (0: none).
struct ResBitmapItem
{
    GfxBitmap bm;
    u16 extra[4];
    i32 palette_offset;
};
#define RES_BITMAP_FILE_HEADER 28
#define RES_BITMAP_MEM_HEADER 40
static_assert(sizeof(ResBitmapItem) <= RES_BITMAP_MEM_HEADER, "bitmap item header");
// Largest unpacked run-length bitmap accepted from a file.
#define RES_BITMAP_MAX_UNPACKED (64 * 1024 * 1024)

// Unpack run-length bitmaps while loading (set around the opens that want it).
extern u8 res_unpack_rle_bitmaps;

// Sizes in memory; -1 for an item that contradicts its own length.
// file_offset: the item's offset in its resource's data.
i32 ResConvertBitmap(u8* dest, const u8* source, i32 length, i32 file_offset, i32 memory_offset);
i32 ResConvertFont(u8* dest, const u8* source, i32 length);
i32 res_cp437_to_unicode(u8 c);
// UTF-8 of `length` code-page-437 bytes, zero-filled up to `capacity`.
i32 res_cp437_to_utf8(u8* dest, const u8* source, i32 length, i32 capacity);
