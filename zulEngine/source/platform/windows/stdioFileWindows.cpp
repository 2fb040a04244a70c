#include "zulEngine/source/platform/stdioFile.h"

#include <cerrno>
#include <cstdio>
#include <string>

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
        errno = EINVAL;
        return nullptr;
    }
    return file;
}
