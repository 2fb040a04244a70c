#include "source/tarvo/gamesys/cursorSlice.h"

#include "source/host/vdGameHooks.h"
#include "source/present/vdSliceSet.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/ui/event.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
const int kCursorSlice = 27, kPickupSlice = 28, kScanSlice = 29;
bool s_hidden = false;

bool CvarOn(const char* name)
{
    zulCvar* c = Cvar_Find(name);
    return c && c->GetInt() != 0;
}
} // namespace

void hide_pointer(bool hidden)
{
    s_hidden = hidden;
}

bool pointer_hidden()
{
    return s_hidden;
}

void update_overlay_slices()
{
    vdSliceSetLocal* slices = vd::cSlices;
    if (!slices)
        return;
    // The cursor's bitmap went to the slice's bitmap when the pointer's
    // cursor was chosen this tic; a cursor without one (the view's plain
    // default) shows nothing of its own.
    const UiCursor* c = ui_cursor_choice;
    if (c && c->bitmap && c->bitmap->bits && !s_hidden)
    {
        slices->SetPivot(kCursorSlice, (float)(i16)(c->hotspot & 0xFFFF), (float)(i16)(c->hotspot >> 16));
        slices->SetPosition(kCursorSlice, ui_pointer[0], ui_pointer[1]);
        slices->Show(kCursorSlice);
    }
    else
        slices->Hide(kCursorSlice);
    if (CvarOn("pickup_show"))
        slices->Show(kPickupSlice);
    else
        slices->Hide(kPickupSlice);
    if (CvarOn("scan_show"))
        slices->Show(kScanSlice);
    else
        slices->Hide(kScanSlice);
}
