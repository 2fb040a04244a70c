// Block archives (state records, shader caches on disk) wrapped from outside
// bytes: Wrap refuses a table that does not fit, and every block of an
// accepted archive lies inside the bytes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/fuzz/support/fuzzTarget.h"
#include "zulEngine/source/core/archive.h"

namespace
{
void Run(const u8* data, size_t size)
{
    // A private copy, aligned as a loaded file would be.
    std::vector<u64> copy(size / 8 + 1);
    std::memcpy(copy.data(), data, size);
    const u8* base = reinterpret_cast<const u8*>(copy.data());
    zulArchive archive(ZUL_ARCHIVE_EMPTY);
    if (!archive.Wrap(base, size))
        return;
    const i32 count = archive.GetBlockCount();
    u64 sum = 0;
    for (i32 i = 0; i < count; ++i)
    {
        const u8* block = archive.GetBlock(i);
        const i32 length = archive.GetBlockSize(i);
        if (!block || length < 0 || block < base || block + length > base + size)
            std::abort();
        for (i32 k = 0; k < length; ++k)
            sum += block[k];
    }
    (void)sum;
}

void Seeds(zulfuzz::Seeds& out)
{
    zulArchive a;
    a.AddBlock("first block", 11);
    const u32 value = 0x12345678;
    a.AddBlock(&value, 4);
    a.AddBlock("", 0);
    out.push_back(std::string(reinterpret_cast<const char*>(a.GetData()), a.GetSize()));
    zulArchive empty;
    out.push_back(std::string(reinterpret_cast<const char*>(empty.GetData()), empty.GetSize()));
}
} // namespace

ZUL_FUZZ_TARGET(archive, Run, Seeds)
