// zulHash::ToHexString: the digest as text in tagged memory.
#include <cstring>

#include "zulEngine/source/common/hash.h"
#include "zulEngine/source/core/taggedMemory.h"

// The text comes from ZUL_MALLOC and belongs to the caller.
char* zulHash::ToHexString() const
{
    static const char digits[] = "0123456789abcdef";
    const u32 count = DigestSize();
    // Eight hex digits per digest word and the terminator: 5 words take 41 bytes.
    const size_t size = count * 8 + 1;
    char* text = static_cast<char*>(ZUL_MALLOC(size, zulTag_Static));
    memset(text, 0, size);
    // The highest four bits come first, so 0x1234abcd reads "1234abcd".
    for (u32 i = 0; i < count; ++i)
        for (int d = 0; d < 8; ++d)
            text[i * 8 + d] = digits[(words[i] >> (28 - 4 * d)) & 0xf];
    return text;
}
