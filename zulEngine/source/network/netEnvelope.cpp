// Datagram envelopes and payload compression of zulNetwork; see network.h.
#include <zlib.h>

#include <cstring>

#include "zulEngine/source/common/hash.h"
#include "zulEngine/source/network/network.h"

u64 zulNetwork::SealEnvelope(const zulNetBuffer& payload, u32 key, u8* out, u64 capacity)
{
    const u64 n = payload.Length();
    if (4 + n > zulNetBuffer::kDatagramSize || 4 + n > capacity)
        return 0;
    // One pass: the CRC of the plain payload and its masked copy.
    const u32 crc = zulCRC32::UpdateMasked(payload.Data(), out + 4, u32(n), key, false, 0);
    out[0] = u8(crc >> 24);
    out[1] = u8(crc >> 16);
    out[2] = u8(crc >> 8);
    out[3] = u8(crc);
    return 4 + n;
}

zulNetBuffer zulNetwork::BuildEnvelope(const zulNetBuffer& payload, u32 key)
{
    zulNetBuffer d(zulNetBuffer::kDatagramSize);
    const u64 n = SealEnvelope(payload, key, d.Data(), d.Capacity());
    if (n != 0)
    {
        d.SetLength(n);
        return d;
    }
    // A payload that cannot follow its CRC: the CRC alone, in error, which
    // no sender passes on.
    d.WriteInt(i32(zulCRC32::Update(payload.Data(), u32(payload.Length()), 0)));
    d.SetError();
    return d;
}

namespace
{
u32 ReadCrc(const u8* p)
{
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}
} // namespace

bool zulNetwork::OpenEnvelope(u32 key)
{
    zulNetBuffer& r = m_receive;
    r.SetCursor(0);
    const u64 n = r.Length() >= 4 ? r.Length() - 4 : 0;
    // No sender makes a longer payload: refused, the datagram left as it came.
    if (r.Length() < 4)
        r.SetError();
    if (r.Error() || n > zulNetBuffer::kPayloadSize)
        return false;
    m_scratch.SetCapacity(zulNetBuffer::kPayloadSize);
    if (zulCRC32::UpdateMasked(r.Data() + 4, m_scratch.Data(), u32(n), key, true, 0) != ReadCrc(r.Data()))
        return false;
    // The unmasked copy becomes the receive buffer's block.
    r.SwapBlocks(m_scratch);
    r.SetCapacity(zulNetBuffer::kPayloadSize);
    r.SetLength(n);
    return true;
}

bool zulNetwork::OpenEnvelope(const u8* datagram, u64 length, u32 key)
{
    zulNetBuffer& r = m_receive;
    r.SetCapacity(length > zulNetBuffer::kDatagramSize ? length : zulNetBuffer::kDatagramSize);
    if (length >= 4 && length - 4 <= zulNetBuffer::kPayloadSize &&
        zulCRC32::UpdateMasked(datagram + 4, r.Data(), u32(length - 4), key, true, 0) == ReadCrc(datagram))
    {
        r.SetLength(length - 4);
        return true;
    }
    // Refused: the buffer holds the datagram as it came, as for OpenEnvelope(key).
    r.SetCapacity(length > zulNetBuffer::kDatagramSize ? length : zulNetBuffer::kDatagramSize);
    r.WriteBytes(datagram, length);
    r.SetCursor(0);
    if (length < 4)
        r.SetError();
    return false;
}

bool zulNetwork::CompressPacket(zulNetBuffer& payload)
{
    const u64 n = payload.Length();
    if (m_compress.size() < 2000)
        m_compress.resize(2000);
    m_compress[0] = 10;
    uLongf size = 1999;
    if (compress(m_compress.data() + 1, &size, payload.Data(), uLong(n)) != Z_OK || size + 1 >= n)
        return false;
    payload.Clear();
    payload.WriteBytes(m_compress.data(), size + 1);
    return true;
}

bool zulNetwork::DecompressPacket()
{
    zulNetBuffer& r = m_receive;
    const u64 n = r.Remaining();
    m_scratch.SetCapacity(zulNetBuffer::kPayloadSize);
    if (n > zulNetBuffer::kPayloadSize)
    {
        m_scratch.SetError();
        r.SetError();
        return false;
    }
    std::memcpy(m_scratch.Data(), r.Data() + r.Cursor(), size_t(n));
    if (m_compress.size() < 2000)
        m_compress.resize(2000);
    uLongf size = 2000;
    if (uncompress(m_compress.data(), &size, m_scratch.Data(), uLong(n)) != Z_OK ||
        size > zulNetBuffer::kPayloadSize)
        return false;
    r.SetCapacity(zulNetBuffer::kPayloadSize);
    r.WriteBytes(m_compress.data(), size);
    r.SetCursor(0);
    return true;
}
