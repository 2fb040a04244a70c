// The game's file layer: one handle type for files on the operating
// system's file system and for read-only files served out of the mounted
// packages. The classic libraries open, read, write and seek every file
// through it. Package files are read whole into a buffer shared by the
// handles that hold the same data; operating-system files are C streams.
//
// Usage: vdGameFile* f = vd_fopen("res/ui.res", 0, "rb");   // from the packages
//        vdGameFile* s = vd_fopen(path, 1, "wb+");          // a real file
//        vd_fread(buf, 1, n, f); vd_fclose(f);
#pragma once
#include <cstddef>
#include <cstdio>

#include "zulEngine/source/common/ztypes.h"

struct vdSharedBuffer;

struct vdGameFile
{
    vdGameFile* next;      // the list of open handles
    FILE* fp;              // operating-system files, else null
    u8* buffer;            // package files, else null
    vdSharedBuffer* owner; // the reference count of buffer
    i64 size;              // package files: bytes in buffer
    i32 position;          // package files: the read position
    char* path;            // operating-system files: the name opened (for truncation)
};

// real 1 opens an operating-system file (UTF-8 name) with the C mode;
// real 0 accepts only "rb" and reads the file out of the mounted packages.
// Null when the file cannot be opened.
vdGameFile* vd_fopen(const char* name, int real, const char* mode);
// A write temporary ("<target>.tmp", renamed over its target when whole),
// opened anew and empty with the write mode; a link, FIFO or device left at
// the name is removed, never written through or waited on.
vdGameFile* vd_fopen_temporary(const char* name, const char* mode);
// 0 for package files, else the result of closing the stream.
int vd_fclose(vdGameFile* file);
// Whole elements read.
size_t vd_fread(void* destination, size_t element_size, size_t count, vdGameFile* file);
// Whole elements written; package files cannot be written.
size_t vd_fwrite(const void* source, size_t element_size, size_t count, vdGameFile* file);
// The next byte (0..255) of the handle, -1 at its end.
int vd_fgetc_from(vdGameFile* file);
// The same from the current input of the resource decompressor, which sets
// vd_fgetc_source while it reads a compressed resource.
extern vdGameFile* vd_fgetc_source;
int vd_fgetc();
// 0 on success. Package files clamp the position to 0..size.
int vd_fseek(vdGameFile* file, i64 offset, int whence);
i64 vd_ftell(vdGameFile* file);
int vd_fflush(vdGameFile* file);
// Cuts an operating-system file to length bytes; false on failure.
bool vd_ftruncate(vdGameFile* file, i64 length);
// Size of the file in bytes, the position left unchanged; -1 on failure.
i64 vd_fsize(vdGameFile* file);

// Existence tests: real 1 on the operating system's file system, 0 in the
// mounted packages.
bool vd_file_exists(const char* name, int real);
// Puts the finished operating-system file from in the place of to, its bytes
// on the disk first.
bool vd_file_rename(const char* from, const char* to);
bool vd_file_remove(const char* name);

// The package side, kept apart so the layer works on disk files alone
// while no package file system is present. vd_pak_read gives the whole
// file in a block released by vd_pak_release, or false.
bool vd_pak_read(const char* name, u8** data, i64* size);
void vd_pak_release(u8* data);
bool vd_pak_exists(const char* name);
