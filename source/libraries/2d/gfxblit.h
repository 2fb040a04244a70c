// Run-length bitmaps: the code stream of type-4 bitmaps (also the pixel
// format of run-length bitmap resources) and its unpackers. Drawing goes
// through the canvas table's bitmap entries.
//
// Usage: u8* end = rle_expand(stream, stream + len, out, out + cap);
//        GfxBitmap unpacked; if (bitmap_unpack_rle(&rle, &unpacked) == 0) draw(&unpacked);
#pragma once
#include "source/libraries/2d/gfx.h"

// Expands a whole stream contiguously until the end code (skips as 0).
// Stops at dst_end and at src_end (null: the stream is trusted to end).
// Returns the end of the output.
u8* rle_expand(const u8* src, const u8* src_end, u8* dst, u8* dst_end);
// 0; 2 when the source is not run-length; 3 when the unpacked bitmap does
// not fit the unpack buffer (gfx_temp_bitmap_bits).
int bitmap_unpack_rle(const GfxBitmap* src, GfxBitmap* dst);
// The same into a caller's buffer of `capacity` bytes; src_end bounds the
// code stream (null: it is trusted to end).
int bitmap_unpack_rle_into(const GfxBitmap* src, GfxBitmap* dst, u8* buffer, i32 capacity,
                           const u8* src_end = nullptr);
