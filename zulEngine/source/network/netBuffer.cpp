// zulNetBuffer; see netBuffer.h.
#include "zulEngine/source/network/netBuffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

zulNetBuffer::zulNetBuffer(u64 capacity)
{
    SetCapacity(capacity);
}

zulNetBuffer::~zulNetBuffer()
{
    std::free(m_pData);
}

zulNetBuffer::zulNetBuffer(zulNetBuffer&& o) noexcept
{
    *this = std::move(o);
}

zulNetBuffer& zulNetBuffer::operator=(zulNetBuffer&& o) noexcept
{
    if (this != &o)
    {
        // The old block is freed before the other's is taken over. The source is left without a
        // block and in error until SetCapacity gives it a new one.
        std::free(m_pData);
        m_capacity = o.m_capacity;
        m_pData = o.m_pData;
        m_length = o.m_length;
        m_cursor = o.m_cursor;
        m_bError = o.m_bError;
        m_block = o.m_block;
        o.m_pData = nullptr;
        o.m_capacity = o.m_length = o.m_cursor = o.m_block = 0;
        o.m_bError = true;
    }
    return *this;
}

void zulNetBuffer::SetCapacity(u64 capacity)
{
    // The test is against the allocated size, not the capacity, so going from 1200 to 1196 and
    // back allocates nothing.
    if (capacity > m_block || !m_pData)
    {
        // At least one byte is requested, because realloc with size 0 may free the block and
        // return null.
        const u64 block = capacity ? capacity : 1;
        u8* data = static_cast<u8*>(std::realloc(m_pData, block));
        if (!data)
        {
            // A failed realloc keeps the old block valid, so the pointer, capacity and counts stay
            // usable and unchanged.
            m_bError = true;
            return;
        }
        m_pData = data;
        m_block = block;
    }
    m_capacity = capacity;
    Clear();
}

void zulNetBuffer::Clear()
{
    // Without a block the error flag must stay set, as it records the failed allocation.
    if (!m_pData)
        return;
    m_length = 0;
    m_cursor = 0;
    m_bError = false;
}

void zulNetBuffer::SetLength(u64 count)
{
    m_length = count <= m_capacity ? count : m_capacity;
    m_cursor = 0;
}

// A swapped-in block may be smaller than the capacity that stayed behind, so the caller follows
// with SetCapacity, as OpenEnvelope does.
void zulNetBuffer::SwapBlocks(zulNetBuffer& o)
{
    std::swap(m_pData, o.m_pData);
    std::swap(m_block, o.m_block);
}

bool zulNetBuffer::WriteBytes(const void* data, u64 count)
{
    // The last test catches a count so large that cursor + count wraps: cursor 10 and a count of
    // 2^64 - 5 would add up to 5.
    if (m_bError || m_capacity < m_cursor + count || count > m_capacity)
    {
        m_bError = true;
        return false;
    }
    if (count)
        std::memcpy(m_pData + m_cursor, data, count);
    m_cursor += count;
    // Overwriting earlier bytes after SetCursor keeps the length; it grows only when the cursor
    // passes it.
    if (m_cursor > m_length)
        m_length = m_cursor;
    return true;
}

bool zulNetBuffer::WriteByte(u8 value)
{
    return WriteBytes(&value, 1);
}

bool zulNetBuffer::WriteInt(i32 value)
{
    const u32 v = u32(value);
    // Shifts make the order independent of the machine: 0x01020304 is written as 1, 2, 3, 4.
    const u8 b[4] = {u8(v >> 24), u8(v >> 16), u8(v >> 8), u8(v)};
    return WriteBytes(b, 4);
}

// Seven bits fit in a byte, so 127 needs 1 byte, 128 needs 2 and 16384 needs 3.
u32 zulNetBuffer::VarIntSize(u64 value)
{
    u32 n = 1;
    while (value > 127)
    {
        value >>= 7;
        ++n;
    }
    return n;
}

bool zulNetBuffer::WriteVarInt(zulNetBuffer& b, u64 value)
{
    u8 bytes[10];
    u32 n = 0;
    while (value > 127)
    {
        // The lowest seven bits go first, with the top bit meaning that more follow: 300 becomes
        // 0xAC, 0x02.
        bytes[n++] = u8((value & 0x7F) | 0x80);
        value >>= 7;
    }
    bytes[n++] = u8(value);
    return b.WriteBytes(bytes, n);
}

bool zulNetBuffer::WriteString(zulNetBuffer& b, const char* text, u64 length)
{
    // Prefix and text are checked together, so a string that does not fit leaves no lone length
    // prefix behind.
    const u64 need = VarIntSize(length) + length;
    if (b.m_bError || b.m_capacity < b.m_cursor + need)
    {
        b.m_bError = true;
        return false;
    }
    WriteVarInt(b, length);
    return b.WriteBytes(text, length);
}

u8 zulNetBuffer::ReadByte()
{
    if (m_bError || m_cursor + 1 > m_length)
    {
        m_bError = true;
        return 0;
    }
    return m_pData[m_cursor++];
}

i32 zulNetBuffer::ReadInt()
{
    if (m_bError || m_cursor + 4 > m_length)
    {
        m_bError = true;
        return 0;
    }
    const u8* p = m_pData + m_cursor;
    m_cursor += 4;
    return i32((u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]));
}

u64 zulNetBuffer::ReadVarInt()
{
    u64 value = 0;
    for (u32 i = 0; i < 10; ++i)
    {
        // A failed ReadByte gives 0, which has no top bit and ends the loop, so callers must check
        // Error() before using the value. 0xAC, 0x02 gives 44 + (2 << 7) = 300.
        const u8 b = ReadByte();
        value |= u64(b & 0x7F) << (7 * i);
        if (!(b & 0x80))
            return value;
    }
    // Eleven groups would pass 64 bits: a peer's garbage, not a number.
    m_bError = true;
    return 0;
}

zulStr zulNetBuffer::ReadString()
{
    const u64 count = ReadVarInt();
    // The count comes from the message, so it is compared with the bytes left before any are
    // touched.
    if (m_bError || count > Remaining())
    {
        m_bError = true;
        return zulStr();
    }
    zulStr s;
    s.Assign(reinterpret_cast<const char*>(m_pData + m_cursor), count);
    m_cursor += count;
    return s;
}

bool zulNetBuffer::ReadBytes(zulNetBuffer& dest, u64 count)
{
    // dest must be a different buffer, as clearing it drops its length. If dest is too small both
    // buffers get the error flag; if the bytes run out, only this one does.
    dest.Clear();
    if (count > dest.m_capacity)
    {
        dest.m_bError = true;
        m_bError = true;
        return false;
    }
    if (m_bError || count > Remaining())
    {
        m_bError = true;
        return false;
    }
    std::memcpy(dest.m_pData, m_pData + m_cursor, count);
    dest.m_length = count;
    dest.m_cursor = 0;
    m_cursor += count;
    return true;
}

bool zulNetBuffer::Skip(u64 count)
{
    if (m_bError || count > Remaining())
    {
        m_bError = true;
        return false;
    }
    m_cursor += count;
    return true;
}
