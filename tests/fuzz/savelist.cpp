// The menu's list of saved games: each "savgamNN.dat" in the save folder is
// opened as a resource file and named from its version marker and comment
// (code page text, or UTF-8 after a byte-order mark). The input is slot 0's
// file. A name always ends inside its field as valid text; every file is
// closed again.
#include <cstdlib>
#include <cstring>
#include <string>

#include "source/enhanced/menu/menuPages.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tests/fuzz/support/resFuzz.h"
#include "tools/reswriter/resWriter.h"

namespace
{
void Run(const u8* data, size_t size)
{
    zulfuzz::ScopedQuietApp quiet;
    zulfuzz::ScopedResPaths paths;
    zulfuzz::Scratch().Write("save/savgam00.dat", std::string((const char*)data, size));
    menu_build_save_list();
    for (const char* name : menu_save_names)
        if (!std::memchr(name, 0, MENU_SAVE_NAME_SIZE))
            std::abort();
    if (ResExists(3999) || ResExists(4000))
        std::abort(); // a save file left open
}

std::string U32(u32 v)
{
    return std::string{(char)(v & 0xFF), (char)(v >> 8 & 0xFF), (char)(v >> 16 & 0xFF), (char)(v >> 24)};
}

void Seeds(zulfuzz::Seeds& out)
{
    auto save = [&out](u32 mark, const std::string& comment, bool badVersion)
    {
        resw::Writer w;
        w.Add(3999, 0, U32(mark));
        w.Add(4000, 0, comment);
        if (badVersion)
            w.Add(550, 0, "v");
        out.push_back(w.Bytes());
    };
    save(8738, std::string("Reactor level\0padding", 21), false);
    save(17476, "\xEF\xBB\xBF" + std::string(28, 'a') + "\xC3\xA9tail", false);
    save(1234, "foreign", false);
    save(8738, "old", true);
}
} // namespace

ZUL_FUZZ_TARGET(savelist, Run, Seeds)
