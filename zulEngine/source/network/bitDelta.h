// zulBitDeltaBuffer: the growable byte buffer of the network layer's delta
// messages. Bytes are written at the position (the storage doubles when the
// position reaches the capacity) and read back from the position; a read
// past the written length sets the error flag, which stays set, and every
// read from then on returns 0.
//
// Usage: zulBitDeltaBuffer b; b.WriteByte(7); b.SetPosition(0); u8 v = b.ReadByte();
#pragma once
#include "zulEngine/source/common/ztypes.h"

class zulBitDeltaBuffer
{
public:
    zulBitDeltaBuffer() {}
    ~zulBitDeltaBuffer();
    zulBitDeltaBuffer(const zulBitDeltaBuffer&) = delete;
    zulBitDeltaBuffer& operator=(const zulBitDeltaBuffer&) = delete;

    // Always true.
    bool WriteByte(u8 value);
    // The byte at the position, or 0 with the error flag set.
    u8 ReadByte();

    u32 Capacity() const { return m_capacity; }
    u32 Length() const { return m_length; }
    u32 Position() const { return m_position; }
    void SetPosition(u32 position) { m_position = position; }
    bool HasError() const { return m_bError; }
    const u8* Data() const { return m_pData; }

private:
    u32 m_capacity = 0;
    u8* m_pData = nullptr; // 16-byte aligned
    u32 m_length = 0;
    u32 m_position = 0;
    bool m_bError = false;
};
