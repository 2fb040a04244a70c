// The automap notes of a level archive: code-page strings and the count of
// bytes they use, as a save stores them. Whatever the count and the bytes,
// the notes come back as terminated UTF-8 strings within their buffer.
#include <cstring>
#include <string>

#include "source/tarvo/gamesys/levelArchive.h"
#include "tests/fuzz/support/fuzzTarget.h"

namespace
{
// The input: the four count bytes, then the text (cut or padded to 2048).
void Run(const u8* data, size_t size)
{
    u8 used[4] = {};
    std::memcpy(used, data, size < 4 ? size : 4);
    std::string text(AMAP_STRING_SIZE, '\0');
    if (size > 4)
        std::memcpy(&text[0], data + 4, size - 4 < text.size() ? size - 4 : text.size());
    read_level_strings(4102, (const u8*)text.data(), (i32)text.size(), used, 4);
    if (level_notes_used < 0 || level_notes_used > AMAP_STRING_SIZE || level_notes[AMAP_STRING_SIZE - 1] != 0)
        __builtin_trap();
}

void Seeds(zulfuzz::Seeds& out)
{
    const char kNotes[] = "reactor \x82tage\0door code 451";
    const std::string notes(kNotes, sizeof kNotes);
    const u32 count = (u32)notes.size();
    std::string seed(4, '\0');
    for (int k = 0; k < 4; k++)
        seed[k] = (char)(count >> (8 * k));
    out.push_back(seed + notes);
    out.push_back(std::string("\xFF\xFF\xFF\xFF", 4) + std::string(2048, '\xC9'));
}
} // namespace

ZUL_FUZZ_TARGET(levelnotes, Run, Seeds)
