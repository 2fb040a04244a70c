#include "zulEngine/source/platform/stdioFile.h"


#include <cstdio>
#include <string>

#include "zulEngine/source/platform/windows/platformFileWindows.h"

FILE* zulPlatform::OpenStdioFile(const char* utf8Path, const char* mode)
{
    if (!utf8Path || !mode)
        return nullptr;
    const std::wstring path = zulPlatformFileWindows::ToWidePath(utf8Path);
    const std::wstring wideMode = zulPlatformFileWindows::ToWide(mode);
    if (path.empty())
        return nullptr;
    return _wfopen(path.c_str(), wideMode.c_str());
}

