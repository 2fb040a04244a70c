#include "zulEngine/source/platform/stdioFile.h"

#include "zulEngine/source/common/unzip.h"

FILE* zulPlatform::OpenStdioFile(const char* utf8Path, const char* mode)
{
    if (!utf8Path || !mode)
        return nullptr;
    return std::fopen(utf8Path, mode);
}

// Packages open through the same call as every other file.
[[maybe_unused]] static const bool s_unzipOpener = (Unzip_SetFileOpener(&zulPlatform::OpenStdioFile), true);
