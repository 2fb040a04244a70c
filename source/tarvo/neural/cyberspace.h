// Entering cyberspace: the player's return point and the held object are
// kept, the cyberspace clock starts (the effect timer: the guardian comes
// when it runs out), the MFD slots are saved and locked, the cyberspace
// software shows in the item slot and the wares' effects go off; leaving
// puts all of it back. Also the two small MFD panels of this moment: the
// cyberspace title (function 28) and the access card's rights (function 24).
//
// Usage: cyberspace_enter(14);   // from the level change, before the level loads
//        cyberspace_return();    // from the level change, after the real-space level loaded
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct MfdRecord;

// Kept for the return to real space.
struct CyberReturnState
{
    u8 slot_status[7];
    u8 counter; // 5 on entry
    u8 cleared[2];
    i16 hud_mode;
    u8 overlays; // the full-screen view's overlays (fullscreen_hud_flags)
    // The inventory page and the item categories the MFDs showed: the
    // visit's software page and category would otherwise stay on in real
    // space, where the software list's empty selection empties slot 1.
    i16 inventory_page;
    u8 item_shown[2];
};
extern CyberReturnState cyber_return;

// The cyberspace time limit of a cyberspace difficulty.
u32 cyberspace_time_limit(u8 difficulty);
i32 cyberspace_enter(i32 level);
// Back in real space (the level change has read the real-space level): the
// slot statuses, both MFDs' functions and item categories and the inventory
// page saved on entry return, the object
// held on entry is on the pointer again, the drugs and wares come back and
// the mode of before the visit is asked for.
void cyberspace_return();
void mfd_cyberspace_expose(MfdRecord* mfd, u8 flags);
void mfd_access_card_expose(MfdRecord* mfd, u8 flags);
// The access mask of the card among the general items (0 without one).
u32 access_card_mask();
// The texts of a mask's rights, bits 1..31 then bit 0, each with a blank.
void access_card_text(u32 mask, char* out, size_t size);
void cyberspace_install();
