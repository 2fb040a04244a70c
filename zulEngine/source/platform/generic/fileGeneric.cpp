/*
 * Holds the rules common to all OS file bodies, which supply the chunk and path primitives called
 * here. Reads and writes share one loop, Transfer, that moves data in limited chunks. The path
 * calls turn away null and empty paths before a primitive sees them, and queries about a path rest
 * on QueryPath.
 */
#include "zulEngine/source/platform/generic/fileGeneric.h"

#include "zulEngine/source/common/zassert.h"

namespace
{
bool IsGiven(const char* path)
{
    return path && *path;
}
} // namespace

bool zulFileHandleGeneric::Read(void* buffer, u64 size, u64* countOut)
{
    return Transfer(static_cast<u8*>(buffer), size, countOut, false);
}

bool zulFileHandleGeneric::Write(const void* buffer, u64 size, u64* countOut)
{
    // Transfer only reads from the buffer when writing.
    return Transfer(const_cast<u8*>(static_cast<const u8*>(buffer)), size, countOut, true);
}

// A failed chunk returns false, with countOut holding what earlier chunks moved. A chunk that
// moves nothing ends the loop without an error: reading 100 bytes where 60 remain gives true and a
// count of 60, or false when no count was asked for.
bool zulFileHandleGeneric::Transfer(u8* data, u64 size, u64* countOut, bool writing)
{
    zulAssert(IsValid());
    if (countOut)
        *countOut = 0;
    u64 done = 0;
    while (done < size)
    {
        const u64 chunk = size - done < ZUL_FILE_CHUNK ? size - done : ZUL_FILE_CHUNK;
        u64 moved = 0;
        const bool ok =
            writing ? WriteChunk(data + done, chunk, &moved) : ReadChunk(data + done, chunk, &moved);
        if (!ok)
            return false;
        if (moved == 0)
            break;
        done += moved;
        if (countOut)
            *countOut = done;
    }
    // With a count the caller judges a short transfer itself.
    return countOut ? true : done == size;
}

bool zulPlatformFileGeneric::Exists(const char* path)
{
    zulFileInfo info;
    return IsGiven(path) && QueryPath(path, info) && !info.isDirectory;
}

u64 zulPlatformFileGeneric::GetFileSize(const char* path)
{
    return GetFileInfo(path).size;
}

bool zulPlatformFileGeneric::Delete(const char* path)
{
    return IsGiven(path) && DeletePath(path);
}

bool zulPlatformFileGeneric::IsReadOnly(const char* path)
{
    return GetFileInfo(path).isReadOnly;
}

bool zulPlatformFileGeneric::SetReadOnly(const char* path, bool readOnly)
{
    return IsGiven(path) && SetReadOnlyPath(path, readOnly);
}

zulFileInfo zulPlatformFileGeneric::GetFileInfo(const char* path)
{
    zulFileInfo info;
    // A failed query returns a fresh record, so nothing it may have filled in gets out.
    if (!IsGiven(path) || !QueryPath(path, info))
        return zulFileInfo();
    if (info.isDirectory)
        info.size = 0;
    return info;
}

zulFileHandle* zulPlatformFileGeneric::OpenRead(const char* path, bool shareWrite)
{
    return IsGiven(path) ? OpenReadPath(path, shareWrite) : nullptr;
}

zulFileHandle* zulPlatformFileGeneric::OpenWrite(const char* path, bool append)
{
    if (!IsGiven(path))
        return nullptr;
    zulFileHandle* handle = OpenWritePath(path, append);
    // An append handle must start at the end of the file; if it cannot be moved there, it is
    // deleted rather than returned at the wrong position.
    if (handle && append && !handle->SeekFromEnd(0))
    {
        delete handle;
        return nullptr;
    }
    return handle;
}

zulFileHandle* zulPlatformFileGeneric::OpenWriteTemporary(const char* path)
{
    return IsGiven(path) ? OpenTemporaryPath(path) : nullptr;
}

bool zulPlatformFileGeneric::DirectoryExists(const char* path)
{
    // A null or empty path counts as an existing folder, unlike in the other calls, which fail on
    // it.
    if (!IsGiven(path))
        return true;
    zulFileInfo info;
    return QueryPath(path, info) && info.isDirectory;
}

bool zulPlatformFileGeneric::CreateDirectory(const char* path)
{
    if (!IsGiven(path))
        return false;
    bool existed = false;
    if (CreateDirectoryPath(path, &existed))
        return true;
    // An existing folder counts as success, but a plain file that already has the name does not.
    return existed && DirectoryExists(path);
}

bool zulPlatformFileGeneric::RemoveDirectory(const char* path)
{
    if (!IsGiven(path))
        return false;
    // Success is judged by the outcome: the folder is gone.
    RemoveDirectoryPath(path);
    // A folder that was already missing therefore also gives true.
    return !DirectoryExists(path);
}

bool zulPlatformFileGeneric::Move(const char* destination, const char* source)
{
    return IsGiven(destination) && IsGiven(source) && MovePath(destination, source);
}

bool zulPlatformFileGeneric::Replace(const char* target, const char* finished)
{
    // Both paths are checked before the OS body is called, so an empty name cannot touch either
    // file.
    return IsGiven(target) && IsGiven(finished) && ReplacePath(target, finished);
}
