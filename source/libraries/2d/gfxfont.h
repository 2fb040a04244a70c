// Bitmap fonts (one-bit or colour glyph strips, indexed by code point) and
// text: measuring, word-wrapping in place, and the string and character
// entries of the canvas table. Text is UTF-8; codes 1 and 10 end a line,
// 2 is skipped (both 1 and 2 are written by font_wrap_string).
//
// Usage: i32 w, h; font_string_size(font, "Hello", &w, &h);
//        GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn)(font, "Hello", 10, 10);
#pragma once
#include "source/libraries/2d/gfx.h"

// The font record is read at byte offsets (resource format).
#define GFX_FONT_KIND 0
#define GFX_FONT_FIRST 36
#define GFX_FONT_LAST 38
#define GFX_FONT_STRIP 76
#define GFX_FONT_ROW 80
#define GFX_FONT_HEIGHT 82
#define GFX_FONT_OFFSETS 84
#define GFX_FONT_COLOUR_KIND ((i16)0xCCCC)

// Decodes one code point at *text (1 to 4 bytes by the lead byte) and
// advances; a NUL inside a sequence ends it there without being consumed.
i32 gfx_utf8_get(const char** text);

void font_string_size(const GfxFont* font, const char* text, i32* width, i32* height);
i32 font_string_width(const GfxFont* font, const char* text);
i32 font_wrap_string(const GfxFont* font, char* text, i32 width);
// Width of a character, 0 when it is not in the font.
i32 font_char_width(const GfxFont* font, i32 c);
// Builds the glyph bitmap of a character; false when it is not in the font.
bool font_glyph(const GfxFont* font, i32 c, GfxBitmap* glyph);
