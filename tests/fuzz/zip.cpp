// Zip packages through the package file system, with the archive read from
// the file (sys_zpfram 0) and from a copy in memory (sys_zpfram 1): mounting,
// listing and reading every entry of a damaged package must refuse it or its
// entries, never crash.
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"

namespace
{
void Run(const u8* data, size_t size)
{
    const zultest::TempDir& dir = zulfuzz::Scratch();
    dir.Write("fuzz.zpf", zulfuzz::Bytes(data, size));
    zulfuzz::ScopedQuietApp quiet;
    quiet.app.SetCommandLine({"zulfuzz", "-basepath", dir.Path()});
    for (const char* ram : {"0", "1"})
    {
        Cvar_Set("sys_zpfram", ram);
        zulPakFileLocal fs;
        fs.Init();
        if (fs.LoadZipFile("fuzz.zpf", ZPF_KIND_ADDON, true))
        {
            zulStrArray list;
            fs.GetMatchingFiles(list, "", false);
            for (const zulStr& name : list)
            {
                void* bytes = nullptr;
                if (fs.ReadFile(name.CStr(), &bytes, zulTag_Static) >= 0)
                    ZUL_FREE(bytes);
            }
            fs.GetArchiveHash();
        }
        fs.Shutdown();
    }
    Cvar_Set("sys_zpfram", "0");
}

void Seeds(zulfuzz::Seeds& out)
{
    zpfpack::ZipWriter a;
    a.Add("scripts/main.txt", "void main() { Sys.Print(\"hello\"); }\n");
    a.Add("data/raw.bin", std::string("\0\1\2\3stored", 10), zpfpack::kStored);
    a.AddFolder("empty/");
    a.Add("data/big.txt", std::string(3000, 'x'), zpfpack::kDeflated);
    out.push_back(a.Finish());
    zpfpack::ZipWriter b;
    b.SetStub("MZ stub bytes in front");
    b.SetComment("a comment");
    b.Add("Only/One.TXT", "one");
    out.push_back(b.Finish());
    out.push_back(zpfpack::ZipWriter().Finish());
}
} // namespace

ZUL_FUZZ_TARGET(zip, Run, Seeds)
