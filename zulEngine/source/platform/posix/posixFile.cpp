#include "zulEngine/source/platform/posix/posixFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zulEngine/source/common/zassert.h"

namespace
{
zulPlatformFilePosix s_file;
zulPlatformDirectoryFactory<zulPlatformDirectoryPosix> s_directoryFactory;

bool StatPath(const char* path, struct stat& st)
{
    if (!path || !*path)
        return false;
    return ::stat(zulPlatformFilePosix::ToNativePath(path).c_str(), &st) == 0;
}
} // namespace

zulPlatformFile* zulPlatform::cFile = &s_file;

std::string zulPlatformFilePosix::ToNativePath(const char* path)
{
    std::string native = path ? path : "";
    for (char& c : native)
    {
        if (c == '\\')
            c = '/';
    }
    return native;
}

zulFileHandlePosix::~zulFileHandlePosix()
{
    if (m_fd >= 0)
    {
        if (m_bWritable)
            ::fsync(m_fd);
        ::close(m_fd);
    }
    m_fd = -1;
}

i64 zulFileHandlePosix::Tell()
{
    zulAssert(IsValid());
    const off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    return pos < 0 ? -1 : static_cast<i64>(pos);
}

bool zulFileHandlePosix::Seek(i64 position)
{
    zulAssert(IsValid());
    return ::lseek(m_fd, static_cast<off_t>(position), SEEK_SET) >= 0;
}

bool zulFileHandlePosix::SeekFromEnd(i64 offset)
{
    zulAssert(IsValid());
    return ::lseek(m_fd, static_cast<off_t>(offset), SEEK_END) >= 0;
}

bool zulFileHandlePosix::Read(void* buffer, u64 size, u64* countOut)
{
    zulAssert(IsValid());
    if (countOut)
        *countOut = 0;
    u8* dest = static_cast<u8*>(buffer);
    u64 done = 0;
    while (done < size)
    {
        const u64 chunk = size - done < ZUL_FILE_CHUNK ? size - done : ZUL_FILE_CHUNK;
        const ssize_t got = ::read(m_fd, dest + done, chunk);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        done += static_cast<u64>(got);
        if (countOut)
            *countOut = done;
    }
    return countOut ? true : done == size;
}

bool zulFileHandlePosix::Write(const void* buffer, u64 size, u64* countOut)
{
    zulAssert(IsValid());
    if (countOut)
        *countOut = 0;
    const u8* src = static_cast<const u8*>(buffer);
    u64 done = 0;
    while (done < size)
    {
        const u64 chunk = size - done < ZUL_FILE_CHUNK ? size - done : ZUL_FILE_CHUNK;
        const ssize_t put = ::write(m_fd, src + done, chunk);
        if (put < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (put == 0)
            break;
        done += static_cast<u64>(put);
        if (countOut)
            *countOut = done;
    }
    return countOut ? true : done == size;
}

bool zulPlatformFilePosix::Exists(const char* path)
{
    struct stat st;
    return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

u64 zulPlatformFilePosix::GetFileSize(const char* path)
{
    struct stat st;
    if (!StatPath(path, st) || S_ISDIR(st.st_mode))
        return 0;
    return static_cast<u64>(st.st_size);
}

bool zulPlatformFilePosix::Delete(const char* path)
{
    if (!path || !*path)
        return false;
    return ::unlink(ToNativePath(path).c_str()) == 0;
}

bool zulPlatformFilePosix::IsReadOnly(const char* path)
{
    struct stat st;
    return StatPath(path, st) && (st.st_mode & S_IWUSR) == 0;
}

bool zulPlatformFilePosix::SetReadOnly(const char* path, bool readOnly)
{
    struct stat st;
    if (!StatPath(path, st))
        return false;
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return ::chmod(ToNativePath(path).c_str(), mode) == 0;
}

zulFileInfo zulPlatformFilePosix::GetFileInfo(const char* path)
{
    zulFileInfo info;
    struct stat st;
    if (!StatPath(path, st))
        return info;
    info.isDirectory = S_ISDIR(st.st_mode);
    info.size = info.isDirectory ? 0 : static_cast<u64>(st.st_size);
    info.isReadOnly = (st.st_mode & S_IWUSR) == 0;
    return info;
}

zulFileHandle* zulPlatformFilePosix::OpenRead(const char* path, bool shareWrite)
{
    if (!path || !*path)
        return nullptr;
    const int fd = ::open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    // A folder opens on POSIX but is not a file to read.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
    {
        ::close(fd);
        return nullptr;
    }
    return new zulFileHandlePosix(fd, false);
}

zulFileHandle* zulPlatformFilePosix::OpenWrite(const char* path, bool append)
{
    if (!path || !*path)
        return nullptr;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? 0 : O_TRUNC);
    const int fd = ::open(ToNativePath(path).c_str(), flags, 0666);
    if (fd < 0)
        return nullptr;
    if (append && ::lseek(fd, 0, SEEK_END) < 0)
    {
        ::close(fd);
        return nullptr;
    }
    return new zulFileHandlePosix(fd, true);
}

bool zulPlatformFilePosix::DirectoryExists(const char* path)
{
    if (!path || !*path)
        return true;
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool zulPlatformFilePosix::CreateDirectory(const char* path)
{
    if (!path || !*path)
        return false;
    if (::mkdir(ToNativePath(path).c_str(), 0777) == 0)
        return true;
    return errno == EEXIST && DirectoryExists(path);
}

bool zulPlatformFilePosix::RemoveDirectory(const char* path)
{
    if (!path || !*path)
        return false;
    ::rmdir(ToNativePath(path).c_str());
    struct stat st;
    return !(StatPath(path, st) && S_ISDIR(st.st_mode));
}

bool zulPlatformFilePosix::Move(const char* destination, const char* source)
{
    if (!destination || !*destination || !source || !*source)
        return false;
    const std::string dest = ToNativePath(destination);
    const std::string src = ToNativePath(source);
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS)
    {
        // File systems without the no-replace flag: check, then rename.
        struct stat st;
        if (::lstat(dest.c_str(), &st) == 0)
            return false;
        if (::rename(src.c_str(), dest.c_str()) == 0)
            return true;
    }
    if (errno != EXDEV || !Exists(source) || Exists(destination))
        return false;
    // Across volumes a file is copied, then the source removed.
    if (!CopyFile(destination, source))
        return false;
    return Delete(source);
}

zulPlatformDirectoryPosix::~zulPlatformDirectoryPosix()
{
    EndSearch();
}

void zulPlatformDirectoryPosix::EndSearch()
{
    if (m_pDir)
        ::closedir(m_pDir);
    m_pDir = nullptr;
}

bool zulPlatformDirectoryPosix::Open(const char* path)
{
    errno = 0;
    if (!path)
    {
        errno = EFAULT;
        return false;
    }
    if (!*path)
    {
        errno = ENOTDIR;
        return false;
    }
    const std::string native = zulPlatformFilePosix::ToNativePath(path);
    struct stat st;
    if (::stat(native.c_str(), &st) != 0)
    {
        errno = ENOENT;
        return false;
    }
    if (!S_ISDIR(st.st_mode))
    {
        errno = ENOTDIR;
        return false;
    }
    m_path = native;
    Restart();
    return true;
}

zulPlatformDirEntry* zulPlatformDirectoryPosix::Next()
{
    errno = 0;
    if (m_position < 0)
        return nullptr;
    if (m_position == 0 && !m_pDir)
    {
        m_pDir = ::opendir(m_path.c_str());
        if (!m_pDir)
        {
            m_position = -1;
            return nullptr;
        }
    }
    errno = 0;
    struct dirent* found = ::readdir(m_pDir);
    if (!found)
    {
        MarkEnd();
        return nullptr;
    }
    return TakeEntry(found->d_name, std::strlen(found->d_name));
}
