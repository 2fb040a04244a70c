#include "zulEngine/source/platform/stdioFile.h"


FILE* zulPlatform::OpenStdioFile(const char* utf8Path, const char* mode)
{
    if (!utf8Path || !mode)
        return nullptr;
    return std::fopen(utf8Path, mode);
}

