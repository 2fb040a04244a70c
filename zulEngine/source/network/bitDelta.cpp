// zulBitDeltaBuffer; see bitDelta.h.
#include "zulEngine/source/network/bitDelta.h"

#include <cstring>
#include <new>

#include <zlib.h>

#include "zulEngine/source/common/zassert.h"

namespace
{
// NewBlock and FreeBlock must both use this value, since aligned operator new has to be matched by
// the delete of the same alignment.
constexpr std::align_val_t kAlignment{16};

// Adds 15 and clears the low four bits: 1 gives 16, 16 stays 16 and 17 gives 32.
u64 RoundUp16(u64 n)
{
    return (n + 15) & ~u64(15);
}

// The block is zeroed up to its rounded size. Failure gives null instead of an exception, which
// Resize turns into the error flag.
u8* NewBlock(u64 capacity)
{
    u8* p = static_cast<u8*>(::operator new(size_t(RoundUp16(capacity)), kAlignment, std::nothrow));
    if (p)
        std::memset(p, 0, size_t(RoundUp16(capacity)));
    return p;
}

void FreeBlock(u8* p)
{
    if (p)
        ::operator delete(p, kAlignment);
}
} // namespace

zulBitDeltaBuffer::zulBitDeltaBuffer(u64 capacity)
{
    Resize(capacity);
}

zulBitDeltaBuffer::~zulBitDeltaBuffer()
{
    FreeBlock(m_pData);
}

void zulBitDeltaBuffer::Resize(u64 n)
{
    // The pointer is tested too, so that Resize(0) on a buffer without storage still goes on to
    // set the error flag.
    if (m_pData && n == m_capacity)
        return;
    if (n == 0)
    {
        FreeBlock(m_pData);
        m_pData = nullptr;
        m_capacity = m_length = m_position = 0;
        m_bError = true;
        return;
    }
    // The new block is obtained before the old one is released, so running out of memory leaves
    // contents and counts as they were.
    u8* data = NewBlock(n);
    if (!data)
    {
        m_bError = true;
        return;
    }
    if (m_pData)
    {
        // The whole kept storage is copied, not just the written length, because SetLength can
        // later mark bytes past it as valid.
        const u64 keep = n < m_capacity ? n : m_capacity;
        std::memcpy(data, m_pData, size_t(keep));
        FreeBlock(m_pData);
    }
    else
    {
        m_length = m_position = 0;
    }
    m_pData = data;
    m_capacity = n;
    if (m_length > n)
        m_length = n;
    if (m_position > n)
        m_position = n;
    zulAssert(m_pData != nullptr);
}

void zulBitDeltaBuffer::Assign(const zulBitDeltaBuffer& o)
{
    if (&o == this)
        return;
    // A source without storage leaves this buffer its own block; the length still becomes 0 below.
    if (o.m_pData)
    {
        Resize(o.m_capacity);
        if (m_pData && m_capacity == o.m_capacity)
            std::memcpy(m_pData, o.m_pData, size_t(o.m_capacity));
    }
    m_capacity = m_pData ? m_capacity : 0;
    m_length = o.m_length <= m_capacity ? o.m_length : m_capacity;
    m_position = o.m_position <= m_capacity ? o.m_position : m_capacity;
    m_bError = o.m_bError;
    m_tag = o.m_tag;
}

bool zulBitDeltaBuffer::WriteByte(u8 value)
{
    // SetPosition does not check its argument, so one doubling may not be enough: position 5000
    // with capacity 1024 goes through 2048 and 4096 to 8192.
    while (m_capacity < m_position + 1)
    {
        // Doubling a capacity of 0 would never make room.
        const u64 before = m_capacity;
        Resize(m_capacity ? m_capacity * 2 : 1);
        if (m_capacity == before)
            return false; // out of memory: error flag set by Resize
    }
    m_pData[m_position] = value;
    // Overwriting after a rewind must not stretch the length past what was
    // written, or a later read would run on into stale bytes.
    if (m_position >= m_length)
        m_length = m_position + 1;
    ++m_position;
    return true;
}

void zulBitDeltaBuffer::WriteBytes(const u8* data, u64 count)
{
    if (count == 0)
        return;
    if (m_capacity < m_position + count)
    {
        // The final capacity is worked out first, so the storage is copied once: 3000 bytes at
        // position 1000 take 1024 straight to 4096.
        u64 capacity = m_capacity ? m_capacity : 1;
        while (capacity < m_position + count)
            capacity *= 2;
        Resize(capacity);
        if (m_capacity < m_position + count)
            return;
    }
    std::memcpy(m_pData + m_position, data, size_t(count));
    m_position += count;
    if (m_position > m_length)
        m_length = m_position;
}

u8 zulBitDeltaBuffer::ReadByte()
{
    // The flag is tested first, so after one failed read the following ones also give 0 and leave
    // the position alone until the flag is cleared.
    if (!m_bError && m_position + 1 <= m_length)
        return m_pData[m_position++];
    m_bError = true;
    return 0;
}

// XOR undoes itself, so calling this with a delta as current and the same base gives the original
// bytes and length back.
void zulBitDeltaBuffer::Delta(zulBitDeltaBuffer& out, const zulBitDeltaBuffer& current,
                              const zulBitDeltaBuffer& base)
{
    const u64 m = current.m_length > base.m_length ? current.m_length : base.m_length;
    const u64 s = current.m_length < base.m_length ? current.m_length : base.m_length;
    if (m > out.m_capacity || !out.m_pData)
    {
        // Rounds up to a power of two: lengths of 1500 and 900 give a capacity of 2048.
        u64 p = 1;
        while (p < m)
            p *= 2;
        out.Resize(p);
        if (!out.m_pData || out.m_capacity < m)
            return;
    }
    u8* d = out.m_pData;
    const u8* a = current.m_pData;
    const u8* b = base.m_pData;
    u64 i = 0;
    // Whole words go first, through memcpy so that alignment does not matter. With s = 21 this
    // covers bytes 0 to 15 and the byte loop does 16 to 20.
    for (; i + 8 <= s; i += 8)
    {
        u64 x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(d + i, &x, 8);
    }
    for (; i < s; ++i)
        d[i] = u8(a[i] ^ b[i]);
    if (current.m_length > s)
        std::memcpy(d + s, a + s, size_t(current.m_length - s));
    out.m_length = current.m_length;
    // The position is left at the end, so a reader of out must set it back to 0 first.
    out.m_position = current.m_length;
}

u64 zulBitDeltaBuffer::CompressDelta(u8* out, u64 capacity, const u8* data, u64 length)
{
    // zlib counts bytes in 32 bits here: a longer input is refused, while a larger capacity can
    // simply be cut down.
    if (!out || !data || length == 0 || length > 0xFFFFFFFFu)
        return 0;
    if (capacity > 0xFFFFFFFFu)
        capacity = 0xFFFFFFFFu;
    z_stream stream = {};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS, 8, Z_RLE) != Z_OK)
        return 0;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(length);
    stream.next_out = out;
    stream.avail_out = uInt(capacity);
    // With Z_FINISH in a single call, Z_STREAM_END means the whole stream fitted; another result
    // means out holds only part of it, so the size is given as 0.
    const int result = deflate(&stream, Z_FINISH);
    const u64 size = stream.total_out;
    deflateEnd(&stream);
    return result == Z_STREAM_END ? size : 0;
}
