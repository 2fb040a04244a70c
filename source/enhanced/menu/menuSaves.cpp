// The new game page (name entry, difficulty), the save list and the load
// and save pages with their eight slots.
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "source/enhanced/menu/menuPages.h"
#include "source/enhanced/menu/pws.h"
#include "source/host/vdFile.h"
#include "source/host/vdText.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "source/tarvo/gamesys/menuSaveSteps.h"
#include "source/tarvo/gamesys/saveSlots.h"
#include "source/tarvo/neural/hud/messageLineSteps.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/common/hash.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/social/social.h"
#include "source/tarvo/core/gameState.h"

char menu_save_names[MENU_SAVE_SLOTS][MENU_SAVE_NAME_SIZE];
i32 menu_failed_starts;
i32 menu_name_flash_end;
const char menu_allowed_name_chars[] = "0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ";

namespace
{
const i32 kMenuStrings = 2150;
const i32 kNameMax = PLAYER_NAME_SIZE - 1;

char* player_name()
{
    return player_state.name;
}

u8* difficulty()
{
    return player_state.difficulty;
}

i32 ticks()
{
    return (i32)game_tick_counter;
}

void begin_page(i32 n, u32 background)
{
    pws_open_page(n);
    pws_container_stack.Push(pws_current);
    pws_current = &pws_containers[n];
    pws_containers[n].background = background;
    pws_containers[n].has_background = 1;
}

void end_page()
{
    pws_current = pws_container_stack.Top();
    pws_container_stack.Pop();
}

PwsLabel* label(i32 kind, i32 id, i32 x0, i32 y0, i32 x1, i32 y1, u32 text)
{
    PwsLabel* l =
        (PwsLabel*)pws_add_widget(kind, id, x0, y0, x1 - x0, y1 - y0, kind == PWS_BUTTON, kind == PWS_BUTTON);
    l->text_ref = text;
    return l;
}

// The first bytes of a save's comment as its name: UTF-8 after a byte-order
// mark, else 8-bit text. Bounded by the comment's size and the name's, cut
// at a character boundary, always terminated.
void comment_to_name(const u8* data, i32 size, char* name)
{
    name[0] = 0;
    i32 n = size < MENU_SAVE_NAME_SIZE ? size : MENU_SAVE_NAME_SIZE;
    if (n >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
    {
        i32 len = 0;
        while (3 + len < n && len < MENU_SAVE_NAME_SIZE - 1 && data[3 + len])
            ++len;
        // A sequence cut by the bound is dropped whole.
        i32 end = len;
        i32 k = len;
        while (k > 0 && (data[3 + k - 1] & 0xC0) == 0x80)
            --k;
        if (k > 0)
        {
            u8 lead = data[3 + k - 1];
            i32 need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (k - 1 + need > len)
                end = k - 1;
        }
        memcpy(name, data + 3, (size_t)end);
        name[end] = 0;
        return;
    }
    char raw[MENU_SAVE_NAME_SIZE + 1];
    memcpy(raw, data, (size_t)n);
    raw[n] = 0;
    vd_cp_to_utf8(name, raw, MENU_SAVE_NAME_SIZE);
}

bool held_by(ResId id, int slot)
{
    return ResExists(id) && res_desc_table[id].file_slot == slot;
}

// The resource's data when the file in the slot holds it, loaded on demand.
const u8* load_from(ResId id, int slot)
{
    if (!held_by(id, slot))
        return nullptr;
    if (!res_desc_table[id].data)
        ResLoadResource(id, nullptr);
    return (const u8*)res_desc_table[id].data;
}

void fit_name()
{
    char* name = player_name();
    GfxFont* font = pws_canvas.font ? pws_canvas.font : pws_fonts[1];
    if (!font)
        return;
    size_t n = strlen(name);
    while (n > 0 && font_string_width(font, name) >= 296)
        name[--n] = 0;
}
} // namespace

namespace
{
enum SlotState : u8
{
    SLOT_EMPTY,
    SLOT_SAVE,
    SLOT_BAD_VERSION,
    SLOT_FOREIGN,
    SLOT_DAMAGED,
};

// What the list last found in each slot, by the file's bytes: a file that
// has not changed is not read as a save again, so its problem is logged
// once and not at every list rebuild.
struct SlotMemo
{
    bool known;
    u32 crc;
    i64 size;
    SlotState state;
    char name[MENU_SAVE_NAME_SIZE];
};
SlotMemo g_slot_memo[MENU_SAVE_SLOTS];
SlotState g_slot_state[MENU_SAVE_SLOTS];
// The names the save page edits: the list's label of a slot without a
// loadable save ("<< DAMAGED >>" ...) is no name to save under.
char g_edit_names[MENU_SAVE_SLOTS][MENU_SAVE_NAME_SIZE];

const i32 kLoadMessageId = 9;
char g_load_message[96];

// CRC-32 and size of the file's bytes; false when it cannot be read.
bool file_stamp(const Datapath* dp, const char* file, u32* crc, i64* size)
{
    vdGameFile* f = datapath_open_file(dp, file, "rb");
    if (!f)
        return false;
    *size = vd_fsize(f);
    *crc = 0;
    u8 buffer[16384];
    for (size_t got; (got = vd_fread(buffer, 1, sizeof buffer, f)) > 0;)
        *crc = zulCRC32::Update(buffer, (u32)got, *crc);
    vd_fclose(f);
    return *size >= 0;
}

void log_damaged(const char* file, const char* problem)
{
    if (zulPlatform::cApp)
        zulPlatform::cApp->Warning("Saved game %s is damaged and cannot be loaded: %s\n", file, problem);
}

// Reads slot i's file as the save list shows it.
SlotState read_slot(const char* file, char* name)
{
    name[0] = 0;
    int slot = ResOpenResFile(file, RES_OPEN_READ, false, true);
    if (slot < 0)
    {
        log_damaged(file, "not a readable resource file");
        return SLOT_DAMAGED;
    }
    const u8* marker = load_from(3999, slot);
    u32 mark = 0;
    if (marker && res_desc_table[3999].size_in_memory >= 4)
        memcpy(&mark, marker, 4);
    SlotState state = SLOT_FOREIGN;
    if (held_by(550, slot))
        state = SLOT_BAD_VERSION;
    else if ((mark == 8738 || mark == 17476) && held_by(4000, slot))
    {
        const u8* comment = load_from(4000, slot);
        if (comment)
            comment_to_name(comment, res_desc_table[4000].size_in_memory, name);
        state = SLOT_SAVE;
    }
    ResCloseResFile(slot, true);
    // The load's own check of every record and of the check value, so a
    // save that would be refused is shown as damaged.
    char problem[160];
    if (state == SLOT_SAVE && !game_save_file_check(file, problem, (i32)sizeof problem))
    {
        log_damaged(file, problem);
        state = SLOT_DAMAGED;
    }
    return state;
}

void set_load_message(const char* text)
{
    snprintf(g_load_message, sizeof g_load_message, "%s", text);
    pws_mark_dirty();
}
} // namespace

void menu_forget_save_list()
{
    std::memset(g_slot_memo, 0, sizeof g_slot_memo);
}

void menu_build_save_list()
{
    menu_saved_slots = 0;
    set_load_message("");
    for (i32 i = 0; i < MENU_SAVE_SLOTS; ++i)
    {
        char* name = menu_save_names[i];
        name[0] = 0;
        g_slot_state[i] = SLOT_EMPTY;
        char file[32];
        snprintf(file, sizeof file, "savgam%02d.dat", i);
        const Datapath* dp = datapath_find("savegame");
        u32 crc = 0;
        i64 size = 0;
        if (!dp || !datapath_file_exists(dp, file) || !file_stamp(dp, file, &crc, &size))
            continue;
        SlotMemo& memo = g_slot_memo[i];
        if (!memo.known || memo.crc != crc || memo.size != size)
        {
            memo.state = read_slot(file, memo.name);
            memo.crc = crc;
            memo.size = size;
            memo.known = true;
        }
        g_slot_state[i] = memo.state;
        switch (memo.state)
        {
            case SLOT_SAVE:
                snprintf(name, MENU_SAVE_NAME_SIZE, "%s", memo.name);
                menu_saved_slots |= 1u << i;
                break;
            case SLOT_BAD_VERSION:
                snprintf(name, MENU_SAVE_NAME_SIZE, "<< BAD VERSION >>");
                break;
            case SLOT_DAMAGED:
                snprintf(name, MENU_SAVE_NAME_SIZE, "<< DAMAGED >>");
                break;
            case SLOT_FOREIGN:
            {
                const char* foreign = ResExists(2176) ? (const char*)ResGetRefPtr(RES_REF(2176, 26)) : "?";
                snprintf(name, MENU_SAVE_NAME_SIZE, "<< %s >>", foreign ? foreign : "?");
                break;
            }
            case SLOT_EMPTY:
                break;
        }
    }
    for (i32 i = 0; i < MENU_SAVE_SLOTS; ++i)
        snprintf(g_edit_names[i], MENU_SAVE_NAME_SIZE, "%s",
                 g_slot_state[i] == SLOT_SAVE ? menu_save_names[i] : "");
    pws_mark_dirty();
}

void menu_build_new_game_page()
{
    begin_page(MENU_NEW_GAME, RES_REF(0x26C, 1));
    pws_style_font = 1;
    pws_style_normal = 87;
    label(PWS_LABEL, 0, 158, 40, 558, 74, RES_REF(kMenuStrings, 147));
    pws_style_normal = 51;
    pws_style_focus = 51;
    pws_style_selected = 151;
    label(PWS_LABEL, 52, 114, 117, 244, 151, RES_REF(kMenuStrings, 206));
    pws_style_normal = 55;
    pws_style_selected = 2;
    PwsLabel* value = label(PWS_LABEL, 0, 246, 117, 542, 151, 0);
    value->text = player_name();
    static const i16 kCatX[4] = {48, 360, 48, 360}, kCatY[4] = {174, 174, 301, 301};
    static const i16 kDescX[4] = {30, 342, 30, 342}, kDescY[4] = {215, 215, 342, 342};
    for (i32 k = 0; k < 4; ++k)
        label(PWS_BUTTON, 1 + k, kCatX[k], kCatY[k], kCatX[k] + 168, kCatY[k] + 36,
              RES_REF(kMenuStrings, 207 + k));
    pws_style_font = 2;
    for (i32 k = 0; k < 4; ++k)
        label(PWS_LABEL, 30 + k, kDescX[k], kDescY[k], kDescX[k] + 280, kDescY[k] + 12, 0);
    pws_style_font = 1;
    static const char* const kDigits[4] = {"0", "1", "2", "3"};
    for (i32 k = 0; k < 4; ++k)
        for (i32 v = 0; v < 4; ++v)
        {
            i32 x = ((k & 1) ? 362 : 50) + 64 * v, y = k < 2 ? 232 : 359;
            PwsLabel* b = (PwsLabel*)pws_add_widget(PWS_BUTTON, 10 + 4 * k + v, x, y, 50, 52, 1, 0);
            b->text = kDigits[v];
            b->text_dx = v == 0 ? 10 : 8;
            b->text_dy = 7;
            b->selected_colour = 51;
        }
    label(PWS_BUTTON, 50, 110, 436, 232, 472, RES_REF(kMenuStrings, 211));
    label(PWS_BUTTON, 51, 348, 436, 604, 472, RES_REF(kMenuStrings, 146));
    end_page();
}

namespace
{
// The head of the load and the save page: background, title and the slots'
// style.
void begin_slot_page(i32 page, u32 title)
{
    begin_page(page, RES_REF(0x26C, 2));
    pws_style_font = 1;
    pws_style_normal = 87;
    label(PWS_LABEL, 0, 158, 52, 558, 86, title);
    pws_style_normal = 55;
    pws_style_focus = 51;
    pws_style_font = 2;
}

// Slot n's line: framed (an empty slot still shows where it is), its name
// 40 in and 16 down.
PwsWidget* add_slot(i32 kind, i32 n)
{
    PwsWidget* w = pws_add_widget(kind, n, 160, 148 + 41 * (n - 1), 336, 40, 1, 1);
    w->text_dx = 40;
    w->text_dy = 16;
    w->framed = 1;
    return w;
}
} // namespace

void menu_build_load_page()
{
    begin_slot_page(MENU_LOAD, RES_REF(kMenuStrings, 149));
    for (i32 n = 1; n <= MENU_SAVE_SLOTS; ++n)
        ((PwsLabel*)add_slot(PWS_BUTTON, n))->text = menu_save_names[n - 1];
    // Why the slot just chosen cannot be loaded, between the title and the
    // slots.
    PwsLabel* message = label(PWS_LABEL, kLoadMessageId, 160, 104, 496, 136, 0);
    message->text = g_load_message;
    end_page();
}

void menu_build_save_page()
{
    begin_slot_page(MENU_SAVE, RES_REF(kMenuStrings, 150));
    for (i32 n = 1; n <= MENU_SAVE_SLOTS; ++n)
    {
        PwsTextField* f = (PwsTextField*)add_slot(PWS_TEXTFIELD, n);
        f->text = g_edit_names[n - 1];
        f->max_len = MENU_SAVE_NAME_SIZE - 1;
    }
    end_page();
}

bool menu_platform_name_taken;

void menu_take_platform_name()
{
    if (menu_platform_name_taken)
        return;
    menu_platform_name_taken = true;
    zulSocialSignIn* sign_in = zulSocial::cSignIn;
    // The generic sign-in's "Player(n)" is no name of the player's.
    if (!sign_in || typeid(*sign_in) == typeid(zulSocialSignIn) || !sign_in->IsSignedIn(0))
        return;
    zulStr user;
    sign_in->GetUserName(user, 0);
    char* name = player_name();
    size_t n = 0;
    for (u64 i = 0; i < user.Length() && n < (size_t)kNameMax; ++i)
        if (user[i] && strchr(menu_allowed_name_chars, user[i]))
            name[n++] = user[i];
    if (n == 0)
        return;
    name[n] = 0;
    fit_name();
}

void menu_refresh_difficulty()
{
    u8* levels = difficulty();
    for (i32 k = 0; k < 4; ++k)
    {
        i32 v = levels[k] & 3;
        if (PwsWidget* d = pws_find_widget(&pws_containers[MENU_NEW_GAME], 30 + k))
            ((PwsLabel*)d)->text_ref = RES_REF(kMenuStrings, 172 + 4 * k + v);
        for (i32 l = 0; l < 4; ++l)
            if (PwsWidget* b = pws_find_widget(&pws_containers[MENU_NEW_GAME], 10 + 4 * k + l))
                b->selected = l == v;
    }
    pws_mark_dirty();
}

void menu_new_game_key(i32 key, i32 character)
{
    pws_mark_dirty();
    if (key == ZUL_KEY_RIGHT || key == ZUL_KEY_LEFT)
    {
        PwsWidget* f = pws_focus;
        if (f && f->kind == PWS_BUTTON && f->id >= 1 && f->id <= 4 &&
            f->parent == &pws_containers[MENU_NEW_GAME])
        {
            u8* levels = difficulty();
            i32 k = f->id - 1;
            levels[k] = (u8)((levels[k] + (key == ZUL_KEY_RIGHT ? 1 : 3)) & 3);
            menu_refresh_difficulty();
        }
        return;
    }
    char* name = player_name();
    size_t n = strlen(name);
    if (character > 0 && character < 128 && strchr(menu_allowed_name_chars, character) &&
        n < (size_t)kNameMax)
    {
        name[n] = (char)character;
        name[n + 1] = 0;
    }
    if (key == ZUL_KEY_BACKSPACE)
    {
        n = strlen(name);
        if (n > 0)
            name[n - 1] = 0;
    }
    else
        fit_name();
}

void menu_new_game_activate(i32 widget_id)
{
    if (widget_id >= 10 && widget_id <= 25)
    {
        i32 k = (widget_id - 10) / 4, v = (widget_id - 10) % 4;
        difficulty()[k] = (u8)v;
        menu_refresh_difficulty();
        return;
    }
    if (widget_id == 51)
    {
        menu_show_page(MENU_INTRO);
        return;
    }
    if (widget_id != 50)
        return;
    char* name = player_name();
    if (name[0])
    {
        menu_state.keep_palette = true;
        game_load_slot(SAVE_SLOT_NEW_GAME);
        return;
    }
    if (menu_name_flash_end == 0)
    {
        if (PwsWidget* l = pws_find_widget(&pws_containers[MENU_NEW_GAME], 52))
            l->selected = 1;
        menu_name_flash_end = ticks() + 100;
    }
    if (++menu_failed_starts == 5)
        snprintf(name, PLAYER_NAME_SIZE, "Operative");
    pws_mark_dirty();
}

void menu_update_name_flash()
{
    if (menu_name_flash_end == 0 || ticks() < menu_name_flash_end)
        return;
    menu_name_flash_end = 0;
    if (PwsWidget* l = pws_find_widget(&pws_containers[MENU_NEW_GAME], 52))
        l->selected = 0;
    if (menu_current_page() == MENU_NEW_GAME)
        pws_mark_dirty();
}

void menu_load_activate(i32 widget_id)
{
    if (widget_id < 1 || widget_id > MENU_SAVE_SLOTS)
        return;
    const i32 slot = widget_id - 1;
    menu_state.keep_palette = true;
    if (game_load_slot(slot))
        return;
    menu_state.keep_palette = false;
    // Refused: the game goes on as it was, and the player is told why. A
    // save the list showed as whole may have changed since: listed again.
    const SlotState shown = g_slot_state[slot];
    if (shown == SLOT_EMPTY)
        return;
    if (shown == SLOT_SAVE)
        menu_build_save_list();
    if (shown == SLOT_BAD_VERSION || shown == SLOT_FOREIGN)
        set_load_message("This saved game cannot be loaded.");
    else
        set_load_message("This saved game is damaged and cannot be loaded.");
}

void menu_save_activate(i32 widget_id)
{
    if (widget_id < 1 || widget_id > MENU_SAVE_SLOTS)
        return;
    i32 slot = widget_id - 1;
    // Leaving the full-screen view for the menu switched its ware off: the
    // save holds it on, so that loading it brings that view back.
    u8* full_view = menu_entered_from() == 1 ? &player_state.hardware_status[WARE_FULLSCREEN] : nullptr;
    if (full_view)
        *full_view |= WARE_STATUS_ON;
    char* name = g_edit_names[slot];
    if (!name[0])
        snprintf(name, MENU_SAVE_NAME_SIZE, "Saved Game %d", slot);
    bool saved = game_save_to_slot(slot, name);
    if (full_view)
        *full_view &= (u8)~WARE_STATUS_ON;
    if (saved)
    {
        menu_saved_slots |= 1u << slot;
        snprintf(menu_save_names[slot], MENU_SAVE_NAME_SIZE, "%s", name);
        if (zulPlatform::cApp)
            zulPlatform::cApp->Printf("Saved the game in slot %d: \"%s\"\n", slot, name);
    }
    else
    {
        // The save's own result decides what the player is told: the failure
        // with its reason when the save gives one.
        const char* why = game_save_load_problem();
        const char* failed = (const char*)ResFindRefPtr(RES_REF(kMenuStrings, 171));
        if (why && why[0])
        {
            char text[256];
            snprintf(text, sizeof text, "%s: %s", failed && failed[0] ? failed : "Saving failed", why);
            message_line_text(text);
        }
        else
            message_line_show(RES_REF(kMenuStrings, 171));
        if (zulPlatform::cApp)
            zulPlatform::cApp->Warning("The game was not saved in slot %d: %s\n", slot,
                                       why && why[0] ? why : "?");
        menu_saved_slots &= ~(1u << slot);
    }
    menu_show_page(MENU_RETURN_TO_GAME);
}
