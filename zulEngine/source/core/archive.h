// zulArchive: a list of variable-size blocks packed into one growable buffer
// with an offset table; the buffer is also the file format. All integers are
// 32-bit signed little-endian:
//   n, offset[0..n-1], end offset, zero padding to a multiple of 8,
//   then the blocks, each at a multiple of 8 and padded with zeros to the next.
// The engine's state records nest archives; the shader caches are archives
// on disk. Data loaded from elsewhere is wrapped (not owned) with Wrap, which
// refuses a buffer whose table does not fit it.
//
// Usage:
//   zulArchive a;  a.AddBlock(&value, 4);  a.WriteToFile("state.bin");
//   zulArchive r(ZUL_ARCHIVE_EMPTY);
//   if (r.Wrap(bytes, size)) { const u8* p = r.GetBlock(0); ... }
#pragma once
#include "zulEngine/source/common/ztypes.h"

enum zulArchiveEmptyTag
{
    ZUL_ARCHIVE_EMPTY
};

class zulArchive
{
public:
    // An owned archive of no blocks (the 8 bytes 0, 8).
    zulArchive();
    // No buffer at all: the form that wraps data loaded elsewhere.
    explicit zulArchive(zulArchiveEmptyTag);
    ~zulArchive();
    zulArchive(const zulArchive&) = delete;
    zulArchive& operator=(const zulArchive&) = delete;

    // Wraps bytes owned by someone else, read only. The count, every offset
    // and the end offset are checked against size first; false (and nothing
    // wrapped) for a buffer that is not a well-formed archive.
    bool Wrap(const void* data, u64 size);

    // Appends a block; its index, or -1 when the buffer could not grow.
    i32 AddBlock(const void* data, i32 size);
    // Makes the block current; null for an index out of range.
    const u8* GetBlock(i32 block);
    // The block after the current one.
    const u8* GetNextBlock() { return GetBlock(m_currentBlock + 1); }
    // Stored size of a block, padding included; 0 out of range.
    i32 GetBlockSize(i32 block) const;
    i32 GetBlockCount() const;
    i32 GetCurrentBlock() const { return m_currentBlock; }
    // Used bytes (the end offset).
    u64 GetSize() const;
    const u8* GetData() const { return m_pData; }

    // The used bytes to zul::BasePath(name), truncating.
    bool WriteToFile(const char* name) const;
    void Free();

private:
    i32 ReadInt(u64 at) const;
    void WriteInt(u64 at, i32 value);

    u8* m_pData = nullptr;
    bool m_bAllocated = false;
    i32 m_currentBlock = -1;
    int m_growthFactor = 2;
    i64 m_capacity = 0;
};
