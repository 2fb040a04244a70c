// Text encodings of classic data and of player-typed names: code page 437 to
// UTF-8 and back, and the bounded UTF-8 readers of the fonts, for any bytes
// and any destination size.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "source/host/vdText.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/res/res.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "zulEngine/source/common/zstring.h"

namespace
{
// The first byte is the destination size, the rest the text.
void Run(const u8* data, size_t size)
{
    if (size < 1)
        return;
    const i32 destSize = data[0];
    std::string text = zulfuzz::Bytes(data + 1, size - 1);
    std::vector<char> dest((size_t)destSize + 1, 'Z');
    vd_cp_to_utf8(dest.data(), text.c_str(), destSize);
    if (destSize > 0 && std::memchr(dest.data(), 0, (size_t)destSize) == nullptr)
        std::abort(); // always terminated
    vd_utf8_to_cp(dest.data(), text.c_str(), destSize);
    if (destSize > 0 && dest[(size_t)destSize - 1] != 0 &&
        std::memchr(dest.data(), 0, (size_t)destSize) == nullptr)
        std::abort();
    vd_utf8_to_cp_str(zulStr(text.c_str()));

    for (const char* p = text.c_str(); vd_utf8_get(&p);)
    {
    }
    for (const char* p = text.c_str(); *p && gfx_utf8_get(&p);)
    {
    }
    std::vector<char> buffer((size_t)destSize + 1, 0);
    i32 position = 0;
    for (const char* p = text.c_str(); u32 c = vd_utf8_get(&p);)
        if (!vd_utf8_put(buffer.data(), &position, c, destSize))
            break;
    if (destSize > 0)
    {
        buffer.assign((size_t)destSize + 1, 0);
        vd_strlcat(buffer.data(), text.c_str(), destSize);
        for (const char* p = text.c_str(); u32 c = vd_utf8_get(&p);)
            vd_utf8_append(buffer.data(), c, destSize);
    }
    std::vector<u8> utf8((size_t)destSize * 4 + 4);
    res_cp437_to_utf8(utf8.data(), reinterpret_cast<const u8*>(text.data()),
                      std::min<i32>((i32)text.size(), destSize), (i32)utf8.size());
}

void Seeds(zulfuzz::Seeds& out)
{
    out.push_back(std::string(1, '\x20') + "Kestrel \x81\x9B\xE1 \x7F");
    out.push_back(std::string(1, '\x08') + "K\xC3\xA9strel \xE2\x82\xAC \xF0\x9F\x98\x80 \xC3");
    out.push_back(std::string(1, '\xFF') + "\xED\xA0\x80 \xF4\x90\x80\x80 \xC0\xAF plain");
}
} // namespace

ZUL_FUZZ_TARGET(text, Run, Seeds)
