// The package side of the file layer: whole files out of the mounted
// packages, in blocks of the "static" memory tag.
#include "source/host/vdFile.h"

#if __has_include("zulEngine/source/core/zpf.h") &&                                                     \
                  __has_include("zulEngine/source/core/taggedMemory.h")
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"

bool vd_pak_read(const char* name, u8** data, i64* size)
{
    if (!zul::cPakFile)
        return false;
    void* block = nullptr;
    i64 n = zul::cPakFile->ReadFile(name, &block, zulTag_Static);
    if (n < 0 || !block)
        return false;
    *data = (u8*)block;
    *size = n;
    return true;
}

void vd_pak_release(u8* data)
{
    if (data)
        zulTaggedMemory::Free(data, __FILE__, __LINE__);
}

bool vd_pak_exists(const char* name)
{
    return zul::cPakFile && zul::cPakFile->FileExists(name);
}

#else
// No package file system in this build: nothing is found in packages.
bool vd_pak_read(const char*, u8**, i64*)
{
    return false;
}

void vd_pak_release(u8*) {}

bool vd_pak_exists(const char*)
{
    return false;
}
#endif
