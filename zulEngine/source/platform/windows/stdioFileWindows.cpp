#include "zulEngine/source/platform/stdioFile.h"

#include "zulEngine/source/common/unzip.h"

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

// Packages open through the same call as every other file.
[[maybe_unused]] static const bool s_unzipOpener = (Unzip_SetFileOpener(&zulPlatform::OpenStdioFile), true);
