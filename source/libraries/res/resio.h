// Little-endian field access and checked file transfers shared by the
// resource library's files.
#pragma once
#include <cstring>

#include "source/host/vdFile.h"
#include "zulEngine/source/common/ztypes.h"

// Moves little-endian numbers in and out of byte buffers with shifts, so host byte order and
// pointer alignment play no part. The file helpers reduce a transfer or seek to one bool. A short
// transfer counts as failure.
inline u16 res_get_u16(const u8* p)
{
    return (u16)(p[0] | (p[1] << 8));
}
inline u32 res_get_u32(const u8* p)
{
    return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}
inline void res_put_u16(u8* p, u16 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}
inline void res_put_u32(u8* p, u32 v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (u8)(v >> (8 * i));
}

// Zero bytes succeed without a file call.
inline bool res_read_exact(vdGameFile* file, void* dest, size_t bytes)
{
    return bytes == 0 || vd_fread(dest, 1, bytes, file) == bytes;
}
inline bool res_write_exact(vdGameFile* file, const void* source, size_t bytes)
{
    return bytes == 0 || vd_fwrite(source, 1, bytes, file) == bytes;
}
inline bool res_seek(vdGameFile* file, i64 offset)
{
    return vd_fseek(file, offset, SEEK_SET) == 0;
}
// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8.
inline i32 res_align4(i32 v)
{
    return (v + 3) & ~3;
}

// The edit-directory parts shared by opening and writing.
struct ResEditInfo;
ResEditInfo* res_new_edit_info();
void res_free_edit_info(ResEditInfo* edit);
