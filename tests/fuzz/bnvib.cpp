// Controller vibration files (BNVIB) from the packages: the parser refuses a
// damaged file with its reason, and an accepted file's samples are exactly
// what it declares.
#include <cstdlib>

#include "tests/fuzz/support/fuzzTarget.h"
#include "zulEngine/source/tactile/generic/tactileBNVIBPlayer.h"

namespace
{
void Run(const u8* data, size_t size)
{
    zulTactileBNVIBData parsed;
    const char* reason = nullptr;
    if (parsed.Parse(data, size, &reason))
    {
        if (parsed.samples.Length() * 4 != parsed.dataSize)
            std::abort();
    }
    else if (!reason || !*reason)
        std::abort(); // a refusal always says why
}

void Put(std::string& s, u32 v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        s += char((v >> (8 * i)) & 0xFF);
}

std::string File(u32 header, u32 count)
{
    std::string s;
    Put(s, header, 4);
    Put(s, 3, 2);
    Put(s, 200, 2);
    if (header >= 12)
    {
        Put(s, 1, 4);
        Put(s, count, 4);
    }
    if (header == 16)
        Put(s, 7, 4);
    Put(s, count * 4, 4);
    for (u32 i = 0; i < count; ++i)
        Put(s, 0x66005500u | (i & 0xFF), 4);
    return s;
}

void Seeds(zulfuzz::Seeds& out)
{
    out.push_back(File(4, 20));
    out.push_back(File(12, 8));
    out.push_back(File(16, 4));
}
} // namespace

ZUL_FUZZ_TARGET(bnvib, Run, Seeds)
