/*
 * Serves the engine's file layer with POSIX calls: opening, querying, moving and replacing files,
 * and walking folders. Paths pass through ToNativePath before they reach the system. The open
 * methods turn a path into a descriptor and wrap it in a zulFileHandlePosix, which owns it from
 * then on and closes it in its destructor. New content can be written through OpenTemporaryPath
 * and then put over its target by ReplacePath. For folders, Locate checks and stores the path, and
 * Next opens the stream when the first entry is asked for.
 */
#include "zulEngine/source/platform/posix/posixFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/platform/platformBodies.h"

namespace
{
zulPlatformFilePosix s_file;
zulPlatformDirectoryFactory<zulPlatformDirectoryPosix> s_directoryFactory;
} // namespace

zulPlatformFile* zulPlatform::FileBody()
{
    return &s_file;
}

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
        // Written data is pushed to the disk before the descriptor goes, which can make destroying
        // a write handle slow; a read handle has nothing to flush.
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
    // The offset is added to the file size, so -10 on a 100-byte file lands at 90.
    return ::lseek(m_fd, static_cast<off_t>(offset), SEEK_END) >= 0;
}

// End of file is a success with a count of 0; only a real error returns false. A read cut off by a
// signal is retried, and a count below the size asked for is possible.
bool zulFileHandlePosix::ReadChunk(void* dest, u64 size, u64* count)
{
    ssize_t got;
    do
        got = ::read(m_fd, dest, size);
    while (got < 0 && errno == EINTR);
    *count = got > 0 ? static_cast<u64>(got) : 0;
    return got >= 0;
}

bool zulFileHandlePosix::WriteChunk(const void* src, u64 size, u64* count)
{
    ssize_t put;
    do
        put = ::write(m_fd, src, size);
    while (put < 0 && errno == EINTR);
    *count = put > 0 ? static_cast<u64>(put) : 0;
    return put >= 0;
}

bool zulPlatformFilePosix::QueryPath(const char* path, zulFileInfo& info)
{
    const std::string native = ToNativePath(path);
    struct stat st;
    // lstat looks at the name itself, so a link is noticed; the stat below then overwrites st with
    // the target's data. A link whose target is missing therefore fails the query.
    if (::lstat(native.c_str(), &st) != 0)
        return false;
    info.isLink = S_ISLNK(st.st_mode);
    if (info.isLink && ::stat(native.c_str(), &st) != 0)
        return false;
    info.isDirectory = S_ISDIR(st.st_mode);
    info.isRegular = S_ISREG(st.st_mode);
    info.size = static_cast<u64>(st.st_size);
    info.isReadOnly = (st.st_mode & S_IWUSR) == 0;
    return true;
}

bool zulPlatformFilePosix::DeletePath(const char* path)
{
    // unlink removes a link itself and leaves its target alone.
    return ::unlink(ToNativePath(path).c_str()) == 0;
}

bool zulPlatformFilePosix::SetReadOnlyPath(const char* path, bool readOnly)
{
    const std::string native = ToNativePath(path);
    struct stat st;
    if (::stat(native.c_str(), &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    // Read-only drops write permission for everyone, but clearing it restores only the owner's:
    // 0664 becomes 0444, then 0644.
    mode = readOnly ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return ::chmod(native.c_str(), mode) == 0;
}

int zulPlatformFilePosix::OpenRegularFile(const char* path, int access)
{
    // Opened without waiting, so that a FIFO does not block the open until
    // some writer comes; anything but a plain file (a FIFO, a device, a
    // folder) is then refused, and reads wait again as usual.
    const int fd = ::open(ToNativePath(path).c_str(), access | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode))
    {
        // The reason is saved before close, which could overwrite errno, because callers are
        // promised it.
        const int error = !known ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

int zulPlatformFilePosix::OpenTemporaryFile(const char* path, int access)
{
    // The name may hold anything a crash, the user or another program left:
    // a link is not followed (nothing is written through it), a FIFO or a
    // device is not waited on, and either is removed to make a plain file.
    const std::string native = ToNativePath(path);
    // O_TRUNC is left out on purpose: the file is emptied by ftruncate only once fstat has shown
    // it to be a plain file.
    const int flags = access | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // The first try accepts a plain file already there and reuses it. The second follows an
        // unlink, so O_EXCL insists on creating the name afresh; if something has taken it again,
        // the open fails with EEXIST.
        const int fd = ::open(native.c_str(), flags | (attempt ? O_EXCL : 0), 0666);
        if (fd >= 0)
        {
            struct stat st;
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            {
                const int status = ::fcntl(fd, F_GETFL);
                if (status >= 0 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0 && ::ftruncate(fd, 0) == 0)
                    return fd;
                const int error = errno;
                ::close(fd);
                errno = error;
                return -1;
            }
            ::close(fd);
        }
        // A link (ELOOP) or a FIFO or socket without a reader (ENXIO).
        else if (errno != ELOOP && errno != ENXIO)
            return -1;
        struct stat st;
        // Reached when the name holds something other than a plain file. Only the first attempt
        // may remove it, and a folder is never removed.
        if (attempt || ::lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode) ||
            ::unlink(native.c_str()) != 0)
        {
            errno = EEXIST;
            return -1;
        }
        if (zulPlatform::cApp)
            zulPlatform::cApp->Warning("%s was not a plain file: removed it to write a new one\n", path);
    }
    return -1;
}

zulFileHandle* zulPlatformFilePosix::OpenTemporaryPath(const char* path)
{
    const int fd = OpenTemporaryFile(path, O_WRONLY);
    return fd < 0 ? nullptr : new zulFileHandlePosix(fd, true);
}

zulFileHandle* zulPlatformFilePosix::OpenReadPath(const char* path, bool /*shareWrite*/)
{
    const int fd = OpenRegularFile(path, O_RDONLY);
    return fd < 0 ? nullptr : new zulFileHandlePosix(fd, false);
}

zulFileHandle* zulPlatformFilePosix::OpenWritePath(const char* path, bool append)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? 0 : O_TRUNC);
    const int fd = ::open(ToNativePath(path).c_str(), flags, 0666);
    return fd < 0 ? nullptr : new zulFileHandlePosix(fd, true);
}

bool zulPlatformFilePosix::CreateDirectoryPath(const char* path, bool* existed)
{
    // existed is written only when mkdir fails, and EEXIST means that anything has the name, not
    // necessarily a folder.
    if (::mkdir(ToNativePath(path).c_str(), 0777) == 0)
        return true;
    *existed = errno == EEXIST;
    return false;
}

// rmdir removes only an empty folder; a failure is not reported.
void zulPlatformFilePosix::RemoveDirectoryPath(const char* path)
{
    ::rmdir(ToNativePath(path).c_str());
}

bool zulPlatformFilePosix::MovePath(const char* destination, const char* source)
{
    const std::string dest = ToNativePath(destination);
    const std::string src = ToNativePath(source);
    // The kernel checks for the destination and renames in one step, so an existing file is not
    // overwritten even if it appears at the last moment.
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
    // errno here comes from whichever rename ran last, so a fallback rename that failed with EXDEV
    // also goes on to the copy.
    if (errno != EXDEV || !Exists(source) || Exists(destination))
        return false;
    // Across volumes a file is copied, then the source removed.
    if (!CopyFile(destination, source))
        return false;
    // If the source cannot be deleted the result is false although the destination is already
    // complete, so both files then exist.
    return Delete(source);
}

bool zulPlatformFilePosix::ReplacePath(const char* target, const char* finished)
{
    const std::string dest = ToNativePath(target);
    const std::string src = ToNativePath(finished);
    // Not waiting on a FIFO put in the finished file's place.
    const int fd = ::open(src.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // fsync works on the file, not on the descriptor that wrote it, so a read-only one is enough.
    // It must come before the rename: otherwise a power cut could leave the target's name on
    // unfinished data.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(src.c_str(), dest.c_str()) != 0)
        return false;
    // The rename itself lasts once the folder's entry is on the disk.
    const size_t slash = dest.rfind('/');
    // "save/a.dat" gives "save", "a.dat" gives "." and "/a.dat" gives "/".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : dest.substr(0, slash);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // By now the target has been replaced, so failing to open or sync the folder does not turn the
    // result into false.
    if (dirFd >= 0)
    {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

zulPlatformDirectoryPosix::~zulPlatformDirectoryPosix()
{
    EndSearch();
}

void zulPlatformDirectoryPosix::EndSearch()
{
    if (m_pDir)
        ::closedir(m_pDir);
    // Clearing the pointer makes a second call harmless and keeps the destructor from closing the
    // stream twice.
    m_pDir = nullptr;
}

// Returns 0 or an error number as its result, not through errno. Any failure of stat counts as
// ENOENT, and m_path changes only on success.
int zulPlatformDirectoryPosix::Locate(const char* path)
{
    const std::string native = zulPlatformFilePosix::ToNativePath(path);
    struct stat st;
    if (::stat(native.c_str(), &st) != 0)
        return ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    m_path = native;
    return 0;
}

zulPlatformDirEntry* zulPlatformDirectoryPosix::Next()
{
    errno = 0;
    // A negative position marks a finished or failed search; errno was just cleared, so asking
    // again gives null without an error.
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
    // readdir returns null both at the end and on an error, and sets errno only for the error, so
    // it must be zero beforehand.
    errno = 0;
    struct dirent* found = ::readdir(m_pDir);
    if (!found)
    {
        MarkEnd();
        return nullptr;
    }
    // The name lies in storage owned by the directory stream, which the next readdir or closedir
    // may invalidate.
    return TakeEntry(found->d_name, std::strlen(found->d_name));
}
