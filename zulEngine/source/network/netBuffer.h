// zulNetBuffer: the network layer's message buffer. Writes append at the
// cursor and fail as a whole (setting the sticky error flag) when they would
// pass the capacity; reads take bytes at the cursor and never pass the
// length, setting the error flag and giving 0 or empty instead. Payloads
// have a capacity of 1196 bytes, datagrams 1200.
//
// Usage: zulNetBuffer b(zulNetBuffer::kPayloadSize);
//        b.WriteByte(4); b.WriteInt(seq); zulNetBuffer::WriteVarInt(b, n);
//        ... b.SetCursor(0); u8 type = b.ReadByte();
#pragma once
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"

class zulNetBuffer
{
public:
    enum : u64
    {
        kPayloadSize = 1196,
        kDatagramSize = 1200,
    };

    explicit zulNetBuffer(u64 capacity = kPayloadSize);
    ~zulNetBuffer();
    zulNetBuffer(zulNetBuffer&& other) noexcept;
    zulNetBuffer& operator=(zulNetBuffer&& other) noexcept;
    zulNetBuffer(const zulNetBuffer&) = delete;
    zulNetBuffer& operator=(const zulNetBuffer&) = delete;

    // Sets the capacity (the block only grows) and clears the buffer.
    void SetCapacity(u64 capacity);
    // Length, cursor and error back to 0 when there is a block.
    void Clear();

    bool WriteByte(u8 value);
    bool WriteInt(i32 value); // most significant byte first
    bool WriteBytes(const void* data, u64 count);
    static bool WriteVarInt(zulNetBuffer& b, u64 value);
    static bool WriteString(zulNetBuffer& b, const char* text, u64 length);
    static u32 VarIntSize(u64 value);

    u8 ReadByte();
    i32 ReadInt();
    // At most 10 bytes; a longer run is an error.
    u64 ReadVarInt();
    // A count bounded by the bytes left; empty with the error flag otherwise.
    zulStr ReadString();
    // Copies count bytes at the cursor into dest (cleared first).
    bool ReadBytes(zulNetBuffer& dest, u64 count);
    // Moves the cursor on by count bytes when that many are left.
    bool Skip(u64 count);

    u8* Data() { return m_pData; }
    const u8* Data() const { return m_pData; }
    u64 Capacity() const { return m_capacity; }
    u64 Length() const { return m_length; }
    u64 Cursor() const { return m_cursor; }
    u64 Remaining() const { return m_length - m_cursor; }
    bool Error() const { return m_bError; }
    void SetError() { m_bError = true; }
    void ClearError() { m_bError = false; }
    void SetCursor(u64 cursor) { m_cursor = cursor <= m_length ? cursor : m_length; }
    // Marks count bytes of the block valid (at most the capacity) and puts
    // the cursor at the start.
    void SetLength(u64 count);
    // Exchanges the two data blocks (and their sizes), leaving capacities,
    // counts and flags as they are; the caller sets them.
    void SwapBlocks(zulNetBuffer& other);

private:
    u64 m_capacity = 0;
    u8* m_pData = nullptr;
    u64 m_length = 0;
    u64 m_cursor = 0;
    bool m_bError = false;
    u64 m_block = 0; // allocated bytes, at least the capacity
};
