// Slot bookkeeping, the choice of MFD for a function, save and restore, the
// update pass and the input dispatch of the MFD screens.
#include <cstdint>
#include <cstring>

#include "source/libraries/2d/gfxtables.h"
#include "source/tarvo/core/hookCall.h"
#include "source/tarvo/gamesys/gameOperations.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/objects/levelMapState.h"
#include "zulEngine/source/common/zassert.h"

// Decides which panel each MFD shows and gets it drawn. An MFD has a current button, the button
// maps to a slot and the slot names a function; the chain lives in player_state and Shown follows
// it. mfd_set_slot_function marks a function's state byte and requests an update, and
// mfd_update_frame later turns those marks and elapsed time into expose calls. Mouse input follows
// the same chain to the shown panel's handler and then its gadgets. Opening a panel for a while
// pairs mfd_save_current_function with mfd_restore_saved_function.
MfdRecord mfd_records[NUM_MFDS];
u8 mfd_blink_phase = 0;
u8 (*mfd_item_panel_function)() = nullptr;
bool (*mfd_offer_cursor_object)(u8 mfd) = nullptr;

namespace
{
PlayerRecord& P()
{
    return player_state;
}

bool InCyberspace()
{
    return player_in_cyberspace();
}

// After the assertion (the user chose Continue) the call does nothing.
bool ValidMfd(u8 mfd_id)
{
    zulAssert(mfd_id < NUM_MFDS);
    return mfd_id < NUM_MFDS;
}

bool ValidButton(u8 s)
{
    zulAssert(s < MFD_NUM_VIRTUAL_SLOTS);
    return s < MFD_NUM_VIRTUAL_SLOTS;
}

// A map value of 7 or more, as a save could hold, falls back to the slot with the button's own
// number, which keeps the index into the slot arrays in range.
u8 SlotOf(u8 mfd, u8 button)
{
    const u8 s = P().mfd_slot_map[mfd][button];
    return s < MFD_NUM_SLOTS ? s : button;
}

u8 CurrentButton(u8 mfd)
{
    const u8 b = P().mfd_current_slot[mfd];
    return b < MFD_NUM_VIRTUAL_SLOTS ? b : 0;
}

bool ShowsSlot(u8 mfd, u8 slot)
{
    return SlotOf(mfd, CurrentButton(mfd)) == slot;
}

// The function an MFD shows now.
u8 Shown(u8 mfd)
{
    return mfd_get_slot_func(mfd, CurrentButton(mfd));
}

void Expose(u8 func, u8 mfd, u8 flags)
{
    if (func >= MFD_NUM_FUNCS || !mfd_func[func].expose)
        return;
    mfd_bracket_begin();
    mfd_func[func].expose(&mfd_records[mfd], flags);
    mfd_bracket_end();
}

bool OverlayOpen(u8 mfd)
{
    return (fullscreen_hud_flags & hud_overlay_bit(mfd)) != 0;
}

u8 SavedSlot(u8 mfd)
{
    return (u8)(5 + mfd);
}

void ClearCanvas(GfxCanvas* c)
{
    canvas_push(c);
    GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
    canvas_pop();
}

u8 s_drop_pressed = 0;
} // namespace

void mfd_request_update()
{
    game_request_flags |= MFD_UPDATE_REQUEST;
}

// An empty slot reads as the MFD's default function, not as whatever its entry still holds, so the
// result can differ from mfd_slot_func[slot].
u8 mfd_get_slot_func(u8 mfd, u8 button)
{
    if (!ValidMfd(mfd) || !ValidButton(button))
        return MFD_FUNC_EMPTY;
    const u8 slot = SlotOf(mfd, button);
    if (P().mfd_slot_status[slot] == MFD_SLOT_EMPTY)
        return P().mfd_default_func[mfd] <= MFD_GEAR_FUNC ? P().mfd_default_func[mfd] : MFD_FUNC_EMPTY;
    const u8 f = P().mfd_slot_func[slot];
    // An id from a save or the data that names no function reads as empty.
    return f <= MFD_GEAR_FUNC ? f : MFD_FUNC_EMPTY;
}

// Resets buttons and maps but keeps the slot functions. MFD 0 starts on button 0 and MFD 1 on
// button 1, so the two show different slots.
void mfd_init_state()
{
    PlayerRecord& p = P();
    for (u8 m = 0; m < NUM_MFDS; ++m)
    {
        p.mfd_default_func[m] = MFD_FUNC_EMPTY;
        mfd_records[m].id = m;
        p.mfd_current_slot[m] = m;
        for (u8 b = 0; b < MFD_NUM_VIRTUAL_SLOTS; ++b)
            p.mfd_slot_map[m][b] = b;
        // A saved button outside 0-4 from a save means nothing saved.
        if (p.mfd_saved_slot[m] >= MFD_NUM_VIRTUAL_SLOTS)
            p.mfd_saved_slot[m] = MFD_NOTHING_SAVED;
    }
    for (u8 s = 0; s < MFD_NUM_SLOTS; ++s)
        if (p.mfd_slot_status[s] > MFD_SLOT_ALERT)
            p.mfd_slot_status[s] = MFD_SLOT_IN_USE;
    // The high four bits of a state byte are the redraw period mfd_update_frame divides by.
    // Animated functions start at 1, which is one step per 16 units of game time.
    for (int f = 0; f < MFD_NUM_FUNCS; ++f)
        if (mfd_func[f].flags & MFD_FLAG_ANIMATED)
            p.mfd_func_state[f] = (u8)((p.mfd_func_state[f] & 0x0F) | 0x10);
    mfd_request_update();
}

void mfd_fill_start_slots()
{
    static const u8 kStart[MFD_NUM_VIRTUAL_SLOTS] = {MFD_FUNC_WEAPON, MFD_FUNC_ITEM, MFD_FUNC_MAP,
                                                     MFD_FUNC_TARGET, MFD_FUNC_EMPTY};
    for (u8 s = 0; s < MFD_NUM_VIRTUAL_SLOTS; ++s)
        mfd_set_slot_function(kStart[s], s, true, MFD_SLOT_IN_USE, false);
}

// With grab the slot takes func; without it, a func the slot does not hold just gets its state
// bits set. 0xFF stands for the function already there, so a caller can change the status alone.
void mfd_set_slot_function(u8 func, u8 slot, bool grab, u8 status, bool notify)
{
    if (slot >= MFD_NUM_SLOTS)
        return;
    PlayerRecord& p = P();
    const u8 old = p.mfd_slot_func[slot];
    if (func == 0xFF)
        func = old;
    if (func >= MFD_NUM_FUNCS)
        return;
    if (func != old && grab)
    {
        p.mfd_slot_func[slot] = func;
        notify = true;
    }
    p.mfd_func_state[func] |= MFD_STATE_CHANGED;
    if (notify)
    {
        for (u8 m = 0; m < NUM_MFDS; ++m)
            if (func != old && ShowsSlot(m, slot))
                Expose(old, m, MFD_EXPOSE_CLOSE);
        p.mfd_func_state[func] |= MFD_STATE_NOTIFIED;
        for (int i = 0; i < 3; ++i)
            if (mfd_default_list[i].func == func)
            {
                // Moves the entry to the front, so mfd_restore_saved_function tries the latest
                // default first. With i = 2, entries 1 and 0 shift to 2 and 1, in that order so
                // neither is overwritten, and the copy goes into 0.
                const MfdDefault e = mfd_default_list[i];
                for (int k = i; k > 0; --k)
                    mfd_default_list[k] = mfd_default_list[k - 1];
                mfd_default_list[0] = e;
                break;
            }
    }
    if (p.mfd_slot_func[slot] != func)
    {
        mfd_request_update();
        return;
    }
    // A new slot stays new when set to in use, so its button keeps blinking until the player
    // looks. The loop below overrides this for a slot some MFD is showing: there new becomes in
    // use at once.
    if (!(p.mfd_slot_status[slot] == MFD_SLOT_NEW && status == MFD_SLOT_IN_USE))
        p.mfd_slot_status[slot] = status;
    for (u8 m = 0; m < NUM_MFDS; ++m)
        if (ShowsSlot(m, slot))
            p.mfd_slot_status[slot] = status == MFD_SLOT_NEW ? MFD_SLOT_IN_USE : status;
    mfd_request_update();
}

// The canvas is cleared on the change from closed to open, as it can still hold an older picture;
// an overlay already open keeps its contents.
void mfd_open_overlay(u8 mfd)
{
    if (!OverlayOpen(mfd) && mfd_canvases_made)
        ClearCanvas(&mfd_canvas[mfd]);
    fullscreen_hud_flags |= hud_overlay_bit(mfd);
    UiRegion* r = &mfd_records[mfd].fullscreen_screen_region;
    if (r->r)
    {
        begin_expose_batch();
        move_region(r, r->r->left, r->r->top, 2);
        end_expose_batch();
    }
    hud_screen_flags |= HUD_SCREEN_FULLSCREEN_REDRAW;
}

// With open false this is the leaving half of a change: the panel gets its close and the current
// button stays. With open true, button becomes current first, because mfd_refresh works on the
// current button.
void mfd_select_slot(u8 mfd, u8 button, bool open)
{
    if (!ValidMfd(mfd) || !ValidButton(button))
        return;
    PlayerRecord& p = P();
    const u8 slot = SlotOf(mfd, button);
    if (!open && (p.mfd_slot_status[SlotOf(mfd, CurrentButton(mfd))] != MFD_SLOT_EMPTY ||
                  p.mfd_slot_status[slot] != MFD_SLOT_EMPTY))
        Expose(mfd_get_slot_func(mfd, button), mfd, MFD_EXPOSE_CLOSE);
    if (p.mfd_slot_status[slot] == MFD_SLOT_NEW)
    {
        p.mfd_slot_status[slot] = MFD_SLOT_IN_USE;
        if (InCyberspace())
            mfd_draw_slot_button((u8)(1 - mfd), button);
    }
    if (!open)
        return;
    p.mfd_current_slot[mfd] = button;
    mfd_refresh(mfd);
    if (fullscreen_view)
        mfd_open_overlay(mfd);
}

// In cyberspace just button 4 of MFD 1 gets through. Choosing the current button again matters in
// full screen, where it reopens a closed overlay.
void mfd_change_slot(u8 mfd, u8 button)
{
    if (!ValidMfd(mfd) || !ValidButton(button))
        return;
    if (InCyberspace() && !(mfd == 1 && button == 4))
        return;
    const u8 current = CurrentButton(mfd);
    if (button == current)
    {
        if (fullscreen_view)
            mfd_select_slot(mfd, button, true);
        return;
    }
    mfd_select_slot(mfd, current, false);
    mfd_select_slot(mfd, button, true);
}

void mfd_button_press(u8 mfd, u8 button)
{
    if (!ValidMfd(mfd) || !ValidButton(button))
        return;
    const u8 priority = sfx_priority[35];
    sfx_priority[35] = 30;
    play_sound_effect(35, 1, 0, 0, 0);
    sfx_priority[35] = priority;
    if (fullscreen_view && button == CurrentButton(mfd) && OverlayOpen(mfd))
    {
        fullscreen_hud_flags &= (u8)~hud_overlay_bit(mfd);
        return;
    }
    mfd_change_slot(mfd, button);
}

// Number 7 is MFD 1, button 2: 7 > 4 picks the MFD and 7 % 5 the button. In cyberspace 0 to 8 are
// accepted but press nothing.
bool mfd_button_command(i32 n)
{
    if (n < 0 || n > 9)
        return false;
    if (!InCyberspace() || n == 9)
        mfd_button_press(n > 4 ? 1 : 0, (u8)(n % 5));
    return true;
}

// Prefers an MFD already showing func, then one on the preferred button, MFD 1 first, and last the
// one whose function has the larger priority number. Priorities 2 and 5 give MFD 1; equal ones
// give MFD 0.
u8 mfd_pick_for_function(u8 func, u8 preferred_button)
{
    for (u8 m = 0; m < NUM_MFDS; ++m)
        if (Shown(m) == func)
            return m;
    if (CurrentButton(1) == preferred_button)
        return 1;
    if (CurrentButton(0) == preferred_button)
        return 0;
    // Neither shows a function of priority above 0: MFD 0.
    u8 best = 0;
    i32 best_priority = -1;
    for (u8 m = 0; m < NUM_MFDS; ++m)
    {
        const i32 pr = mfd_func[Shown(m)].priority;
        if (pr > best_priority)
        {
            best = m;
            best_priority = pr;
        }
    }
    return best;
}

// Slots are shared, so with both MFDs on one button a new panel there would show on both. The
// other MFD is sent back to its saved function to avoid that.
u8 mfd_pick_and_release(u8 func, u8 preferred_button)
{
    const u8 m = mfd_pick_for_function(func, preferred_button);
    const u8 other = (u8)(1 - m);
    if (CurrentButton(other) == CurrentButton(m))
        mfd_restore_saved_function(other);
    return m;
}

// Start with *mfd at 2 or more, such as 0xFF, to search from MFD 0; the number found makes the
// next call go on behind it. On false *mfd is unchanged.
bool mfd_find_next_showing(u8 func, u8* mfd)
{
    const u8 start = *mfd >= NUM_MFDS ? 0 : (u8)(*mfd + 1);
    for (u8 m = start; m < NUM_MFDS; ++m)
        if (Shown(m) == func)
        {
            *mfd = m;
            return true;
        }
    return false;
}

// The first save holds until a restore clears it, so opening a second panel over the first does
// not lose what was there before both.
void mfd_save_current_function(u8 mfd)
{
    if (!ValidMfd(mfd) || InCyberspace())
        return;
    PlayerRecord& p = P();
    if (p.mfd_saved_slot[mfd] < 0x80)
        return;
    const u8 f = Shown(mfd);
    if (mfd_func[f].flags & MFD_FLAG_NOT_SAVED)
        return;
    p.mfd_saved_slot[mfd] = CurrentButton(mfd);
    const u8 s = SavedSlot(mfd);
    p.mfd_slot_func[s] = f;
    if (p.mfd_slot_status[s] != MFD_SLOT_NEW)
        p.mfd_slot_status[s] = MFD_SLOT_IN_USE;
    if (fullscreen_view)
        p.mfd_save_byte =
            (u8)((p.mfd_save_byte & ~hud_overlay_bit(mfd)) | (fullscreen_hud_flags & hud_overlay_bit(mfd)));
}

// In full screen with the overlay closed this returns early, and the save stays for a later call.
void mfd_restore_saved_function(u8 mfd)
{
    if (!ValidMfd(mfd) || InCyberspace())
        return;
    if (fullscreen_view && !OverlayOpen(mfd))
        return;
    PlayerRecord& p = P();
    const bool saved = p.mfd_saved_slot[mfd] < MFD_NUM_VIRTUAL_SLOTS;
    u8 func = saved ? p.mfd_slot_func[SavedSlot(mfd)] : MFD_FUNC_EMPTY;
    u8 button = saved ? p.mfd_saved_slot[mfd] : 4;
    if (func > MFD_GEAR_FUNC)
        func = MFD_FUNC_EMPTY;
    // A candidate is kept once it is not empty and shows on neither MFD; until then the next
    // available default replaces it. With nothing saved, an available first entry is taken in
    // round one and tested in round two. If the entries run out, the last candidate stands even if
    // it is showing.
    for (const MfdDefault& e : mfd_default_list)
    {
        if (func != MFD_FUNC_EMPTY && Shown(0) != func && Shown(1) != func)
            break;
        if (e.available && e.available())
        {
            func = e.func;
            button = e.slot;
        }
    }
    if (func == MFD_FUNC_EMPTY)
        button = 1;
    mfd_set_slot_function(func, button, true, MFD_SLOT_IN_USE, true);
    const u8 current = CurrentButton(mfd);
    if (button != current)
    {
        mfd_select_slot(mfd, current, false);
        mfd_select_slot(mfd, button, true);
    }
    else if (fullscreen_view)
        mfd_select_slot(mfd, button, true);
    p.mfd_saved_slot[mfd] = MFD_NOTHING_SAVED;
    const u8 bit = hud_overlay_bit(mfd);
    // Has to follow the selection, because mfd_select_slot opens the overlay in full screen; the
    // bit from the last save then decides whether it stays open.
    fullscreen_hud_flags = (u8)((fullscreen_hud_flags & ~bit) | (p.mfd_save_byte & bit));
}

void mfd_refresh(u8 mfd)
{
    if (!ValidMfd(mfd))
        return;
    const u8 slot = SlotOf(mfd, CurrentButton(mfd));
    mfd_set_slot_function(Shown(mfd), slot, false, P().mfd_slot_status[slot], true);
}

void mfd_refresh_both()
{
    mfd_refresh(0);
    mfd_refresh(1);
}

// Draws at once, whatever the state bits say. The steps go into bits 4-7 of the flags: 2 steps
// give 0x23, with draw and full in the low bits.
void mfd_expose_current(u8 mfd, u8 steps)
{
    if (!ValidMfd(mfd))
        return;
    const u8 f = Shown(mfd);
    if (!mfd_func[f].expose)
        return;
    mfd_bracket_begin();
    mfd_current_canvas = &mfd_canvas[mfd];
    mfd_mark_dirty(mfd);
    if (fullscreen_view && mfd_canvases_made)
        ClearCanvas(mfd_current_canvas);
    mfd_func[f].expose(&mfd_records[mfd], (u8)((steps << 4) | MFD_EXPOSE_DRAW | MFD_EXPOSE_FULL));
    mfd_bracket_end();
}

// New slots and animated panels request the next pass from in here, so blinking and animation keep
// themselves going.
void mfd_update_frame()
{
    PlayerRecord& p = P();
    const u8 phase = (u8)((p.game_time >> 8) & 1);
    if (!InCyberspace())
        for (u8 m = 0; m < NUM_MFDS; ++m)
            for (u8 b = 0; b < MFD_NUM_VIRTUAL_SLOTS; ++b)
                if (p.mfd_slot_status[SlotOf(m, b)] == MFD_SLOT_NEW)
                {
                    mfd_request_update();
                    if (phase != mfd_blink_phase)
                        mfd_draw_slot_button(m, b);
                }
    mfd_blink_phase = phase;
    // The item slot follows the selected item's panel.
    if ((Shown(0) == MFD_FUNC_ITEM || Shown(1) == MFD_FUNC_ITEM) && mfd_item_panel_function)
    {
        const u8 f = mfd_item_panel_function();
        if (f != MFD_FUNC_EMPTY && f <= MFD_GEAR_FUNC)
            mfd_set_slot_function(f, 1, true, MFD_SLOT_IN_USE, true);
    }
    // Both MFDs are read before either is drawn. They can show the same function, and drawing the
    // first clears its state bits and resets last_draw, so the second, read late, would find
    // nothing to do.
    u8 snapshot[NUM_MFDS];
    u8 steps[NUM_MFDS];
    for (u8 m = 0; m < NUM_MFDS; ++m)
    {
        const u8 f = Shown(m);
        snapshot[m] = p.mfd_func_state[f];
        steps[m] = 0;
        if (mfd_func[f].flags & MFD_FLAG_ANIMATED)
        {
            const u32 period = p.mfd_func_state[f] >> 4;
            // Time counts in units of 16, divided by the period: 100 units at period 2 are 6 / 2 =
            // 3 steps. A period of 0 gives no steps, and the panel is redrawn for its state bits
            // alone.
            if (period)
                steps[m] = (u8)(((p.game_time - (u32)mfd_func[f].last_draw) >> 4) / period);
            mfd_request_update();
        }
    }
    for (u8 m = 0; m < NUM_MFDS; ++m)
        if ((snapshot[m] & (MFD_STATE_CHANGED | MFD_STATE_NOTIFIED)) || steps[m])
        {
            const u8 f = Shown(m);
            // Cleared before the expose, so a bit the panel sets while drawing survives for the
            // next pass.
            p.mfd_func_state[f] &= (u8) ~(MFD_STATE_CHANGED | MFD_STATE_NOTIFIED);
            mfd_func[f].last_draw = (i32)p.game_time;
            mfd_expose_current(m, steps[m]);
        }
}

bool mfd_screen_handler(UiEvent* event, UiRegion*, void* data)
{
    const u8 mfd = (u8)(uintptr_t)data;
    if (mfd >= NUM_MFDS)
        return false;
    if (object_on_cursor)
        return mfd_drop_cursor_object(event, mfd);
    // A press remembered from an object no longer on the cursor must not pair with a release made
    // after a later pick-up.
    s_drop_pressed = 0;
    const u8 f = Shown(mfd);
    zulAssert(f <= MFD_GEAR_FUNC);
    if (f > MFD_GEAR_FUNC)
        return false;
    MfdFunc& row = mfd_func[f];
    if (row.handler && row.handler(&mfd_records[mfd], event))
        return true;
    const i32 x = event->x - mfd_records[mfd].screen[0], y = event->y - mfd_records[mfd].screen[1];
    for (i32 g = 0; g < row.gadget_count && g < MFD_MAX_GADGETS; ++g)
    {
        MfdGadget& gd = row.gadgets[g];
        if (gd.handler && x >= gd.x0 && x < gd.x1 && y >= gd.y0 && y < gd.y1 &&
            gd.handler(&mfd_records[mfd], event, &gd))
            return true;
    }
    return false;
}

// The drop happens on the release, and only if the press also came with the object held, so
// letting go of the click that picked it up does not drop it. Such a lone release returns false.
bool mfd_drop_cursor_object(UiEvent* event, u8 mfd)
{
    if (event->type != UI_EVENT_MOUSE_BUTTON)
        return true;
    const bool press = (event->mouse.action & MFD_BUTTON_PRESS) != 0;
    if (press)
        s_drop_pressed = 1;
    if (!(event->mouse.action & MFD_BUTTON_RELEASE) || !s_drop_pressed)
        return press;
    s_drop_pressed = 0;
    if (mfd_offer_cursor_object)
        return mfd_offer_cursor_object(mfd);
    hook_report_unset("mfd", "mfd_offer_cursor_object");
    return true;
}
