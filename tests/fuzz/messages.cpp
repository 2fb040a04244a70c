// Message texts of the game data: the input, split into items at newlines
// (kept without a closing NUL), is e-mail 0 (header, titles, footer and
// body). It is delivered and read through page by page in the reader, its
// header is parsed and its title formatted; nothing reads past an item or
// the item count, the carry never overruns, and the reading ends.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/email/emailReader.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/email/textVariables.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tools/reswriter/fontWriter.h"
#include "tools/reswriter/resWriter.h"

namespace
{
std::string File(const std::string& text)
{
    std::vector<std::string> items;
    size_t at = 0;
    // The test is <= so that text after the last newline counts even when empty: "a\n" gives "a"
    // and "", and empty input gives one empty item. Text beyond 400 items is dropped.
    while (at <= text.size() && items.size() < 400)
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        items.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    resw::Writer w;
    w.AddCompound(EMAIL_RES_BASE, 1, items);
    std::map<int, int> widths;
    for (int c = 32; c < 127; c++)
        widths[c] = 4;
    const std::vector<uint8_t> font = reswriter::MakeFont(false, 32, 126, widths, 6);
    w.Add(603, RES_TYPE_FONT, std::string(font.begin(), font.end()));
    return w.Bytes();
}

void Run(const u8* data, size_t size)
{
    const zultest::TempDir& dir = zulfuzz::Scratch();
    const std::string text = zulfuzz::Bytes(data, size);
    dir.Write("base/mail.res", File(text));
    zulfuzz::ScopedQuietApp quiet;
    gfx_tables_init();
    if (!gfx_device_table)
        gfx_device_table = gfx_default_device.slots;
    // One byte per pixel, 292 to a row and 120 rows. Both are static, so the canvas never points
    // at freed pixels.
    static std::vector<u8> pixels(292 * 120);
    static GfxCanvas list;
    canvas_init(&list, pixels.data(), GFX_BMT_FLAT8, 292, 292, 120);
    // The table ends at an entry without a name. Clearing each path first keeps those added for an
    // earlier input from piling up.
    for (Datapath* p = datapath_table; p->name; p++)
        datapath_clear(p);
    datapath_add_one(datapath_find("res"), 1, dir.File("base").c_str());
    ResInit();
    std::memset(&player_state, 0, sizeof player_state);
    // Zeroed state would read as e-mail 0 being open, so the field is set to no message before the
    // reader starts.
    player_state.message_field = EMAIL_NO_MESSAGE;
    inventory_reset();
    mfd_reset_function_table();
    mfd_init_state();
    email_reader_reset();
    inventory_canvas = list;
    if (ResOpenResFile("mail.res", RES_OPEN_READ, true, false) >= 0)
    {
        email_deliver(0, false);
        read_email_message(EMAIL_RES_BASE, 0);
        // Paging ends when the reader goes idle or the message field leaves e-mail 0; the cap of
        // 200 pages bounds a reader that does neither.
        for (int page = 0; page < 200 && reader_state != READER_NOTHING && player_state.message_field == 0;
             ++page)
            reader_show_page(EMAIL_RES_BASE, true);
        char title[128];
        email_list_name(0, title, sizeof title);
        reader_close();
    }
    // This takes the raw input, not the items, and runs even when the file did not open. The small
    // buffer means texts of 64 characters or more cannot fit whole.
    char out[64];
    expand_text_variables(text.c_str(), out, sizeof out);
    inventory_canvas = GfxCanvas{};
    ResCloseAllResFiles();
}

void Seeds(zulfuzz::Seeds& out)
{
    out.push_back(
        "c5a S3 i01 12 13\nMail %d\nSub\nFoot\nHello $N, this is a-very-long-hyphenated-word text.\n\nThe "
        "long text with $S and $T.");
    out.push_back("t 300\nVideo\n\n\nshort\n");
    // The loop joins 60 words into one item of 410 characters, far wider than the canvas at 4 per
    // glyph, so it has to be broken into lines; the closing newlines add two empty items.
    std::string many = "S1 0\nT\n\n\n";
    for (int i = 0; i < 60; ++i)
        many += "word" + std::to_string(i) + " ";
    out.push_back(many + "\n\n");
}
} // namespace

ZUL_FUZZ_TARGET(messages, Run, Seeds)
