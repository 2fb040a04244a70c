/*
 * Tracks a folder walk by the number of entries taken, with -1 for a finished walk, and seeks by
 * replaying the walk from its start. The public calls clear errno first, so a non-zero value
 * afterwards belongs to that call.
 */
#include "zulEngine/source/platform/generic/directoryGeneric.h"

#include <cerrno>
#include <cstring>

bool zulPlatformDirectoryGeneric::Open(const char* path)
{
    errno = 0;
    if (!path)
    {
        errno = EFAULT;
        return false;
    }
    const int error = *path ? Locate(path) : ENOTDIR;
    if (error != 0)
    {
        errno = error;
        return false;
    }
    Restart();
    return true;
}

void zulPlatformDirectoryGeneric::Close()
{
    errno = 0;
    // The object must come from new and must not be used after this.
    delete this;
}

void zulPlatformDirectoryGeneric::Rewind()
{
    errno = 0;
    EndSearch();
    m_position = 0;
}

i64 zulPlatformDirectoryGeneric::Tell()
{
    errno = 0;
    return m_position;
}

void zulPlatformDirectoryGeneric::Seek(i64 position)
{
    errno = 0;
    if (position < -1)
    {
        errno = EINVAL;
        return;
    }
    if (position == -1)
    {
        MarkEnd();
        return;
    }
    Rewind();
    // Ends because TakeEntry raises m_position for each name, or earlier when the entries run out.
    while (m_position < position && Next())
    {
    }
}

void zulPlatformDirectoryGeneric::Restart()
{
    EndSearch();
    m_position = 0;
    m_entry.m_name[0] = 0;
}

void zulPlatformDirectoryGeneric::MarkEnd()
{
    EndSearch();
    m_position = -1;
}

zulPlatformDirEntry* zulPlatformDirectoryGeneric::TakeEntry(const char* name, size_t length)
{
    ++m_position;
    if (length >= sizeof(m_entry.m_name))
    {
        length = sizeof(m_entry.m_name) - 1;
        // While the first byte cut off is a continuation byte (binary 10xxxxxx), the cut moves
        // back to a character's start.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(m_entry.m_name, name, length);
    m_entry.m_name[length] = 0;
    return &m_entry;
}
