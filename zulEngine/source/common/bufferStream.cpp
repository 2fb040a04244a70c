// The asserted offset texts compare an unsigned offset with 0 on purpose.
#pragma GCC diagnostic ignored "-Wtype-limits"
#include "zulEngine/source/common/bufferStream.h"

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/platformFile.h"

u8 zulBufferStreamDirect::ReadByte()
{
    zulAssert(m_dwReadOffset >= 0 && m_dwReadOffset < m_dwSize);
    // There is no byte to clamp to, so the read gives 0 and the offset stays put.
    if (!m_pBuffer || m_dwSize == 0)
        return 0;
    // After "Continue" the access stays inside the buffer.
    const u64 at = m_dwReadOffset < m_dwSize ? m_dwReadOffset : m_dwSize - 1;
    // Counts on from the real offset, not the clamped one: with size 4 and offset 6 the read
    // returns byte 3 and leaves offset 7.
    ++m_dwReadOffset;
    return m_pBuffer[at];
}

void zulBufferStreamDirect::WriteByte(u8 value)
{
    zulAssert(m_dwReadOffset >= 0 && m_dwReadOffset < m_dwSize);
    if (!m_pBuffer || m_dwSize == 0)
        return;
    const u64 at = m_dwReadOffset < m_dwSize ? m_dwReadOffset : m_dwSize - 1;
    m_pBuffer[at] = value;
    ++m_dwReadOffset;
}

bool zulBufferStreamDirect::WriteToFile(const char* path)
{
    zulScopedFileHandle file(zulPlatform::cFile->OpenWrite(path, false));
    if (!file)
        return false;
    zulAssert(m_dwSize != 0);
    zulAssert(m_pBuffer);
    // The open came first, so an empty stream still leaves an emptied file and counts as success.
    if (m_dwSize == 0)
        return true;
    if (!m_pBuffer)
        return false;
    // Write goes in chunks of at most ZUL_FILE_CHUNK bytes.
    return file->Write(m_pBuffer, m_dwSize);
}

bool zulBufferStreamFileRead::Open(const char* path)
{
    zulFileHandle* handle = zulPlatform::cFile->OpenRead(path, false);
    if (!handle)
        return false;
    // Replaces the previous file only after a successful open; a failed one leaves the old handle,
    // size and offset in place.
    m_pHandle = zulSharedPtr<zulFileHandle>(handle);
    const i64 length = handle->Length();
    // A negative length becomes 0, so IsEnd is true from the start; a bare cast would give a huge
    // size.
    m_dwSize = length > 0 ? static_cast<u64>(length) : 0;
    m_dwReadOffset = 0;
    return true;
}

u8 zulBufferStreamFileRead::ReadByte()
{
    zulAssert(m_dwReadOffset >= 0 && m_dwReadOffset < m_dwSize);
    zulAssert(m_pHandle.IsValid());
    u8 value = 0;
    // m_dwReadOffset alone decides the position, so SetReadOffset needs no file access.
    if (m_pHandle.IsValid() && m_pHandle->Seek(static_cast<i64>(m_dwReadOffset)))
        m_pHandle->Read(&value, 1);
    ++m_dwReadOffset;
    return value;
}

void zulBufferStreamFileRead::WriteByte(u8 value)
{
    zulAssert(0 && "zulBufferStreamFileRead does not support writing");
}

bool zulBufferStreamFileRead::ReadBlock(u8* buffer)
{
    zulAssert(m_dwReadOffset >= 0 && m_dwReadOffset < m_dwSize);
    zulAssert(m_pHandle.IsValid());
    bool ok = false;
    if (m_pHandle.IsValid() && m_pHandle->Seek(static_cast<i64>(m_dwReadOffset)))
        ok = m_pHandle->Read(buffer, ZUL_STREAM_BLOCK);
    // With size 5000 and offset 4096, 904 bytes remain and the offset becomes 8192; past the size,
    // IsEnd is true and CanRead is false.
    m_dwReadOffset += ZUL_STREAM_BLOCK;
    return ok;
}
