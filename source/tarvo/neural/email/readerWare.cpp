// The reader ware's on and off operations, and the reader's side of its MFD
// functions.
#include <iterator>

#include "source/tarvo/mfd/emailMfd.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/email/emailReader.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"

namespace
{
// The reader is a ware: the item category of the wares.
constexpr u8 WARE_CATEGORY = 2;

u8 ButtonShown(u8 mfd)
{
    return player_state.mfd_current_slot[mfd];
}
} // namespace

// The reader ware ------------------------------------------------------------------

void reader_ware_on(bool act)
{
    PlayerRecord& p = player_state;
    // The mark is read before both flags are cleared, because it chooses the list page further
    // down.
    const bool mark = (p.hardware_status[WARE_READER] & READER_STATUS_NEW_MESSAGE) != 0;
    // Both new-message flags go even when act is false; such a call also sets reader_base but
    // leaves pages, selection and MFDs alone.
    p.quest_bits[READER_QUEST_BYTE] &= (u8)~READER_QUEST_NEW_MESSAGE;
    p.hardware_status[WARE_READER] &= (u8)~READER_STATUS_NEW_MESSAGE;
    reader_base = EMAIL_RES_BASE;
    if (!act)
        return;
    // A new message opens list 0, otherwise the last kind is reopened. The value indexes
    // email_list_pages, so anything from EMAIL_LIST_BUTTONS up falls back to 0.
    const u16 k = mark ? 0 : (email_last_kind < EMAIL_LIST_BUTTONS ? email_last_kind : 0);
    inventory_set_page(email_list_pages[k]);
    mfd_item_shown(0) = mfd_item_shown(1) = WARE_CATEGORY;
    const i32 type = triple_type_index(0x050000) + WARE_READER;
    // A type with no MFD function, or one outside the table, gets the plain item panel.
    u16 c = obj_type_props(type).mfd_func;
    if (c == 0 || c >= MFD_NUM_FUNCS)
        c = MFD_FUNC_ITEM;
    // The wares' selection becomes the reader, and its panel takes over the
    // item slot.
    const u8 slot = inv_category_slot[WARE_CATEGORY];
    // sel_byte still holds the old selection here, so its drawn entry has to be reset before the
    // assignment below. The bound keeps a larger value from writing past the array.
    if (p.sel_byte < std::size(inventory_drawn_selection))
        inventory_drawn_selection[p.sel_byte] = -1;
    inventory_drawn_selection[slot] = -1;
    p.sel_byte = slot;
    mfd_set_slot_function((u8)c, MFD_ITEM_SLOT, true, MFD_SLOT_IN_USE, true);
    *inventory_selection_byte(slot) = WARE_READER;
    const u8 m = mfd_pick_for_function(MFD_FUNC_EMAIL_LIST, MFD_ITEM_SLOT);
    // The MFDs are numbered 0 and 1, so 1 - m is the other one.
    const u8 other = (u8)(1 - m);
    // If both MFDs stand on the same slot, the other one gets its saved function back before m
    // turns to the item slot.
    if (ButtonShown(other) == ButtonShown(m))
        mfd_restore_saved_function(other);
    // In cyberspace the MFD keeps its slot, although page and selection have already changed.
    if (!player_in_cyberspace())
        mfd_change_slot(m, MFD_ITEM_SLOT);
}

void reader_ware_off(bool act)
{
    if (!act)
        return;
    // 0xFF is no MFD's number; the search writes each MFD it finds into m and takes m again on the
    // next pass.
    u8 m = 0xFF;
    while (mfd_find_next_showing(MFD_FUNC_EMAIL_LIST, &m))
        mfd_restore_saved_function(m);
}

namespace
{
// The reader's side of the MFD functions 14 and 15.
class ReaderForMfds final : public MfdReader
{
public:
    i32 CurrentMessage() override { return email_current_message(); }
    void ParseHeader(const char* header, EmailHeader* out) override
    {
        // Without release, parsing a header here leaves the MFDs showing function 14 as they are.
        email_parse_header(header, out, false);
    }
    void ListName(i32 message, char* buffer, size_t size) override { email_list_name(message, buffer, size); }
    void Read(i32 message) override { read_email_message(0, message); }
    void ShowMessage(u32 ref) override { show_resource_message(ref); }
    bool ReaderOwned() override { return player_state.hardware_version[WARE_READER] != 0; }
    bool ReaderOn() override { return (player_state.hardware_status[WARE_READER] & WARE_STATUS_ON) != 0; }
    void ToggleReader() override { ware_toggle(WARE_HARDWARE, WARE_READER); }
    i16 InventoryPage() override { return inventory_page; }
    void OpenList(i16 button, i16 page) override
    {
        // The same base as reader_ware_on sets, so lists opened from an MFD button and from the
        // ware read the same resources.
        reader_base = EMAIL_RES_BASE;
        inventory_return_page = button;
        inventory_set_page(page);
    }
};
ReaderForMfds s_for_mfds;
} // namespace

void email_mfd_reader_install()
{
    tarvo::Install(&s_for_mfds);
}

// This does not hand over s_for_mfds; email_mfd_reader_install has to be called separately for
// that.
void email_reader_install()
{
    email_install_inventory_mail();
    email_mfd_install();
}
