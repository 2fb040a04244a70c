/*
 * Opens and closes the classic game's resource files and looks up strings in them. Each file has a
 * slot that holds -1 while closed, and reopening closes the old file first. open_game_resources
 * runs the whole sequence, strings before the parts that read them, and close_game_resources
 * undoes the opening. Lookups go through FindString, which checks bounds and termination, and a
 * failed one yields an empty string rather than null.
 */
#include "source/tarvo/gamesys/gameStrings.h"

#include <cstring>
#include <initializer_list>

#include "source/host/vdResourceItems.h"
#include "source/host/vdText.h"
#include "source/tarvo/objects/classicPlayer.h"
#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/objectStore.h"

i32 menu_strings_file = -1;
i32 game_strings_file = -1;
i32 menu_font_file = -1;
i32 game_font_file = -1;
i32 mfd_art_file = -1;
i32 alog_file = -1;
i32 bark_file = -1;
void* menu_fonts[3] = {};
u32 type_letters[32] = {};

namespace
{
const char k_empty[1] = "";

// Static storage, so the strings outlast the loading call. The pointer array sizes 6, 5 and 10
// must match the counts passed in open_game_resources.
char s_load_strings_a[512];
char s_load_strings_b[128];
char s_load_strings_c[512];
char* s_load_pointers_a[6];
char* s_load_pointers_b[5];
char* s_load_pointers_c[10];

void CloseSlot(i32& slot)
{
    // Slot 0 is a valid file. Resetting to -1 makes a second close do nothing.
    if (slot >= 0)
        ResCloseResFile(slot, true);
    slot = -1;
}

// The string's item inside its compound resource, or null.
const char* FindString(ResRef ref)
{
    // The high 16 bits are the resource and the low 16 the item: 0x086C0051 is item 81 of resource
    // 2156.
    const ResId id = (ResId)(ref >> 16);
    const u16 index = (u16)ref;
    if (!ResExists(id))
        return nullptr;
    const u8* block = static_cast<const u8*>(ResGetPtr(id));
    const ResDesc& d = res_desc_table[id];
    if (!block || !(d.flags & RES_FLAG_COMPOUND) || d.size_in_memory < 4)
        return nullptr;
    u16 count;
    std::memcpy(&count, block, sizeof count);
    // The offset table starts at byte 4 with 4 bytes per item: item 81 has its offset in bytes 328
    // to 331, so the resource must hold at least 332 bytes.
    if (index >= count || 4 + 4 * (i32)index + 4 > d.size_in_memory)
        return nullptr;
    i32 offset;
    std::memcpy(&offset, block + 4 + 4 * index, sizeof offset);
    if (offset < 0 || offset >= d.size_in_memory)
        return nullptr;
    // The item must end inside the resource.
    if (!std::memchr(block + offset, 0, (size_t)(d.size_in_memory - offset)))
        return nullptr;
    return reinterpret_cast<const char*>(block + offset);
}

// A font resource is one block that the loader checked as a font; anything
// else under a font's number is not drawn with.
bool IsFont(ResId id)
{
    const ResDesc& d = res_desc_table[id];
    return ResExists(id) && d.type == RES_TYPE_FONT && !(d.flags & RES_FLAG_COMPOUND);
}
} // namespace

const char* get_string_by_ref(ResRef ref, char* dst, size_t dst_len)
{
    const char* s = FindString(ref);
    if (!s)
        s = k_empty;
    if (!dst)
        return s;
    if (dst_len == 0)
        return dst;
    // strncpy writes no terminator when the string fills the space, so the last byte is set by
    // hand; with dst_len 64 at most 63 bytes are copied.
    std::strncpy(dst, s, dst_len - 1);
    dst[dst_len - 1] = 0;
    return dst;
}

const char* get_object_name(u32 triple, char* dst, size_t dst_len)
{
    const i32 index = known_type_index(triple);
    // An unknown type becomes index 0xFFFF, which a 16-bit count can never exceed, so the name
    // comes out empty.
    return get_string_by_ref(RES_REF(36, index < 0 ? 0xFFFF : index), dst, dst_len);
}

const char* format_ref_lookup(u32 ref)
{
    // As every other lookup: a terminated string inside its resource, or "".
    return get_string_by_ref(ref, nullptr, 0);
}

void load_menu_strings()
{
    // Overwrites the slot without closing it, so the caller closes an open file first, as
    // open_game_strings does.
    menu_strings_file = vd::ResourceItemOpen("menustrings", true);
    if (menu_strings_file < 0)
        report_critical_error(0x2000);
}

void load_menu_font()
{
    CloseSlot(menu_font_file);
    menu_font_file = vd::ResourceItemOpen("menufont", true);
    // The order fixes the indices: menu_fonts[0] is 622, [1] is 623 and [2] is 621. An entry is
    // null if its resource is not a font.
    const ResId ids[3] = {622, 623, 621};
    for (int i = 0; i < 3; ++i)
        menu_fonts[i] = IsFont(ids[i]) ? ResGetPtr(ids[i]) : nullptr;
}

void open_game_strings()
{
    CloseSlot(game_strings_file);
    CloseSlot(menu_strings_file);
    game_strings_file = vd::ResourceItemOpen("strings", true);
    std::memset(type_letters, 0, sizeof type_letters);
    const char* letters = get_string_by_ref(RES_REF(2156, 81), nullptr, 0);
    // Stops at 31 of the 32 entries, so the last one stays zero and ends the list.
    for (int i = 0; i < 31; ++i)
    {
        const u32 c = vd_utf8_get(&letters);
        if (!c)
            break;
        type_letters[i] = c;
    }
    if (game_strings_file < 0)
        report_critical_error(0x2000);
    load_menu_strings();
}

void fill_start_mfd_slots(PlayerRecord* p)
{
    const u8 functions[5] = {5, 1, 2, 3, 0};
    for (int i = 0; i < 5; ++i)
    {
        p->mfd_slot_func[i] = functions[i];
        // Status 1 is the blinking state and is kept; any other becomes 2.
        if (p->mfd_slot_status[i] != 1)
            p->mfd_slot_status[i] = 2;
    }
}

void open_game_resources()
{
    open_game_strings();
    CloseSlot(game_font_file);
    game_font_file = vd::ResourceItemOpen("gamefont", true);
    load_menu_font();
    CloseSlot(mfd_art_file);
    mfd_art_file = vd::ResourceItemOpen("mfdart", true);
    if (mfd_art_file < 0)
        report_critical_error(0x2002);
    tarvo::Mfds().FreeAllGadgets();
    if (tarvo::Mfds().InitFunctions() != 0)
        report_critical_error(0xF001);
    fill_start_mfd_slots(classic_player());
    // The references are strings 59, 65 and 70 of resource 2156; with counts 6, 5 and 10 the three
    // runs follow each other without gaps. The strings file must already be open.
    tarvo::Interface().LoadStringArray(0x086C003B, 6, s_load_strings_a, 512, s_load_pointers_a);
    tarvo::Interface().LoadStringArray(0x086C0041, 5, s_load_strings_b, 128, s_load_pointers_b);
    tarvo::Interface().LoadStringArray(0x086C0046, 10, s_load_strings_c, 512, s_load_pointers_c);
    tarvo::Interface().InventoryDrawList();
    CloseSlot(alog_file);
    CloseSlot(bark_file);
    // Audio logs and barks load on demand, without patches; missing is fine.
    alog_file = vd::ResourceItemOpen("alog", false);
    bark_file = vd::ResourceItemOpen("bark", false);
}

void close_game_resources()
{
    for (i32* slot : {&menu_strings_file, &game_strings_file, &menu_font_file, &game_font_file, &mfd_art_file,
                      &alog_file, &bark_file})
        CloseSlot(*slot);
    // These pointers lead into the font file just closed, so they must not outlive it.
    for (void*& f : menu_fonts)
        f = nullptr;
}
