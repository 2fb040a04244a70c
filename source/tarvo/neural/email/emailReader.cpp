// Delivery of messages and the paged reader in the inventory panel.
#include "source/tarvo/neural/email/emailReader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/twmsg.h"
#include "source/libraries/ui/event.h"
#include "source/libraries/ui/region.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/hud/popups.h"
#include "source/tarvo/neural/email/textVariables.h"
#include "source/tarvo/neural/email/vidmail.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/sound/audiolog.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/utils/uiText.h"
#include "source/tarvo/objects/levelMapState.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/social/social.h"

// Resource id of the first text of the current set; the open text is reader_base + message_field.
// It goes back to EMAIL_RES_BASE when a text ends.
u16 reader_base = EMAIL_RES_BASE;
// While a text is open, the offset of the next item to lay out, counted from the text's first
// item. READER_NOTHING means nothing is left to show, READER_CHAIN that the next press opens the
// message in reader_chain.
i8 reader_state = READER_NOTHING;
u8 reader_page = 0;
// Text that did not fit on the last page; the next page starts with it before reading further
// items.
std::string reader_carry;
// Number of the message that follows the open one; 0 means none, so message 0 cannot be a
// follower.
u8 reader_chain = 0;
// Bit 1: the message had been read before this opening. Bit 2: its header marks it transient, and
// its state is reset once the last page is shown.
u8 reader_flags = 0;
// Guards the cursor stacks: the page cursors are pushed once for an open text, however many pages
// it has, and popped once.
u8 reader_cursor_pushed = 0;
u16 email_last_kind = 0;

namespace
{
constexpr u16 STRINGS_871 = 0x871;
constexpr i32 TEXT_SIZE = 1024;
constexpr u8 TEXT_COLOUR = 90;
constexpr u8 FOOTER_COLOUR = 76;
// The looping picture sound: effect 30 plays sample 231.
constexpr i32 STATIC_EFFECT = 30;
constexpr i32 STATIC_SAMPLE = SFX_FIRST_SAMPLE + STATIC_EFFECT;

i32 CvarInt(const char* name, i32 fallback)
{
    zulCvar* c = Cvar_Find(name);
    return c ? c->GetInt() : fallback;
}

bool InCyberspace()
{
    return player_in_cyberspace();
}

bool ResourcePresent(u32 id)
{
    // The range tests come before the cast to ResId, so an id that is too large is refused instead
    // of being cut down to some other resource.
    return id < RES_MAX_IDS && id <= res_highest_id && ResExists((ResId)id);
}

// Gives an empty string for a missing resource or an item number out of range, which callers take
// as the end of a text.
const char* Item(u32 id, i32 item)
{
    if (!ResourcePresent(id) || item < 0 || item > 0xFFFF)
        return "";
    return get_string_by_ref(RES_REF(id, item), nullptr, 0);
}

bool StaticSoundPlaying()
{
    for (const snd_voice_params& p : snd_params)
        if ((p.flags & SND_FLAG_IN_USE) && p.sample == STATIC_SAMPLE && p.voice)
            return true;
    return false;
}

void StartStaticSound()
{
    // A missing setting counts as 2, which keeps the sound off.
    if (CvarInt("audiolog_setting", 2) == 0 && !StaticSoundPlaying())
        play_sound_effect(STATIC_EFFECT, -1, 0, 0, 0);
}

GfxFont* ReaderFont()
{
    return (GfxFont*)ResGetPtr(603);
}

// Measures a piece of a longer string, copied out because the font call wants a terminated one.
// Pieces past 1023 characters are cut, and without a canvas or font the width is 0.
i32 Width(const char* text, size_t length)
{
    GfxCanvas* c = gfx_cur_canvas;
    if (!c || !c->font || length == 0)
        return 0;
    char buf[TEXT_SIZE];
    if (length >= sizeof buf)
        length = sizeof buf - 1;
    std::memcpy(buf, text, length);
    buf[length] = 0;
    i32 w = 0, h = 0;
    font_string_size(c->font, buf, &w, &h);
    return w;
}

i32 LineHeight()
{
    GfxCanvas* c = gfx_cur_canvas;
    if (!c || !c->font)
        return 6;
    i32 w = 0, h = 0;
    font_string_size(c->font, "X", &w, &h);
    // Never 0: the layout loop ends by moving down line by line, and a zero height would keep it
    // on the same line for good.
    return h > 0 ? h : 6;
}

i32 Outline()
{
    return fullscreen_view ? 1 : 0;
}

// Draws a word piece; soft hyphens (code 2) are not drawn.
void DrawPiece(const char* text, size_t length, i32 x, i32 y)
{
    char buf[TEXT_SIZE];
    size_t n = 0;
    for (size_t i = 0; i < length && n + 1 < sizeof buf; ++i)
        if (text[i] != 2)
            buf[n++] = text[i];
    buf[n] = 0;
    gfx_cur_canvas->colour = TEXT_COLOUR;
    ui_draw_string_outlined(buf, x, y, Outline());
}

bool IsSpace(char c)
{
    // Code 1 separates words like a blank.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 1;
}

bool EndsInSpace(const std::string& s)
{
    return !s.empty() && IsSpace(s.back());
}

// Message index of a delivery id, or -1 for ids outside the lists.
i32 MessageOfId(u16 id)
{
    // The high byte is the kind (0 e-mail, 1 log, 2 data) and the low byte the number within it:
    // 0x0103 is log 3, message EMAIL_FIRST_LOG + 3.
    const i32 kind = id >> 8, number = id & 0xFF;
    switch (kind)
    {
        case 0:
            return number < EMAIL_COUNT ? number : -1;
        case 1:
            return number < EMAIL_FIRST_DATA - EMAIL_FIRST_LOG ? EMAIL_FIRST_LOG + number : -1;
        case 2:
            return number < EMAIL_MESSAGES - EMAIL_FIRST_DATA ? EMAIL_FIRST_DATA + number : -1;
        default:
            return -1;
    }
}

i32 SenderOf(i32 message)
{
    const char* header = Item(EMAIL_RES_BASE + message, 0);
    for (const char* p = header; *p; ++p)
        if (*p == 'S' || *p == 's')
        {
            // The first S in the header decides. Only 0 to 31 is accepted, since email_deliver
            // uses the result as an index into the sender counts.
            const i32 s = std::atoi(p + 1);
            return s >= 0 && s <= 31 ? s : -1;
        }
    return -1;
}

i32 HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The offset (from item 4) of the long text's first item, or 0 without one.
i32 LongTextOffset(u32 id)
{
    // The short text runs from item 4 to an empty item, and a long text may follow that. With
    // items 4 and 5 filled, 6 empty and 7 filled, i stops at 6 and the result is 3, as 4 + 3 = 7.
    i32 i = 4;
    while (*Item(id, i))
        ++i;
    return *Item(id, i + 1) ? i + 1 - 4 : 0;
}

void RestoreMfdsShowing14()
{
    u8 m = 0xFF;
    while (mfd_find_next_showing(MFD_FUNC_EMAIL_READ, &m))
        mfd_restore_saved_function(m);
}

void PushPageCursors()
{
    // A region without a cursor stack is skipped.
    for (UiRegion* r : {&inventory_list_region[0], &inventory_list_region[1]})
        if (r->cursors)
            push_region_cursor(r, &page_cursor.base);
    refresh_cursor();
}
} // namespace

i32 email_current_message()
{
    const u16 m = player_state.message_field;
    return m < EMAIL_MESSAGES ? (i32)m : -1;
}

i32 email_video_of(u16 picture)
{
    if (picture == 0xFFFF || picture < 256)
        return -1;
    // Only six video mails exist: a larger number opens as a text message.
    return picture - 256 <= 5 ? picture - 256 : -1;
}

// Reads letter codes up to the first digit that belongs to none of them, then one or two decimal
// picture numbers. For "c1b i05 12 13" the colour is 0x1B, the chain 5 and the pictures 12 and 13.
// With release set, MFDs showing the message beyond the number its pictures need get their saved
// function back.
void email_parse_header(const char* header, EmailHeader* out, bool release)
{
    EmailHeader h{TEXT_COLOUR, {0xFFFF, 0xFFFF}, 0, false};
    const char* p = header ? header : "";
    while (*p && !std::isdigit((unsigned char)*p))
    {
        const char code = (char)std::tolower((unsigned char)*p++);
        if (code == ' ' || code == '\t')
            continue;
        i32 value = -1;
        // A letter takes up to two hex digits even if its value is not used here, as with the
        // sender's S; otherwise those digits would be read as a picture. The t takes none.
        if (code != 't')
            for (i32 k = 0; k < 2 && HexDigit(*p) >= 0; ++k, ++p)
                value = (value < 0 ? 0 : value * 16) + HexDigit(*p);
        if (code == 'c' && value >= 0)
            h.colour = (u8)value;
        else if (code == 'i' && value >= 0)
            h.chain = (u8)value;
        else if (code == 't')
            h.transient = true;
    }
    if (*p)
    {
        char* end = nullptr;
        const long a = std::strtol(p, &end, 10);
        // A single number serves both MFDs. A number outside 16 bits becomes 0xFFFF, no picture.
        h.picture[0] = h.picture[1] = (u16)(a < 0 || a > 0xFFFF ? 0xFFFF : a);
        while (end && (*end == ' ' || *end == '\t'))
            ++end;
        if (end && std::isdigit((unsigned char)*end))
        {
            const long b = std::strtol(end, nullptr, 10);
            h.picture[1] = (u16)(b < 0 || b > 0xFFFF ? 0xFFFF : b);
        }
    }
    if (release)
    {
        // MFDs the message needs: none without a picture, one when both numbers are the same, two
        // when they differ.
        const i32 keep = h.picture[0] == 0xFFFF ? 0 : h.picture[0] == h.picture[1] ? 1 : 2;
        i32 seen = 0;
        u8 m = 0xFF;
        while (mfd_find_next_showing(MFD_FUNC_EMAIL_READ, &m))
            if (++seen > keep)
                mfd_restore_saved_function(m);
    }
    if (out)
        *out = h;
}

void email_list_name(i32 message, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    buffer[0] = 0;
    if (message < 0 || message >= EMAIL_MESSAGES)
        return;
    const char* title = Item(EMAIL_RES_BASE + message, 1);
    // The low six bits are the message's number within its sender, given by email_deliver. When
    // set, the title is used as a format for that number.
    const i32 sender = message < EMAIL_COUNT ? player_state.message_state[message] & 0x3F : 0;
    if (sender != 0)
        ui_format_value(buffer, size, title, sender);
    else
        get_string_by_ref(RES_REF(EMAIL_RES_BASE + message, 1), buffer, size);
}

i32 email_list_colour(i32 message)
{
    if (message < 0 || message >= EMAIL_MESSAGES)
        return 89;
    // Bit 0x40 marks a message that has been read.
    return (player_state.message_state[message] & 0x40) ? 92 : 89;
}

// Marks a message as received and announces it. In the state byte 0x80 is received, 0x40 read, and
// the low six bits the e-mail's number within its sender.
void email_deliver(u16 id, bool announce)
{
    const i32 m = MessageOfId(id);
    if (m < 0)
        return;
    PlayerRecord& p = player_state;
    u8& state = p.message_state[m];
    const u16 kind = id >> 8;
    if (kind == 0)
    {
        const i32 s = SenderOf(m);
        // An e-mail is numbered only once, from its sender's running count: the sender's third
        // e-mail gets 3. The two flag bits are kept.
        if ((state & 0x3F) == 0 && s >= 0)
        {
            ++p.sender_count[s];
            state = (u8)((state & 0xC0) | (p.sender_count[s] & 0x3F));
        }
    }
    else if (kind == 1 && state == 0)
        ++p.message_group_count[(id & 0xFF) >> 4];
    // A repeated delivery stops here, so it brings no second message line, new-message mark or
    // announcement.
    if (state & 0x80)
        return;
    email_last_kind = kind;
    // Strings 26, 27 and 28 are the lines for kinds 0, 1 and 2.
    show_resource_message(RES_REF(STRINGS_871, 26 + kind));
    state |= 0x80;
    // Only e-mails set the new-message mark. Reading any message or switching the reader ware on
    // clears it.
    if (kind == 0)
    {
        p.hardware_status[WARE_READER] |= READER_STATUS_NEW_MESSAGE;
        p.quest_bits[READER_QUEST_BYTE] |= READER_QUEST_NEW_MESSAGE;
    }
    if (zulSocial::cManager)
        zulSocial::cManager->OnMessageReceived();
    inventory_request_redraw();
    email_announce((u16)m, announce);
}

void email_announce(u16 m, bool announce)
{
    reader_page = 0;
    reader_base = EMAIL_RES_BASE;
    reader_state = READER_NOTHING;
    if (m >= EMAIL_MESSAGES || !ResourcePresent(EMAIL_RES_BASE + m))
    {
        player_state.message_field = EMAIL_NO_MESSAGE;
        return;
    }
    EmailHeader h;
    email_parse_header(Item(EMAIL_RES_BASE + m, 0), &h, false);
    const bool video = email_video_of(h.picture[0]) >= 0;
    // A video message opens at once, even if announce is false.
    if (video)
        read_email_message(EMAIL_RES_BASE, m);
    if (!announce)
        return;
    player_state.message_field = m;
    reader_state = READER_NOTHING;
    mfd_set_slot_function(MFD_FUNC_EMAIL_READ, MFD_PANEL_SLOT, true, MFD_SLOT_IN_USE, true);
    // If the panel is already showing a text, the new message replaces it right away; otherwise it
    // waits for the player.
    if (!video && inventory_page == -10)
        read_email_message(0, m);
}

namespace
{
// The MFDs of a text message: its pictures and its place in a chain.
void ShowTextMail(const EmailHeader& h, i32 m, bool read_before)
{
    mfd_set_slot_function(MFD_FUNC_EMAIL_READ, MFD_PANEL_SLOT, true, MFD_SLOT_IN_USE, true);
    if (!read_before)
        reader_chain = m >= EMAIL_FIRST_DATA ? 0 : h.chain;
    if (h.transient)
        reader_flags |= 2;
    if (h.picture[0] == h.picture[1])
    {
        // One picture, or none, needs a single MFD. Its function is saved before the slot changes,
        // so closing the reader can bring it back.
        const u8 mfd = mfd_pick_and_release(MFD_FUNC_EMAIL_READ, MFD_PANEL_SLOT);
        mfd_save_current_function(mfd);
        // In cyberspace only MFD 1 may change its slot.
        if (!InCyberspace() || mfd == 1)
            mfd_change_slot(mfd, MFD_PANEL_SLOT);
    }
    else
    {
        // Two different pictures take both MFDs, each saved before it is switched.
        mfd_save_current_function(1);
        mfd_change_slot(1, MFD_PANEL_SLOT);
        mfd_save_current_function(0);
        if (!InCyberspace())
            mfd_change_slot(0, MFD_PANEL_SLOT);
        mfd_refresh(0);
        if (fullscreen_view)
            mfd_open_overlay(0);
    }
}
} // namespace

// Opens a text in the panel, plays its audio log and sets up its MFDs or video. A base of 0 keeps
// the current reader_base. An invalid number leaves no message selected and opens nothing.
void read_email_message(u16 base, i32 m)
{
    PlayerRecord& p = player_state;
    const bool long_text = CvarInt("terseness", 0) != 0;
    // reader_show_page counts up before it draws, so the first page becomes 1.
    reader_page = 0;
    if (base)
        reader_base = base;
    if (reader_base == READER_TEXT_BASE || m >= EMAIL_FIRST_DATA)
        reader_chain = 0;
    const bool is_message = reader_base == EMAIL_RES_BASE;
    // Added in 64 bits, so a large m cannot wrap round and pass the range test below.
    const i64 id = (i64)reader_base + m;
    if (m < 0 || (is_message && m >= EMAIL_MESSAGES) || id >= RES_MAX_IDS || !ResourcePresent((u32)id))
    {
        p.message_field = EMAIL_NO_MESSAGE;
        return;
    }
    reader_flags = 0;
    bool playing = false;
    if (is_message)
    {
        playing = audiolog_play(m) == 0;
        // The old read bit must be noted before the next statement sets it; ShowTextMail depends
        // on it.
        if (p.message_state[m] & 0x40)
            reader_flags |= 1;
        p.message_state[m] |= 0x40;
    }
    // The reader's own page is -10, so opening one text from another keeps the list page to go
    // back to.
    if (inventory_page >= 0)
        inventory_return_page = inventory_page;
    p.message_field = (u16)m;
    // While an audio log plays, the text takes over the panel only if audiolog_setting is 2.
    // Without a playing log it is shown whatever the setting.
    const bool takes_panel = !playing || CvarInt("audiolog_setting", 2) == 2;
    if (takes_panel)
    {
        inventory_set_page(-10);
        // Starts at the short text. With terseness nonzero a message starts at its long text
        // instead, or still at 0 if it has none.
        reader_state = 0;
        if (long_text && is_message)
            reader_state = (i8)LongTextOffset((u32)id);
        reader_carry.clear();
    }
    bool page_shown = false;
    if (is_message)
    {
        p.hardware_status[WARE_READER] &= (u8)~READER_STATUS_NEW_MESSAGE;
        p.quest_bits[READER_QUEST_BYTE] &= (u8)~READER_QUEST_NEW_MESSAGE;
        EmailHeader h;
        const bool read_before = reader_flags & 1;
        email_parse_header(Item((u32)id, 0), &h, false);
        const i32 video = email_video_of(h.picture[0]);
        if (video < 0)
            ShowTextMail(h, m, read_before);
        else if (takes_panel)
        {
            // The first page shows once; the video plays beside it. A video
            // the package cannot play leaves a text message.
            reader_show_page((u16)id, true);
            page_shown = true;
            if (vidmail_start((u8)video) != 0)
                ShowTextMail(h, m, read_before);
        }
    }
    if (takes_panel && !page_shown)
        reader_show_page((u16)id, is_message);
    else if (!takes_panel)
        inventory_request_redraw();
}

void reader_draw_footer(i32 x, i32 y, u8 flags)
{
    GfxCanvas* c = gfx_cur_canvas;
    if (!c)
        return;
    c->colour = FOOTER_COLOUR;
    c->font = ReaderFont();
    if (flags & 1)
        ui_draw_string_outlined(Item(STRINGS_871, 30), x + 1, y + 2, Outline());
    if (flags & 2)
    {
        char label[80], text[100];
        get_string_by_ref(RES_REF(STRINGS_871, 82), label, sizeof label);
        std::snprintf(text, sizeof text, "%s %d", label, (i32)reader_page);
        i32 w = 0, h = 0;
        font_string_size(c->font, text, &w, &h);
        // Right-aligned to x = 143: a label 40 wide starts at 103.
        ui_draw_string_outlined(text, 143 - w, y + 2, Outline());
    }
}

// Draws words from *x, *y on, wrapping at READER_WIDTH, until the text or the page ends. Returns
// null when all of it was drawn, otherwise a pointer into text where the next page goes on. The
// position is left behind the last word, so another item can continue the line. With end set, a
// short rest may still be squeezed in below.
const char* reader_layout_words(const char* text, i32* x, i32* y, bool end)
{
    const i32 line = LineHeight();
    const char* p = text;
    auto space = [&](char c)
    {
        if (c == '\n')
        {
            *y += line;
            *x = 0;
        }
        else
            *x += Width(c == 1 ? " " : &c, 1);
    };
    while (*p && IsSpace(*p))
        space(*p++);
    while (*y <= READER_HEIGHT - 1)
    {
        if (!*p)
            return nullptr;
        const char* w = p;
        while (*p && !IsSpace(*p))
            ++p;
        const size_t length = (size_t)(p - w);
        const i32 width = Width(w, length);
        if (*x + width <= READER_WIDTH)
        {
            DrawPiece(w, length, *x + 1, *y + 2);
            *x += width;
            while (*p && IsSpace(*p))
            {
                space(*p++);
                // A line break among the blanks can fill the page, and the blanks left over are
                // then not taken here.
                if (*y > READER_HEIGHT - 1)
                    break;
            }
            continue;
        }
        // Split at the last hyphen whose part and a drawn '-' still fit.
        const i32 dash = Width("-", 1);
        const char* split = nullptr;
        for (const char* h = w; h < p; ++h)
            if ((*h == '-' || *h == 2) && *x + Width(w, (size_t)(h - w)) + dash <= READER_WIDTH)
                split = h;
        // The hyphen must have text before it. For "self-made" this draws "self" and a "-", then
        // goes on with "made" on the next line; a soft hyphen becomes visible only this way.
        if (split && split > w)
        {
            DrawPiece(w, (size_t)(split - w), *x + 1, *y + 2);
            DrawPiece("-", 1, *x + 1 + Width(w, (size_t)(split - w)), *y + 2);
            *y += line;
            *x = 0;
            p = split + 1;
            continue;
        }
        if (*x == 0)
        {
            // A word wider than a whole line would never fit: it is drawn
            // cut at the edge rather than carried from page to page.
            DrawPiece(w, length, 1, *y + 2);
            *x = width;
            continue;
        }
        *y += line;
        *x = 0;
        // The word goes back to be tried again at the start of the next line.
        p = w;
    }
    // The page is full, but the text's last words fit on one line: they go on an extra line below
    // instead of a page of their own.
    if (end && Width(p, std::strlen(p)) < READER_WIDTH)
    {
        DrawPiece(p, std::strlen(p), 1, *y + 2);
        return nullptr;
    }
    return *p ? p : nullptr;
}

// Shows the next page of the open text; read_email_message calls it for the first page and the
// input handler for the later ones. It lays out the carried text first, then item after item until
// the page is full or an empty item ends the text.
void reader_show_page(u16 resource, bool is_message)
{
    ++reader_page;
    page_cursor_page = reader_page;
    page_cursor_build(reader_page == 1);
    if (!reader_cursor_pushed)
    {
        PushPageCursors();
        reader_cursor_pushed = 1;
    }
    if (!ResourcePresent(resource))
        return;
    PlayerRecord& p = player_state;
    if (is_message)
    {
        if (email_current_message() < 0)
            return;
        // The last page of a chained message was showing, so this press opens the follower. The
        // cursors are popped and the flag cleared first, because the follower's own first page
        // pushes them again.
        if (reader_state == READER_CHAIN)
        {
            inventory_clear_canvas();
            reader_state = READER_NOTHING;
            inventory_pop_region_cursors();
            reader_cursor_pushed = 0;
            read_email_message(0, reader_chain);
            // Set after the follower is opened, since closing the message's MFD panel clears this
            // flag.
            reader_static_sound = 1;
            StartStaticSound();
            return;
        }
    }
    if (reader_state == READER_NOTHING || reader_state == READER_CHAIN || !inventory_canvas.bm.bits)
        return;
    // The scale setting is forced only for this drawing and put back after canvas_pop.
    const u8 keep_force = ui_scale_force;
    ui_scale_force = UI_FORCE_ALL;
    inventory_clear_canvas();
    canvas_push(&inventory_canvas);
    gfx_cur_canvas->font = ReaderFont();
    // A message's items 0 to 3 are header, titles and footer, so its text begins at item 4; other
    // texts begin at 0.
    const i32 first = is_message ? 4 : 0;
    i32 x = 0, y = 0;
    bool ended = false, full = false;
    // Looks at reader_state at the moment of the call: once an item has been taken, this is the
    // item after it.
    auto next_empty = [&]() { return *Item(resource, first + reader_state) == 0; };
    if (!reader_carry.empty())
    {
        // Laid out from a copy, because rest points into that string while reader_carry is given
        // its new value.
        const std::string carry = reader_carry;
        const char* rest = reader_layout_words(carry.c_str(), &x, &y, next_empty());
        if (rest)
        {
            reader_carry = rest;
            full = true;
        }
        else
        {
            reader_carry.clear();
            x += Width(" ", 1);
            ended = next_empty();
        }
    }
    std::string pending;
    while (!full && !ended)
    {
        const char* item = Item(resource, first + reader_state);
        // Moved on before the layout, so next_empty tells whether the item in hand is the last
        // one.
        reader_state = (i8)(reader_state + 1);
        char expanded[TEXT_SIZE];
        const std::string combined = pending + item;
        expand_text_variables(combined.c_str(), expanded, sizeof expanded);
        std::string text = expanded;
        pending.clear();
        // Keeps the last word of one item apart from the first word of the next.
        if (!EndsInSpace(text) && !text.empty())
            text += ' ';
        if (text.empty())
        {
            ended = true;
            break;
        }
        const bool end = next_empty();
        const char* rest = reader_layout_words(text.c_str(), &x, &y, end);
        if (!rest)
        {
            if (end)
                ended = true;
            continue;
        }
        // A rest shorter than a line with more items to come is joined to the next item. It grows
        // until it is a line wide and is carried over, or until the text ends and the layout
        // squeezes it in.
        if (!end && Width(rest, std::strlen(rest)) < READER_WIDTH)
        {
            pending = rest;
            continue;
        }
        reader_carry = rest;
        full = true;
    }
    if (full)
        reader_draw_footer(x, y, 1);
    else
    {
        reader_base = EMAIL_RES_BASE;
        reader_state = READER_NOTHING;
        const i32 m = email_current_message();
        // A transient message loses its received and read bits but keeps its sender number: 0xC3
        // becomes 0x03. A later delivery then announces it again under the same number.
        if (is_message && m >= 0 && (reader_flags & 2))
            p.message_state[m] &= 0x3F;
        if (reader_chain)
        {
            // Replaces READER_NOTHING, so the next press opens the follower instead of closing the
            // text.
            reader_state = READER_CHAIN;
            gfx_cur_canvas->colour = FOOTER_COLOUR;
            ui_draw_string_outlined(Item(STRINGS_871, 30), 0, y + LineHeight(), Outline());
        }
    }
    canvas_pop();
    ui_scale_force = keep_force;
    tw_printf("Reader: page %d of text %d%s\n", (int)reader_page, (int)resource, full ? "" : ", the end");
}

// Ends the reading and gives the MFDs back. The inventory page is not changed here; the caller
// chooses it.
void reader_close()
{
    player_state.message_field = EMAIL_NO_MESSAGE;
    inventory_pop_region_cursors();
    reader_cursor_pushed = 0;
    reader_state = READER_NOTHING;
    RestoreMfdsShowing14();
}

namespace
{
// The last left click on the panel while no text was shown: the click that
// may have opened one from its line.
struct PanelClick
{
    i64 time;
    i16 x, y;
    bool valid;
};
PanelClick s_opening_click;

// Whether a press on the open text is the second click of a double click
// whose first click opened it. The two are a double click to the player even
// when the UI paired the first with an earlier click (and so passed the
// second on as a plain press): it must not turn the page or close the text.
// The record is used up either way.
bool SecondClickOfOpening(const UiEvent* event)
{
    const PanelClick c = s_opening_click;
    s_opening_click.valid = false;
    if (!c.valid || !(event->mouse.action & UI_MOUSE_PRESS(0)))
        return false;
    const i64 dt = ui_clock_ms() - c.time;
    // It counts as a double click within the UI's double-click time and at most 5 units apart on
    // either axis; a clock that ran backwards does not count.
    return dt >= 0 && dt <= ui_double_click_ms() && std::abs(event->ux - c.x) <= 5 &&
           std::abs(event->uy - c.y) <= 5;
}
} // namespace

// While a text is open, a mouse press or the space bar turns the page, or closes the text after
// its last page. On the other pages clicks are only noted and passed on to the list. With an
// object on the cursor nothing is taken, so the panel can still receive it.
bool reader_input_handler(UiEvent* event, UiRegion*, void*)
{
    if (object_on_cursor)
        return false;
    if (inventory_page == -10)
    {
        if (event->type == UI_EVENT_MOUSE_MOTION)
            return true;
        const i32 m = email_current_message();
        if (m < 0)
            return false;
        if (event->type == UI_EVENT_MOUSE_BUTTON)
        {
            const u16 presses = UI_MOUSE_PRESS(0) | UI_MOUSE_PRESS(1) | UI_MOUSE_PRESS(2);
            // A double click the UI saw completes the opening click itself.
            if (event->mouse.action & UI_MOUSE_DCLICK(0))
                s_opening_click.valid = false;
            // Releases over an open text are swallowed, so they do not reach what lies beneath.
            if (!(event->mouse.action & presses))
                return true;
            if (SecondClickOfOpening(event))
                return true;
        }
        else if (event->type == UI_EVENT_KEY)
        {
            if (!(event->key.down && event->key.code == ' '))
                return false;
        }
        else
            return false;
        // Nothing is left to show: the text closes and the list page from before it returns.
        if (reader_state == READER_NOTHING)
        {
            reader_close();
            inventory_set_page(inventory_return_page);
        }
        else
            reader_show_page((u16)(reader_base + player_state.message_field), reader_base == EMAIL_RES_BASE);
        return true;
    }
    // Noted before the list handles the click, because that same click may open a text.
    if (event->type == UI_EVENT_MOUSE_BUTTON &&
        (event->mouse.action & (UI_MOUSE_PRESS(0) | UI_MOUSE_DCLICK(0))))
        s_opening_click = {ui_clock_ms(), event->ux, event->uy, true};
    // The panel has left the text's page while its cursors are still pushed, so the reader is
    // closed now.
    if (reader_cursor_pushed)
        reader_close();
    // Returning false lets the list's own handler act on the click.
    return false;
}

void reader_install_handler(UiRegion* region)
{
    if (!region || !region->r)
        return;
    i32 id = 0;
    install_region_handler(region, UI_EVENT_KEY | UI_EVENT_MOUSE_BUTTON | UI_EVENT_MOUSE_MOTION,
                           &reader_input_handler, nullptr, &id);
}

namespace
{
// The inventory reaches the reader through this interface; each method only passes the call on to
// a function of the reader.
class ReaderForInventory final : public InventoryMail
{
public:
    void ReaderWareOn(bool act) override { reader_ware_on(act); }
    void ReaderWareOff(bool act) override { reader_ware_off(act); }
    void Deliver(u16 id, bool announce) override { email_deliver(id, announce); }
    void Read(u16 base, i32 message) override { read_email_message(base, message); }
    i32 ListColour(i32 message) override { return email_list_colour(message); }
    void ListName(i32 message, char* buffer, size_t size) override { email_list_name(message, buffer, size); }
    void InstallListHandler(UiRegion* region) override { reader_install_handler(region); }
};
// Its address is handed to Install, so it lives as long as the program.
ReaderForInventory s_for_inventory;
} // namespace

void email_install_inventory_mail()
{
    Install(&s_for_inventory);
}

// Sets the reader's variables back to their start values. Unlike reader_close it pops no cursors
// and restores no MFDs, so it suits a state where neither is in use.
void email_reader_reset()
{
    s_opening_click = PanelClick{};
    reader_base = EMAIL_RES_BASE;
    reader_state = READER_NOTHING;
    reader_page = 0;
    reader_carry.clear();
    reader_chain = 0;
    reader_flags = 0;
    reader_cursor_pushed = 0;
    reader_static_sound = 0;
    email_last_kind = 0;
}
