// zulBitDeltaBuffer: the growable byte buffer of network frame snapshots and
// their XOR deltas, seen by scripts as zBitDelta. One position serves reads
// and writes; a write past the capacity doubles the storage (16-byte
// aligned), a read past the written length sets the sticky error flag and
// gives 0. Buffers start with a capacity of 1024 bytes.
//
// Usage: zulBitDeltaBuffer b; b.WriteByte(7); b.SetPosition(0); u8 v = b.ReadByte();
//        zulBitDeltaBuffer::Delta(out, current, base);   // out = current ^ base
#pragma once
#include "zulEngine/source/common/ztypes.h"

class zulBitDeltaBuffer
{
public:
    explicit zulBitDeltaBuffer(u64 capacity = 1024);
    ~zulBitDeltaBuffer();
    zulBitDeltaBuffer(const zulBitDeltaBuffer&) = delete;
    zulBitDeltaBuffer& operator=(const zulBitDeltaBuffer&) = delete;

    // A new capacity; length and position are cut down to it. Capacity 0
    // frees the storage and sets the error flag.
    void Resize(u64 capacity);
    // Copies the other buffer's storage, counts, error flag and tag.
    void Assign(const zulBitDeltaBuffer& other);
    // Always true.
    bool WriteByte(u8 value);
    // The byte at the position, or 0 with the error flag set.
    u8 ReadByte();
    // Appends count bytes at the position, growing as WriteByte does.
    void WriteBytes(const u8* data, u64 count);

    // out = current XOR base over the shorter length; the rest of a longer
    // current is copied unchanged; out takes current's length.
    static void Delta(zulBitDeltaBuffer& out, const zulBitDeltaBuffer& current,
                      const zulBitDeltaBuffer& base);
    // Compresses a delta into out (at most capacity bytes) as a zlib stream
    // that one-shot uncompress inflates; the size, or 0 when it does not fit.
    // Deltas are runs of zeros between scattered changed bytes, which the
    // run-length strategy codes smaller than the default one, four times as
    // fast.
    static u64 CompressDelta(u8* out, u64 capacity, const u8* data, u64 length);

    u64 Capacity() const { return m_capacity; }
    u64 Length() const { return m_length; }
    u64 Position() const { return m_position; }
    void SetPosition(u64 position) { m_position = position; }
    // Marks count bytes valid (at most the capacity).
    void SetLength(u64 count) { m_length = count <= m_capacity ? count : m_capacity; }
    bool HasError() const { return m_bError; }
    void ClearError() { m_bError = false; }
    u32 Tag() const { return m_tag; }
    void SetTag(u32 tag) { m_tag = tag; }
    const u8* Data() const { return m_pData; }
    u8* Data() { return m_pData; }
    // Length and position 0, error cleared; the storage stays.
    void Clear()
    {
        m_length = m_position = 0;
        m_bError = m_pData == nullptr;
    }

private:
    u64 m_capacity = 0;
    u8* m_pData = nullptr; // 16-byte aligned, capacity rounded up to 16
    u64 m_length = 0;
    u64 m_position = 0;
    bool m_bError = false;
    u32 m_tag = 0;
};
