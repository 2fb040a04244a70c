/*
 * Opens C streams from UTF-8 paths. One function opens a path directly and, when reading, accepts
 * only disk files; the other turns a handle from OpenTemporaryHandle into a descriptor and then a
 * stream, with ownership moving on at each step.
 */
#include "zulEngine/source/platform/stdioFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <io.h>

#include "zulEngine/source/platform/windows/platformFileWindows.h"
#include "zulEngine/source/platform/windows/winHeaders.h"

FILE* zulPlatform::OpenStdioFile(const char* utf8Path, const char* mode)
{
    if (!utf8Path || !mode)
        return nullptr;
    const std::wstring path = zulPlatformFileWindows::ToWidePath(utf8Path);
    const std::wstring wideMode = zulPlatformFileWindows::ToWide(mode);
    if (path.empty())
        return nullptr;
    FILE* file = _wfopen(path.c_str(), wideMode.c_str());
    // A file read by a fixed name may be anything the user put there: only
    // a file on a disk is read, never a pipe or a device.
    if (file && mode[0] == 'r' && GetFileType((HANDLE)_get_osfhandle(_fileno(file))) != FILE_TYPE_DISK)
    {
        std::fclose(file);
        // Set after fclose, which may itself change errno.
        errno = EINVAL;
        return nullptr;
    }
    return file;
}

FILE* zulPlatform::OpenStdioTemporary(const char* utf8Path, const char* mode)
{
    if (!utf8Path || !*utf8Path || !mode)
        return nullptr;
    // A '+' in the mode means the stream also reads, so the handle must allow it.
    HANDLE h =
        (HANDLE)zulPlatformFileWindows::OpenTemporaryHandle(utf8Path, std::strchr(mode, '+') != nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        errno = EACCES;
        return nullptr;
    }
    // On success the descriptor owns the handle, so a later failure calls only _close; before
    // that, CloseHandle is needed.
    const int fd = _open_osfhandle((intptr_t)h, std::strchr(mode, 'b') ? 0 : _O_TEXT);
    if (fd < 0)
    {
        CloseHandle(h);
        return nullptr;
    }
    FILE* file = _fdopen(fd, mode);
    if (!file)
        _close(fd);
    return file;
}
