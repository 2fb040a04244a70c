/*
 * Builds backslashed paths under zf_basepath and writes whole texts there, in pieces of at most 1
 * MiB.
 */
#include "zulEngine/source/core/basePath.h"

#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/platformFile.h"

namespace zul
{
zulStr BasePath(const char* name)
{
    zulStr path;
    path.Format("%s/%s", zf_basepath.GetString(), name ? name : "");
    for (u64 i = 0; i < path.Length(); ++i)
    {
        if (path[i] == '/')
            path[i] = '\\';
    }
    return path;
}

void WriteToBasePath(const zulStr& text, const char* name)
{
    if (text.Length() == 0)
        return;
    const zulStr path = BasePath(name);
    zulFileHandle* file = zulPlatform::cFile->OpenWrite(path.CStr(), false);
    if (!file)
    {
        zulPlatform::cApp->Printf("zulStr::WriteToFile: Unable to open %s for writing\n", path.CStr());
        return;
    }
    const char* bytes = text.CStr();
    const u64 length = text.Length();
    u64 done = 0;
    while (done < length)
    {
        const u64 left = length - done;
        // With complete writes, 2500000 bytes go out as 1048576, 1048576 and 402848; after a short
        // write the loop resumes at the byte reached.
        const u64 chunk = left < 1048576 ? left : 1048576;
        u64 written = 0;
        // A write that succeeds with zero bytes must stop the loop too, or it would never end.
        if (!file->Write(bytes + done, chunk, &written) || written == 0)
            break;
        done += written;
    }
    delete file;
}
} // namespace zul
