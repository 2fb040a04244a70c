#include "source/tarvo/neural/hud/viewCursors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "source/libraries/res/res.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/utils/korres.h"
#include "zulEngine/source/common/platformApp.h"

namespace
{
UiCursorRecord s_cursor[MOTION_CURSOR_SLOTS];
GfxBitmap s_bitmap[MOTION_CURSOR_SLOTS];
bool s_loaded;
// The plain arrow of the real-space art, also in cyberspace (whose art has
// none): the game screen's default cursor shows it.
constexpr i32 POINTER_ITEM = 9;
UiCursorRecord s_pointer;
GfxBitmap s_pointer_bitmap;

// An item the package lacks leaves its slot empty (the plain pointer shows)
// instead of ending the game over a cursor picture.
bool ItemPresent(u32 ref)
{
    const ResId id = (ResId)(ref >> 16);
    if (!ResExists(id) || !(res_desc_table[id].flags & RES_FLAG_COMPOUND))
        return false;
    const u8* block = (const u8*)ResGetPtr(id);
    if (!block)
        return false;
    u16 count;
    std::memcpy(&count, block, sizeof count);
    return (u16)ref < count;
}

void FreeAll()
{
    for (i32 k = 0; k < MOTION_CURSOR_SLOTS; ++k)
    {
        free_res_bitmap_pixels(&s_bitmap[k]);
        s_bitmap[k] = {};
        s_cursor[k] = {};
    }
    free_res_bitmap_pixels(&s_pointer_bitmap);
    s_pointer_bitmap = {};
    s_pointer = {};
    game_screen_default_cursor.bitmap = nullptr;
    game_screen_default_cursor.hotspot = 0;
}

// Without a picture the game's pointer would show nothing over the HUD:
// the engine's own cursor is off while the game runs.
bool LoadPointer()
{
    const u32 ref = RES_REF(MOTION_CURSORS_REAL, POINTER_ITEM);
    if (!ItemPresent(ref) || load_res_bitmap(&s_pointer, &s_pointer_bitmap, ref, true, 0) != KORRES_OK)
    {
        s_pointer_bitmap = {};
        s_pointer = {};
        return false;
    }
    game_screen_default_cursor.bitmap = &s_pointer_bitmap;
    game_screen_default_cursor.hotspot = s_pointer.base.hotspot;
    return true;
}
} // namespace

void load_motion_cursors(bool cyberspace)
{
    FreeAll();
    s_loaded = true;
    bool missing = false;
    for (i32 slot = 0; slot < MOTION_CURSOR_SLOTS; ++slot)
    {
        i32 item;
        if (cyberspace)
            item = slot < 9 ? slot : -1;
        else
            item = motion_cursor_items_real[slot];
        if (item < 0)
            continue;
        const u32 ref = RES_REF(cyberspace ? MOTION_CURSORS_CYBER : MOTION_CURSORS_REAL, item);
        if (!ItemPresent(ref))
        {
            missing = true;
            continue;
        }
        if (load_res_bitmap(&s_cursor[slot], &s_bitmap[slot], ref, true, 0) != KORRES_OK)
        {
            s_bitmap[slot] = {};
            s_cursor[slot] = {};
        }
    }
    if (!LoadPointer() && !cyberspace)
        missing = true;
    if (missing && zulPlatform::cApp)
        zulPlatform::cApp->Warning(
            "The package lacks motion cursors of resource %d; the plain pointer shows there\n",
            cyberspace ? MOTION_CURSORS_CYBER : MOTION_CURSORS_REAL);
}

UiCursor* motion_cursor(i32 slot)
{
    if (slot < 0 || slot >= MOTION_CURSOR_SLOTS || !s_bitmap[slot].bits)
        return nullptr;
    return &s_cursor[slot].base;
}

void set_view_cursor(i32 slot)
{
    UiRegion* view = game_screen_view_region();
    if (!view)
        return;
    UiCursor* cursor = motion_cursor(slot);
    // Shown every frame: only a change goes to the cursor slice.
    if (view->cursors && view->cursors->count > 0 && view->cursors->items[0] == cursor)
        return;
    set_region_base_cursor(view, cursor, true);
}

void view_mouse_tick()
{
    UiRegion* view = game_screen_view_region();
    if (!view)
        return;
    UiEvent e;
    std::memset(&e, 0, sizeof e);
    e.type = UI_EVENT_MOUSE_MOTION;
    e.x = (i16)ui_pointer[0];
    e.y = (i16)ui_pointer[1];
    e.mouse.action = UI_MOUSE_MOTION;
    e.mouse.buttons = ui_button_state;
    dispatch_event_to_region(&e, view);
}
