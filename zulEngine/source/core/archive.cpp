/*
 * Packs blocks of bytes behind an offset table in one buffer, and reads such a buffer back.
 * AddBlock takes the count and the end offset from the buffer itself, grows it, moves the blocks
 * up when the table needs more room and rewrites the offsets. Wrap checks a buffer made elsewhere
 * and then only borrows it. m_bAllocated tells the two cases apart: AddBlock refuses borrowed
 * memory and Free does not release it. The count and size are kept nowhere but in the bytes, so
 * WriteToFile can write them out unchanged.
 */
#include "zulEngine/source/core/archive.h"

#include <cstdlib>
#include <cstring>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/basePath.h"
#include "zulEngine/source/common/platformFile.h"

namespace
{
i64 RoundUp8(i64 n)
{
    return (n + 7) & ~i64(7);
}

// Count, offsets and end offset make count + 2 integers: 3 blocks need 20 bytes, rounded up to 24.
i64 HeaderSize(i64 count)
{
    return RoundUp8(4 * (count + 2));
}

i32 LoadLE(const u8* p)
{
    // Assembled byte by byte, so neither the host's byte order nor the alignment of p matters.
    return static_cast<i32>(u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24);
}
} // namespace

zulArchive::zulArchive()
{
    m_pData = static_cast<u8*>(std::malloc(8));
    zulAssert(m_pData);
    if (!m_pData)
        return;
    m_bAllocated = true;
    m_capacity = 8;
    WriteInt(0, 0);
    WriteInt(4, 8);
}

zulArchive::zulArchive(zulArchiveEmptyTag) {}

zulArchive::~zulArchive()
{
    Free();
}

i32 zulArchive::ReadInt(u64 at) const
{
    return LoadLE(m_pData + at);
}

void zulArchive::WriteInt(u64 at, i32 value)
{
    const u32 v = static_cast<u32>(value);
    m_pData[at] = u8(v);
    m_pData[at + 1] = u8(v >> 8);
    m_pData[at + 2] = u8(v >> 16);
    m_pData[at + 3] = u8(v >> 24);
}

bool zulArchive::Wrap(const void* data, u64 size)
{
    const u8* bytes = static_cast<const u8*>(data);
    if (!bytes || size < 8)
        return false;
    const i64 count = LoadLE(bytes);
    if (count < 0)
        return false;
    // Worked out in 64 bits, so even the largest 32-bit count cannot overflow.
    const i64 header = HeaderSize(count);
    if (static_cast<u64>(header) > size)
        return false;
    // Offsets run from the end of the header, never backwards, and the end
    // offset lies inside the buffer.
    i64 previous = header;
    for (i64 i = 0; i <= count; ++i)
    {
        const i64 offset = LoadLE(bytes + 4 + 4 * i);
        if (offset < previous || static_cast<u64>(offset) > size)
            return false;
        previous = offset;
    }

    // Reached only once the whole table has passed, so a refused buffer leaves the archive as it
    // was.
    Free();
    m_pData = const_cast<u8*>(bytes);
    m_bAllocated = false;
    m_capacity = static_cast<i64>(size);
    m_currentBlock = -1;
    return true;
}

i32 zulArchive::GetBlockCount() const
{
    return m_pData ? ReadInt(0) : 0;
}

u64 zulArchive::GetSize() const
{
    return m_pData ? static_cast<u64>(ReadInt(4 + 4 * static_cast<u64>(GetBlockCount()))) : 0;
}

i32 zulArchive::AddBlock(const void* data, i32 size)
{
    zulAssert(m_pData);
    zulAssert(size >= 0);
    const void* chunk = data;
    zulAssert(chunk);
    zulAssert(m_bAllocated);
    if (!m_pData || size < 0 || (!chunk && size > 0) || !m_bAllocated)
        return -1;

    const i64 n = GetBlockCount();
    const i64 end = static_cast<i64>(GetSize());
    const i64 oldHeader = HeaderSize(n);
    const i64 newHeader = HeaderSize(n + 1);
    // A first block of 5 bytes gives (8 - 8) + 8 + 16 = 24.
    const i64 total = (end - oldHeader) + RoundUp8(size) + newHeader;
    // Offsets are 32-bit in the format.
    if (total > 0x7fffffff)
        return -1;

    if (total >= m_capacity)
    {
        const i64 capacity = m_growthFactor * total;
        u8* grown = static_cast<u8*>(std::realloc(m_pData, static_cast<size_t>(capacity)));
        if (!grown)
            return -1;
        m_pData = grown;
        m_capacity = capacity;
    }
    // The zeroed tail becomes the new block's padding. The blocks then move with memmove, as the
    // old and new ranges may overlap.
    std::memset(m_pData + end, 0, static_cast<size_t>(total - end));
    std::memmove(m_pData + newHeader, m_pData + oldHeader, static_cast<size_t>(end - oldHeader));

    const i64 shift = newHeader - oldHeader;
    // The old table moves with its count: entries 0..n stay in place, each
    // offset grows by the shift; the old end offset becomes the new block's.
    for (i64 i = 0; i <= n; ++i)
        WriteInt(4 + 4 * i, ReadInt(4 + 4 * i) + static_cast<i32>(shift));
    WriteInt(0, static_cast<i32>(n + 1));
    WriteInt(4 + 4 * (n + 1), static_cast<i32>(total));
    // Padding between the table and the first block.
    std::memset(m_pData + 4 * (n + 3), 0, static_cast<size_t>(newHeader - 4 * (n + 3)));

    const i64 at = ReadInt(4 + 4 * n);
    if (size > 0)
        std::memcpy(m_pData + at, data, static_cast<size_t>(size));
    return static_cast<i32>(n);
}

// The index is stored before it is checked, so a failed call moves the cursor too. From the
// initial -1, GetNextBlock starts at block 0.
const u8* zulArchive::GetBlock(i32 block)
{
    m_currentBlock = block;
    zulAssert(m_pData);
    zulAssert(block >= 0);
    zulAssert(block < GetBlockCount());
    if (!m_pData || block < 0 || block >= GetBlockCount())
        return nullptr;
    return m_pData + ReadInt(4 + 4 * static_cast<u64>(block));
}

i32 zulArchive::GetBlockSize(i32 block) const
{
    if (!m_pData || block < 0 || block >= GetBlockCount())
        return 0;
    // For the last block the next entry is the end offset, so the same subtraction serves.
    return ReadInt(8 + 4 * static_cast<u64>(block)) - ReadInt(4 + 4 * static_cast<u64>(block));
}

bool zulArchive::WriteToFile(const char* name) const
{
    if (!m_pData)
        return false;
    const zulStr path = zul::BasePath(name);
    zulScopedFileHandle file(zulPlatform::cFile->OpenWrite(path.CStr(), false));
    if (!file)
        return false;
    return file->Write(m_pData, GetSize());
}

void zulArchive::Free()
{
    if (m_pData && m_bAllocated)
        std::free(m_pData);
    m_pData = nullptr;
    m_bAllocated = false;
    m_currentBlock = -1;
    m_capacity = 0;
}
