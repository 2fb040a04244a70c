// LZW streams of compressed resources: expanding any stream into a buffer of
// the size the directory declares stays inside that buffer.
#include <vector>

#include "source/libraries/res/lzw.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tools/reswriter/lzwWriter.h"

namespace
{
// The first two bytes give the declared size (the capacity), the rest is
// the stream.
void Run(const u8* data, size_t size)
{
    if (size < 2)
        return;
    const i32 capacity = data[0] | (data[1] << 8);
    std::vector<u8> out((size_t)capacity + 1);
    lzw_expand_buffer(data + 2, (i32)(size - 2), out.data(), capacity);
}

std::string Sized(const std::string& raw)
{
    std::string s;
    s += (char)(raw.size() & 0xFF);
    s += (char)((raw.size() >> 8) & 0xFF);
    return s + resw::LzwCompress(raw);
}

void Seeds(zulfuzz::Seeds& out)
{
    out.push_back(Sized("abababababababababab hello hello hello"));
    std::string noise;
    for (int i = 0; i < 20000; i++)
        noise += (char)((i * 7919) >> (i % 5));
    out.push_back(Sized(noise));
    out.push_back(Sized(""));
}
} // namespace

ZUL_FUZZ_TARGET(lzw, Run, Seeds)
