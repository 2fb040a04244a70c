// Property files of the game data: "objprop" (every object class's
// properties), "textprop" (texture properties) and the shade tables. A file
// of the wrong version or too short is the fatal error naming it; nothing
// past the buffer is read.
#include <vector>

#include "source/tarvo/objects/objPropsFile.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tools/propwriter/propWriter.h"

namespace
{
// The first byte picks the reader (0 objprop, 1 textprop, 2 shade table),
// the rest is the file.
void Run(const u8* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return;
    zulfuzz::ScopedQuietApp quiet;
    std::vector<u8> file(data + 1, data + size); // exactly the file, for the sanitizer
    const i32 n = (i32)file.size();
    try
    {
        switch (data[0] % 3)
        {
            case 0:
                parse_object_properties(file.data(), n);
                break;
            case 1:
            {
                static TextureProps table[NUM_TEXTURE_PROPS];
                parse_texture_properties(table, file.data(), n);
                break;
            }
            default:
            {
                static u8 table[SHADE_TABLE_SIZE];
                parse_shade_table(table, file.data(), n);
                break;
            }
        }
    }
    catch (const zultest::FatalError&)
    {
        // The reader's answer to a file it cannot use.
    }
}

std::string With(int kind, const std::vector<u8>& file)
{
    return std::string(1, char(kind)) + std::string(file.begin(), file.end());
}

void Seeds(zulfuzz::Seeds& out)
{
    static ObjPropSet set = {};
    set.common[5].hit_points = 40;
    out.push_back(With(0, write_objprop(set)));
    static TextureProps entries[NUM_TEXTURE_PROPS] = {};
    entries[3].w2 = 10;
    out.push_back(With(1, write_textprop(entries)));
    u8 palette[768];
    for (int i = 0; i < 768; ++i)
        palette[i] = u8(i * 7);
    out.push_back(With(2, make_shade_table(palette, false)));
    out.push_back(With(2, make_shade_table(palette, true)));
}
} // namespace

ZUL_FUZZ_TARGET(props, Run, Seeds)
