// Run-length code stream decoding and unpacking.
#include <cstring>

#include "source/libraries/2d/gfxblit.h"
#include "source/libraries/2d/gfxrle.h"

// Decodes a byte stream of runs, literals and skips into 8-bit pixels. rle_next reads one code at
// a time and returns false when it is cut short by the stream's end; a null end turns that check
// off. rle_expand writes the codes as one unbroken stretch of pixels, and bitmap_unpack_rle_into
// adds the header and row padding. Skipped and missing pixels come out as 0, and output stops at
// the buffer's end.
bool rle_next(RleReader* r, RleOp* op)
{
    auto have = [r](i32 n) { return !r->end || r->end - r->p >= n; };
    if (!have(1))
        return false;
    u8 b = *r->p++;
    if (b == 0)
    {
        if (!have(2))
            return false;
        // The bytes 00 05 07 mean five pixels of value 7.
        op->kind = RLE_RUN;
        op->count = r->p[0];
        op->value = r->p[1];
        r->p += 2;
        return true;
    }
    if (b < 0x80)
    {
        if (!have(b))
            return false;
        op->kind = RLE_LITERAL;
        op->count = b;
        // Points into the stream, which must stay in place while the op is used.
        op->data = r->p;
        r->p += b;
        return true;
    }
    if (b > 0x80)
    {
        op->kind = RLE_SKIP;
        op->count = b - 0x80;
        return true;
    }
    if (!have(2))
        return false;
    // Long codes carry a little-endian word: 80 2C 01 skips 0x012C = 300 pixels.
    u16 w = (u16)(r->p[0] | (r->p[1] << 8));
    r->p += 2;
    if (w == 0)
    {
        op->kind = RLE_END;
        op->count = 0;
    }
    else if (w < 0x8000)
    {
        op->kind = RLE_SKIP;
        op->count = w;
    }
    else if (w < 0xC000)
    {
        op->kind = RLE_LITERAL;
        op->count = w - 0x8000;
        if (!have(op->count))
            return false;
        op->data = r->p;
        r->p += op->count;
    }
    else
    {
        if (!have(1))
            return false;
        op->kind = RLE_RUN;
        op->count = w - 0xC000;
        op->value = *r->p++;
    }
    return true;
}

u8* rle_expand(const u8* src, const u8* src_end, u8* dst, u8* dst_end)
{
    RleReader r = {src, src_end};
    RleOp op;
    while (rle_next(&r, &op) && op.kind != RLE_END)
    {
        i32 n = op.count;
        if (n > dst_end - dst)
            n = (i32)(dst_end - dst);
        switch (op.kind)
        {
            case RLE_RUN:
                std::memset(dst, op.value, (size_t)n);
                break;
            case RLE_LITERAL:
                std::memcpy(dst, op.data, (size_t)n);
                break;
            default:
                std::memset(dst, 0, (size_t)n);
                break;
        }
        dst += n;
        if (dst == dst_end)
            break;
    }
    return dst;
}

int bitmap_unpack_rle_into(const GfxBitmap* src, GfxBitmap* dst, u8* buffer, i32 capacity, const u8* src_end)
{
    if (src->type != GFX_BMT_RLE8)
        return 2;
    i32 w = src->w, h = src->h, row = src->row;
    // The 64-bit product keeps a large row * h from wrapping past this test.
    if (w < 0 || h < 0 || row < w || !buffer || (i64)row * h > capacity)
        return 3;
    *dst = *src;
    dst->type = (src->flags & GFX_BMF_RLE_TRANS8) ? GFX_BMT_TRANS8 : GFX_BMT_FLAT8;
    // src->bits is read after this, so dst must not be src.
    dst->bits = buffer;
    i32 total = row * h;
    u8* out = buffer;
    if (row == w)
        out = rle_expand(src->bits, src_end, buffer, buffer + total);
    else
    {
        // Row by row: each row padded with 0 up to the row length.
        RleReader r = {src->bits, src_end};
        RleOp op;
        i32 x = 0, y = 0;
        bool done = h == 0 || w == 0;
        while (!done && rle_next(&r, &op) && op.kind != RLE_END)
        {
            // Codes run on across row ends. With w = 3 and row = 4, five pixels of 7 are stored as
            // 7 7 7 0 7 7.
            for (i32 k = 0; k < op.count && !done; k++)
            {
                u8 px = op.kind == RLE_RUN ? op.value : op.kind == RLE_LITERAL ? op.data[k] : 0;
                buffer[y * row + x] = px;
                if (++x == w)
                {
                    std::memset(buffer + y * row + w, 0, (size_t)(row - w));
                    x = 0;
                    done = ++y == h;
                }
            }
        }
        out = buffer + y * row + x;
    }
    if (out < buffer + total)
        std::memset(out, 0, (size_t)(buffer + total - out));
    return 0;
}

int bitmap_unpack_rle(const GfxBitmap* src, GfxBitmap* dst)
{
    if (src->type != GFX_BMT_RLE8)
        return 2;
    if (!gfx_ensure_temp_bitmap())
        return 3;
    // The pixels land in the shared temporary bitmap, so the next unpacking overwrites them.
    return bitmap_unpack_rle_into(src, dst, gfx_temp_bitmap_bits, gfx_temp_bitmap_size);
}
