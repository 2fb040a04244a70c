// The game's strings ("strings" of the resource table): lookups of every
// item of the string resources into buffers of any size, the per-type
// letters decoded from UTF-8, and "%S" conversions of the formatter naming
// strings by reference. A lookup always gives a terminated string inside
// the resource (or the empty string), never reads past an item.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "source/enhanced/vdResTable.h"
#include "source/host/vdText.h"
#include "source/libraries/tw/twformat.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tests/fuzz/support/resFuzz.h"
#include "tools/reswriter/resWriter.h"

namespace
{
const u16 kIds[] = {0x868, 2156, 36, 0x86C};

void Run(const u8* data, size_t size)
{
    zulfuzz::ScopedQuietApp quiet;
    zulfuzz::ScopedResPaths paths; // the resource table opens the file
    zulfuzz::Scratch().Write("base/strings.res", std::string((const char*)data, size));
    // The classic code finds its resources through the host's items, as
    // the program binds them.
    vd_install_resource_items();
    vd::ResTable().CreateItems();
    vd::ResTable().SetBase("strings", "strings.res");
    const i32 slot = vd::ResTable().Open("strings", true);
    if (slot < 0)
        return;
    const TwStringLookup previous = tw_format_string_lookup;
    tw_format_string_lookup = &format_ref_lookup;
    try
    {
        char small[5], big[300];
        for (u16 id : kIds)
            for (u16 index = 0; index < 90; index++)
            {
                const ResRef ref = RES_REF(id, index);
                const char* whole = get_string_by_ref(ref, nullptr, 0);
                const size_t n = std::strlen(whole);
                if (std::strlen(get_string_by_ref(ref, small, sizeof small)) > sizeof small - 1 ||
                    std::strncmp(get_string_by_ref(ref, big, sizeof big), whole, sizeof big - 1) != 0)
                    std::abort();
                char formatted[64];
                tw_snprintf(formatted, sizeof formatted, "<%S>", ref);
                if (n < sizeof formatted - 3 && std::strncmp(formatted + 1, whole, n) != 0)
                    std::abort(); // the formatter names another text than the lookup
            }
        const char* letters = get_string_by_ref(RES_REF(2156, 81), nullptr, 0);
        for (int i = 0; i < 31 && vd_utf8_get(&letters); ++i)
        {
        }
    }
    catch (const zultest::FatalError&)
    {
        // A resource that cannot be used is a fatal error naming it.
    }
    tw_format_string_lookup = previous;
    ResCloseResFile(slot, true);
}

void Seeds(zulfuzz::Seeds& out)
{
    auto z = [](const std::string& s) { return s + '\0'; };
    resw::Writer w;
    w.AddCompound(0x868, RES_TYPE_TEXT, {z("Welcome aboard."), z("x"), z(std::string(280, 'y'))});
    std::vector<std::string> letters(82, std::string(1, '\0'));
    letters[81] = z("A\x81\x82");
    w.AddCompound(2156, RES_TYPE_TEXT, letters);
    w.AddCompound(36, RES_TYPE_TEXT, {z("crate"), z("door")}, RES_FLAG_LZW);
    w.Add(0x86C, RES_TYPE_TEXT, z("not a compound"));
    out.push_back(w.Bytes());
}
} // namespace

ZUL_FUZZ_TARGET(strings, Run, Seeds)
