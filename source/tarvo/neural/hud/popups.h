// Popup cursors (small framed labels that point at a HUD control), the
// loader of consecutive strings and the message reader's page cursor.
//
// Usage: popups_load_bitmaps();   // mission load, language change
//        popup_create(&cursor, &bitmap, "Weapon", 4, 0);
//        load_string_array(RES_REF(0x86C, 65), pointers, buffer, sizeof buffer, 5);
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/tarvo/utils/korres.h"
#include "zulEngine/source/common/ztypes.h"

#define POPUP_FRAMES 5
#define PAGE_CURSOR_BYTES 4096

struct PopupFrame
{
    GfxBitmap bm;
    i16 box[4]; // the text box x0, y0, x1, y1
    bool owned;
};
extern PopupFrame popup_frames[POPUP_FRAMES];
extern UiCursorRecord page_cursor;
extern GfxBitmap page_cursor_bitmap;
// The message reader's current page (its reader keeps it up to date).
extern i32 page_cursor_page;

void popups_load_bitmaps();
void popups_free_bitmaps();
// Builds a popup into the cursor and bitmap (new pixels); the bitmap's
// height, or -1 when the frames are not loaded or the kind is unknown.
i32 popup_create(UiCursorRecord* cursor, GfxBitmap* bitmap, const char* text, i32 kind, u32 offset);
// Copies count consecutive strings of a resource into buffer (size bytes),
// each ended by 0; pointers[i] points at string i. Strings that do not fit
// are cut (the last ones empty); the buffer is never passed.
void load_string_array(u32 first_ref, char** pointers, char* buffer, i32 size, i32 count);
// Builds the page cursor; false when it would not fit its buffer.
bool page_cursor_build(bool resize);
