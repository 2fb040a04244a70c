// Datagram envelopes and payload compression of zulNetwork; see network.h.
#include <zlib.h>

#include <cstring>

#include "zulEngine/source/common/hash.h"
#include "zulEngine/source/network/network.h"

namespace
{
void Mask(u8* out, const u8* in, u64 n, u32 key)
{
    const u8 k[4] = {u8(key >> 24), u8(key >> 16), u8(key >> 8), u8(key)};
    u64 i = 0;
    if (key == 0)
    {
        std::memcpy(out, in, size_t(n));
        return;
    }
    u32 k32;
    std::memcpy(&k32, k, 4);
    const u64 k64 = (u64(k32) << 32) | k32;
    for (; i + 8 <= n; i += 8)
    {
        u64 v;
        std::memcpy(&v, in + i, 8);
        v ^= k64;
        std::memcpy(out + i, &v, 8);
    }
    for (; i < n; ++i)
        out[i] = u8(in[i] ^ k[i & 3]);
}
} // namespace

zulNetBuffer zulNetwork::BuildEnvelope(const zulNetBuffer& payload, u32 key)
{
    zulNetBuffer d(zulNetBuffer::kDatagramSize);
    const u64 n = payload.Length();
    const u32 crc = zulCRC32::Update(payload.Data(), u32(n), 0);
    const u8 head[4] = {u8(crc >> 24), u8(crc >> 16), u8(crc >> 8), u8(crc)};
    d.WriteBytes(head, 4);
    if (d.Error() || 4 + n > zulNetBuffer::kDatagramSize)
    {
        d.SetError();
        return d;
    }
    Mask(d.Data() + 4, payload.Data(), n, key);
    d.SetLength(4 + n);
    return d;
}

bool zulNetwork::OpenEnvelope(u32 key)
{
    zulNetBuffer& r = m_receive;
    r.SetCursor(0);
    u32 crc = 0;
    if (!r.Error() && r.Length() >= 4)
        crc = u32(r.ReadInt());
    else
        r.SetError();
    const u64 n = r.Length() >= 4 ? r.Length() - 4 : 0;
    // No sender makes a longer payload: refused, the datagram left as it came.
    if (n > zulNetBuffer::kPayloadSize)
    {
        r.SetCursor(0);
        return false;
    }
    m_scratch.SetCapacity(zulNetBuffer::kPayloadSize);
    Mask(m_scratch.Data(), r.Data() + 4, n, key);
    if (r.Error() || zulCRC32::Update(m_scratch.Data(), u32(n), 0) != crc)
    {
        r.SetCursor(0);
        return false;
    }
    // The unmasked copy becomes the receive buffer's block.
    r.SwapBlocks(m_scratch);
    r.SetCapacity(zulNetBuffer::kPayloadSize);
    r.SetLength(n);
    return true;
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
