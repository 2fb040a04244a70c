#include "zulEngine/source/platform/stdioFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "zulEngine/source/platform/posix/posixFile.h"

namespace
{
// A stream over an open descriptor (closed again, keeping errno, when no
// stream can be made); no descriptor gives no stream.
FILE* StreamOf(int fd, const char* mode)
{
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, mode);
    if (!file)
    {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}
} // namespace

FILE* zulPlatform::OpenStdioFile(const char* utf8Path, const char* mode)
{
    if (!utf8Path || !mode)
        return nullptr;
    if (mode[0] != 'r')
        return std::fopen(utf8Path, mode);
    // A file read by a fixed name in the user's folder may be anything the
    // user put there: only a plain file is read.
    const int fd =
        zulPlatformFilePosix::OpenRegularFile(utf8Path, std::strchr(mode, '+') ? O_RDWR : O_RDONLY);
    return StreamOf(fd, mode);
}

FILE* zulPlatform::OpenStdioTemporary(const char* utf8Path, const char* mode)
{
    if (!utf8Path || !*utf8Path || !mode)
        return nullptr;
    const int fd =
        zulPlatformFilePosix::OpenTemporaryFile(utf8Path, std::strchr(mode, '+') ? O_RDWR : O_WRONLY);
    return StreamOf(fd, mode);
}
