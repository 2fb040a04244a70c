// Byte streams: a cursor over bytes. zulBufferStreamDirect walks a memory
// buffer its owner supplies (it never owns or grows it); zulBufferStreamFileRead
// walks an open file without loading it. Multi-byte values are read and
// written by the callers one byte at a time, lowest byte first.
//
// Usage:
//   zulBufferStreamDirect s(buffer, sizeof(buffer));
//   while (!s.IsEnd()) sum += s.ReadByte();
#pragma once
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/ztypes.h"

class zulFileHandle;

class zulBufferStream
{
public:
    virtual ~zulBufferStream() {}
    virtual u8 ReadByte() = 0;
    virtual void WriteByte(u8 value) = 0;
    virtual u64 GetReadOffset() const { return m_dwReadOffset; }
    virtual u64 GetSize() const { return m_dwSize; }
    // Unchecked: reads and writes check the offset.
    virtual void SetReadOffset(u64 offset) { m_dwReadOffset = offset; }
    virtual u8* GetBuffer() { return nullptr; }
    virtual u8* GetCurrentPointer() { return nullptr; }
    virtual bool WriteToFile(const char* path) { return false; }
    virtual bool IsEnd() const { return m_dwReadOffset >= m_dwSize; }
    virtual bool CanRead(u64 count) const
    {
        return m_dwReadOffset <= m_dwSize && m_dwSize - m_dwReadOffset >= count;
    }

protected:
    u64 m_dwReadOffset = 0;
    u64 m_dwSize = 0;
};

class zulBufferStreamDirect : public zulBufferStream
{
public:
    zulBufferStreamDirect() = default;
    zulBufferStreamDirect(u8* buffer, u64 size) { Set(buffer, size); }
    // Points the stream at the caller's memory, offset 0.
    void Set(u8* buffer, u64 size)
    {
        m_pBuffer = buffer;
        m_dwSize = size;
        m_dwReadOffset = 0;
    }

    u8 ReadByte() override;
    void WriteByte(u8 value) override;
    u8* GetBuffer() override { return m_pBuffer; }
    u8* GetCurrentPointer() override { return m_pBuffer ? m_pBuffer + m_dwReadOffset : nullptr; }
    // The m_dwSize bytes to the path as given (truncating); false when the
    // file cannot be opened or a write fails.
    bool WriteToFile(const char* path) override;

private:
    u8* m_pBuffer = nullptr;
};

class zulBufferStreamFileRead : public zulBufferStream
{
public:
    // True when the file opened; the size becomes the file's length.
    bool Open(const char* path);
    // Seeks and reads one byte per call; 0 when the read fails.
    u8 ReadByte() override;
    // Not supported: asserts.
    void WriteByte(u8 value) override;
    // Up to ZUL_STREAM_BLOCK bytes at the offset into buffer; the offset always
    // advances by ZUL_STREAM_BLOCK. True when the whole block arrived.
    bool ReadBlock(u8* buffer);

    static constexpr u64 ZUL_STREAM_BLOCK = 4096;

private:
    zulSharedPtr<zulFileHandle> m_pHandle;
};
