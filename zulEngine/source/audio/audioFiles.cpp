#include "zulEngine/source/audio/audioFiles.h"

#include "zulEngine/source/audio/audio.h"
#include "zulEngine/source/framework/cvar.h"
#include "zulEngine/source/framework/taggedMemory.h"
#include "zulEngine/source/framework/zpf.h"

u8* zulAudioFiles::ReadPackaged(const char* path, u64& size)
{
    size = 0;
    void* image = nullptr;
    const i64 read = zul::cPakFile->ReadFile(path, &image, zul::SoundMemoryTag());
    if (read <= 0 || !image)
    {
        if (image)
            ZUL_FREE(image);
        return nullptr;
    }
    size = u64(read);
    return static_cast<u8*>(image);
}

zulStr zulAudioFiles::DiskPath(const char* path)
{
    const char* base = zf_basepath.GetString();
    u64 baseLen = 0;
    while (base[baseLen])
        ++baseLen;
    while (baseLen > 0 && (base[baseLen - 1] == '/' || base[baseLen - 1] == '\\'))
        --baseLen;
    while (*path == '/' || *path == '\\')
        ++path;
    zulStr joined;
    joined.Assign(base, baseLen);
    zulStr out;
    if (baseLen == 0)
    {
        out = zulStr(path);
        return out;
    }
    out.Format("%s/%s", joined.CStr(), path);
    return out;
}
