// The multi-line text edit of the menu toolkit: 32-bit characters laid out
// in rows by character width, edited through the stb_textedit core with 99
// undo records and 999 undo characters. The text always ends in a newline.
//
// Usage: the toolkit owns one PwsTextEdit per text-edit widget; see pws.h.
#pragma once
#include "zulEngine/source/common/stack.h"
#include "zulEngine/source/common/ztypes.h"

#define STB_TEXTEDIT_CHARTYPE unsigned int
#define STB_TEXTEDIT_POSITIONTYPE int
#define STB_TEXTEDIT_UNDOSTATECOUNT 99
#define STB_TEXTEDIT_UNDOCHARCOUNT 999
#include <stb/stb_textedit.h>

struct PwsTextRow
{
    i32 pos;
    i32 len;
};

struct PwsTextEdit
{
    u32* text;
    i32 len;
    STB_TexteditState state;
    zulStack<PwsTextRow> rows{128};
};
