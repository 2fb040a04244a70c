// The LZW codec of compressed resources: 14-bit codes written most
// significant bit first, codes 256..16381 assigned in order, 16382 resets
// the dictionary, 16383 ends the stream (followed by 14 zero bits). One
// work area serves both directions; it is allocated on first use or given
// by the caller.
//
// Usage: i32 n = lzw_compress(data, len, out, limit);   // -1: over the limit
//        i32 m = lzw_expand_buffer(out, n, back, len);  // -1: bad stream
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct vdGameFile;

#define LZW_TABLE_SIZE 18041
#define LZW_STACK_SIZE 16127
#define LZW_CODE_RESET 16382
#define LZW_CODE_END 16383
#define LZW_MAX_CODE 16381

struct LzwWorkArea
{
    i16 code[LZW_TABLE_SIZE]; // compressor hash table, -1 free
    u16 prefix[LZW_TABLE_SIZE];
    u8 chars[LZW_TABLE_SIZE];
    u8 stack[LZW_STACK_SIZE];
    // Expander: where each code's string was first written, and its length.
    i32 offset[LZW_CODE_END + 1];
    i32 length[LZW_CODE_END + 1];
};

// Bytes written, -1 when the stream would exceed `limit`, 0 without a work area.
i32 lzw_compress(const u8* source, i32 length, u8* dest, i32 limit);
// Decodes the stream at the file's position into dest (capacity bytes).
// Returns the bytes produced; -1 for a stream that is malformed (a code
// above the next free code, truncated) or longer than the capacity; 0
// without a work area.
i32 lzw_expand(vdGameFile* file, u8* dest, i32 capacity);
// The same from a memory buffer.
i32 lzw_expand_buffer(const u8* source, i32 source_length, u8* dest, i32 capacity);

void lzw_set_work_area(LzwWorkArea* area);
// 0, or -1 when it cannot be allocated.
int lzw_alloc_work_area();

// The expander's byte source and bit reader.
struct LzwReader
{
    vdGameFile* file; // null: memory
    const u8* p;
    const u8* end;
    u8 buffer[4096];
    u32 bits;      // held bits, top-aligned
    i32 count;     // number of held bits
    i32 real_bits; // held bits that came from the stream
    i64 codes;     // codes taken
};
// Next byte of the stream, -1 at its end.
i32 lzw_next_byte(LzwReader* r);
// Next 14-bit code, -1 when the stream ends inside it.
i32 lzw_read_code(LzwReader* r);
