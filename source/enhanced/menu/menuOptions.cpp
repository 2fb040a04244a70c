// The options pages: controls, key bindings in eight groups, video and
// display, audio and general settings, each row editing a console variable.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "source/enhanced/menu/menuPages.h"
#include "source/enhanced/menu/pws.h"
#include "source/host/vdGameHooks.h"
#include "source/enhanced/vdMission.h"
#include "source/enhanced/vdResTable.h"
#include "source/libraries/res/res.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/platform/midiOut.h"
#include "zulEngine/source/platform/renderBackEnds.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/video.h"
#include "source/tarvo/core/gameState.h"

// An index into g_modes, or -1 when no listed mode matches the window.
i32 menu_selected_mode = -1;
// The group shown on the bindings page, 0 to 7. Group g has button 20 + g, page 29 + g and scroll
// pane 40 + g, so group 3 uses 23, 32 and 43.
i32 menu_binding_group;

namespace
{
const i32 kStrings = 2150;

u32 S(i32 n)
{
    return RES_REF(kStrings, n);
}

// Tables of string references end with 0, as the text tables end with null, so they are passed
// without a count.
const u32 kOffOn[] = {S(189), S(190), 0};

// Lists made at the build; their text tables end with a null entry.
std::vector<std::string> g_mode_texts, g_midi_names, g_midi_values, g_language_values;
// These point into the string vectors above. They have to be rebuilt whenever those vectors
// change, and filled only once the strings are complete.
std::vector<const char*> g_midi_name_ptrs, g_midi_value_ptrs, g_language_value_ptrs;
std::vector<u32> g_language_refs;
// Runs parallel to g_mode_texts: the same index gives the mode and its text.
zulDisplayModeList g_modes;
// The bindings page's hint, and the note that takes its place when a key
// just bound already drives other commands.
PwsLabel* g_binding_hint;
// Static storage, so that the text is still there while the hint label shows it.
char g_binding_note[256];

// Makes container n the current one until the matching end(). Scroll panes pass false for page,
// because pws_add_scroll_pane has already set them up and no page is to be opened.
void begin(i32 n, bool page = true)
{
    if (page)
        pws_open_page(n);
    pws_container_stack.Push(pws_current);
    pws_current = &pws_containers[n];
}

// Returns to the container that was current before the matching begin(), so the calls have to pair
// up.
void end()
{
    pws_current = pws_container_stack.Top();
    pws_container_stack.Pop();
}

// Takes corners and stores a size. Buttons alone get the two trailing flags on; labels have them
// off.
PwsLabel* add_label(i32 kind, i32 id, i32 x0, i32 y0, i32 x1, i32 y1, u32 text)
{
    bool active = kind == PWS_BUTTON;
    PwsLabel* l = (PwsLabel*)pws_add_widget(kind, id, x0, y0, x1 - x0, y1 - y0, active, active);
    l->text_ref = text;
    return l;
}

void add_frame(u32 art, i32 x, i32 y)
{
    PwsImage* i = (PwsImage*)pws_add_widget(PWS_IMAGE, 0, x, y, 0, 0, 0, 0);
    i->art = art;
}

// Lays out the left part of option row k. Rows are 24 apart from y 96, so row 3 sits at y 168. The
// label uses style 178, and the styles are then set to 55 and 51 for the control that the caller
// adds next.
void row_label(i32 k, u32 text)
{
    i32 y = 96 + 24 * k;
    pws_style_normal = 178;
    pws_style_font = 0;
    add_label(PWS_LABEL, 0, 60, y, 312, y + 14, text);
    add_frame(RES_REF(0x26C, 5), 312, y - 4);
    pws_style_normal = 55;
    pws_style_focus = 51;
}

// The entries come either as string references in refs or as plain strings in texts, with null for
// the other. The values table, when given, pairs each entry with a value for the cvar. An id is
// needed only for a row that is looked up later, such as the language row.
void choice_row(i32 k, u32 text, const char* cvar, const u32* refs, const char* const* texts = nullptr,
                const char* const* values = nullptr, i32 id = 0)
{
    row_label(k, text);
    // Repeats row_label's formula for y so that the control lines up with its label; a change to
    // the row spacing has to be made in both, and in slider_row.
    pws_add_choice_tables(id, 320, 96 + 24 * k, 308, cvar, refs, texts, values);
}

void slider_row(i32 k, u32 text, const char* cvar, i32 min, i32 max, i32 step, i32 width)
{
    row_label(k, text);
    pws_add_slider(96 + 24 * k, width, cvar, min, max, step);
}

// Callers put the frame 8 left of the text and 4 above it, as with text at 120, 96 and its frame
// at 112, 92.
void sub_button(i32 id, i32 x0, i32 y0, i32 x1, i32 y1, u32 text, u32 frame, i32 fx, i32 fy)
{
    add_frame(frame, fx, fy);
    pws_style_normal = 55;
    pws_style_focus = 51;
    pws_style_font = 0;
    add_label(PWS_BUTTON, id, x0, y0, x1, y1, text);
}

// The string each key-binding row shows, named by the command it binds.
enum BindingLabel : i32
{
    // group 0, walking
    LABEL_STAND = 158,
    LABEL_CROUCH = 159,
    LABEL_PRONE = 160,
    LABEL_FORWARD = 161,
    LABEL_BACK = 63,
    LABEL_SLIDELEFT = 162,
    LABEL_SLIDERIGHT = 163,
    LABEL_ROTATELEFT = 164,
    LABEL_ROTATERIGHT = 165,
    LABEL_JUMP = 64,
    LABEL_LEANUP = 65,
    LABEL_LEANLEFT = 166,
    LABEL_LEANRIGHT = 167,
    LABEL_EYEUP = 168,
    LABEL_EYEDOWN = 169,
    LABEL_RUNLEFT = 66,
    LABEL_RUNRIGHT = 67,
    LABEL_SPEED = 68,
    LABEL_TOGGLE_SPEED = 69,
    LABEL_LEVELEYE = 170,
    LABEL_USE_DRUG = 49,
    LABEL_SELECT_DRUG = 50,

    // group 1, flying
    LABEL_THRUST = 70,
    LABEL_CLIMB = 71,
    LABEL_DIVE = 72,
    LABEL_BANKLEFT = 73,
    LABEL_BANKRIGHT = 74,
    LABEL_CLIMBLEFT = 75,
    LABEL_CLIMBRIGHT = 76,
    LABEL_DIVELEFT = 77,
    LABEL_DIVERIGHT = 78,
    LABEL_ROLLLEFT = 79,
    LABEL_ROLLRIGHT = 80,
    LABEL_USE_MISC_SOFT = 143,
    LABEL_SELECT_MISC_SOFT = 144,

    // group 2, weapons
    LABEL_FIRE = 155,
    LABEL_RELOAD_WEAPON_0 = 15,
    LABEL_RELOAD_WEAPON_1 = 16,
    LABEL_ARM_GRENADE = 17,
    LABEL_SELECT_GRENADE = 18,
    LABEL_CYCLE_WEAPONS_NEXT = 19,
    LABEL_CYCLE_WEAPONS_PREV = 20,

    // group 3, mouse and view
    LABEL_CLICK1 = 31,
    LABEL_CLICK2 = 32,
    LABEL_DCLICK1 = 33,
    LABEL_TOGGLE_FREELOOK = 34,
    LABEL_QUICKPICKUP = 35,
    LABEL_DCLICKMOD = 36,
    LABEL_MAP_VIEW = 37,
    LABEL_NORMAL_VIEW = 38,
    LABEL_FULL_VIEW = 39,
    LABEL_CLEAR_FULLSCREEN = 40,
    LABEL_TOGGLE_OLH = 41,
    LABEL_TOGGLE_VIEW = 42,
    LABEL_HUD_COLOR = 156,
    LABEL_AUDIOLOG_CANCEL = 43,

    // group 4, side icons
    LABEL_SIDE_ICON_0 = 3, // to 12, "side_icon 0" to "side_icon 9"
    LABEL_LANTERN_CHANGE_SETTING = 13,
    LABEL_SHIELD_CHANGE_SETTING = 14,

    // group 5, inventory and MFD
    LABEL_INVENT_PAGE_0 = 51,
    LABEL_INVENT_PAGE_1 = 52,
    LABEL_MFD_BUTTON_0 = 53, // to 62, "mfd_button 0" to "mfd_button 9"

    // group 6, keypad
    LABEL_KEYPAD_0 = 21, // to 30, "keypad 0" to "keypad 9"

    // group 7, game
    LABEL_LOAD_GAME = 149,
    LABEL_SAVE_GAME = 150,
    LABEL_PAUSE = 157,
    LABEL_GAMMA_DOWN = 44,
    LABEL_GAMMA_UP = 45,
    LABEL_TOGGLE_MUSIC = 46,
    LABEL_TOGGLE_OPTIONS = 47,
    LABEL_QUIT = 48,
};

// One row of the bindings page. The command is a plain pointer, so it has to point at a literal or
// at static storage that outlives the row.
struct BindRow
{
    i32 string;
    const char* command;
};

// The outer index is the group number and the inner order is the order of the rows on the page. A
// command's argument is part of its name here: "cycle_weapons 1" and "cycle_weapons -1" are two
// rows that take separate keys.
std::vector<std::vector<BindRow>> binding_groups()
{
    std::vector<std::vector<BindRow>> g(8);
    g[0] = {{LABEL_STAND, "stand"},
            {LABEL_CROUCH, "crouch"},
            {LABEL_PRONE, "prone"},
            {LABEL_FORWARD, "forward"},
            {LABEL_BACK, "back"},
            {LABEL_SLIDELEFT, "slideleft"},
            {LABEL_SLIDERIGHT, "slideright"},
            {LABEL_ROTATELEFT, "rotateleft"},
            {LABEL_ROTATERIGHT, "rotateright"},
            {LABEL_JUMP, "jump"},
            {LABEL_LEANUP, "leanup"},
            {LABEL_LEANLEFT, "leanleft"},
            {LABEL_LEANRIGHT, "leanright"},
            {LABEL_EYEUP, "eyeup"},
            {LABEL_EYEDOWN, "eyedown"},
            {LABEL_RUNLEFT, "runleft"},
            {LABEL_RUNRIGHT, "runright"},
            {LABEL_SPEED, "speed"},
            {LABEL_TOGGLE_SPEED, "toggle_speed"},
            {LABEL_LEVELEYE, "leveleye"},
            {LABEL_USE_DRUG, "use_drug"},
            {LABEL_SELECT_DRUG, "select_drug"}};
    g[1] = {{LABEL_THRUST, "thrust"},
            {LABEL_CLIMB, "climb"},
            {LABEL_DIVE, "dive"},
            {LABEL_BANKLEFT, "bankleft"},
            {LABEL_BANKRIGHT, "bankright"},
            {LABEL_CLIMBLEFT, "climbleft"},
            {LABEL_CLIMBRIGHT, "climbright"},
            {LABEL_DIVELEFT, "diveleft"},
            {LABEL_DIVERIGHT, "diveright"},
            {LABEL_ROLLLEFT, "rollleft"},
            {LABEL_ROLLRIGHT, "rollright"},
            {LABEL_USE_MISC_SOFT, "use_misc_soft"},
            {LABEL_SELECT_MISC_SOFT, "select_misc_soft"}};
    g[2] = {{LABEL_FIRE, "fire"},
            {LABEL_RELOAD_WEAPON_0, "reload_weapon 0"},
            {LABEL_RELOAD_WEAPON_1, "reload_weapon 1"},
            {LABEL_ARM_GRENADE, "arm_grenade"},
            {LABEL_SELECT_GRENADE, "select_grenade"},
            {LABEL_CYCLE_WEAPONS_NEXT, "cycle_weapons 1"},
            {LABEL_CYCLE_WEAPONS_PREV, "cycle_weapons -1"}};
    g[3] = {{LABEL_CLICK1, "click1"},
            {LABEL_CLICK2, "click2"},
            {LABEL_DCLICK1, "+dclick1"},
            {LABEL_TOGGLE_FREELOOK, "toggle_freelook"},
            {LABEL_QUICKPICKUP, "+quickpickup"},
            {LABEL_DCLICKMOD, "dclickmod"},
            {LABEL_MAP_VIEW, "map_view"},
            {LABEL_NORMAL_VIEW, "normal_view"},
            {LABEL_FULL_VIEW, "full_view"},
            {LABEL_CLEAR_FULLSCREEN, "clear_fullscreen"},
            {LABEL_TOGGLE_OLH, "toggle_olh"},
            {LABEL_TOGGLE_VIEW, "toggle_view"},
            {LABEL_HUD_COLOR, "hud_color"},
            {LABEL_AUDIOLOG_CANCEL, "audiolog_cancel"}};
    // BindRow keeps pointers only, so these texts are static and outlive the call. Repeated calls
    // write the same texts again. The longest, "mfd_button 9", needs 13 of the 16 bytes with its
    // terminator.
    static char side[10][16], mfd[10][16], keypad[10][16];
    for (int i = 0; i < 10; ++i)
    {
        snprintf(side[i], sizeof side[i], "side_icon %d", i);
        snprintf(mfd[i], sizeof mfd[i], "mfd_button %d", i);
        snprintf(keypad[i], sizeof keypad[i], "keypad %d", i);
        // The label follows the digit, so "side_icon 4" shows string 3 + 4 = 7. The ten strings
        // have to stay consecutive, as do those of the mfd_button and keypad rows.
        g[4].push_back({LABEL_SIDE_ICON_0 + i, side[i]});
    }
    g[4].push_back({LABEL_LANTERN_CHANGE_SETTING, "lantern_change_setting"});
    g[4].push_back({LABEL_SHIELD_CHANGE_SETTING, "shield_change_setting"});
    g[5] = {{LABEL_INVENT_PAGE_0, "invent_page 0"}, {LABEL_INVENT_PAGE_1, "invent_page 1"}};
    for (int i = 0; i < 10; ++i)
        g[5].push_back({LABEL_MFD_BUTTON_0 + i, mfd[i]});
    for (int i = 0; i < 10; ++i)
        g[6].push_back({LABEL_KEYPAD_0 + i, keypad[i]});
    g[7] = {{LABEL_LOAD_GAME, "load_game"},
            {LABEL_SAVE_GAME, "save_game"},
            {LABEL_PAUSE, "pause"},
            {LABEL_GAMMA_DOWN, "change_gamma -1"},
            {LABEL_GAMMA_UP, "change_gamma 1"},
            {LABEL_TOGGLE_MUSIC, "toggle_music"},
            {LABEL_TOGGLE_OPTIONS, "toggle_options"},
            {LABEL_QUIT, "quit"}};
    return g;
}

// Nests three levels: page 26 with the layout and group buttons, a page 29 + g for each group, and
// inside it the scroll pane 40 + g with the rows. The two end() calls in the loop close the pane
// and the group's page, and the last one closes page 26.
void build_bindings()
{
    begin(26);
    sub_button(10, 120, 96, 320, 110, S(88), RES_REF(0x26C, 14), 112, 92);
    sub_button(11, 120, 120, 320, 134, S(89), RES_REF(0x26C, 14), 112, 116);
    sub_button(12, 340, 96, 438, 110, S(90), RES_REF(0x26C, 13), 332, 92);
    // The group names skip string 95: groups 0 to 3 show strings 91 to 94, groups 4 to 7 show 96
    // to 99.
    for (i32 g = 0; g < 8; ++g)
        sub_button(20 + g, 18, 168 + 24 * g, 116, 182 + 24 * g, S(g < 4 ? 91 + g : 92 + g),
                   RES_REF(0x26C, 13), 10, 164 + 24 * g);
    pws_style_normal = 2;
    // Kept in a global so that menu_update_binding_note can replace the text after a key is bound.
    g_binding_hint = add_label(PWS_LABEL, 0, 120, 382, 626, 396, S(134));
    std::vector<std::vector<BindRow>> groups = binding_groups();
    for (i32 g = 0; g < 8; ++g)
    {
        begin(29 + g);
        pws_add_scroll_pane(40 + g, 168, 190);
        begin(40 + g, false);
        for (size_t k = 0; k < groups[g].size(); ++k)
        {
            i32 y = 19 * (i32)k;
            pws_style_normal = 178;
            pws_style_font = 0;
            // The label has to be added before its key field: menu_update_binding_note walks the
            // pane in order and takes the last label it met as the name of the field that follows.
            add_label(PWS_LABEL, 0, 8, y, 228, y + 14, S(groups[g][k].string));
            pws_style_normal = 55;
            pws_style_focus = 51;
            PwsWidget* b = pws_add_widget(PWS_KEYBIND, 0, 228, y, 276, 19, 1, 1);
            // The name ties the field to its command. The note code compares it with the other
            // fields' names and hands it to zulActions::IsBound.
            pws_set_name(b, groups[g][k].command);
        }
        end();
        end();
    }
    end();
}

// Builds page 24: four display settings on top and the scrolling list of screen modes below. The
// list comes from g_modes and g_mode_texts, so menu_collect_display_modes has to run first.
void build_display()
{
    // The choices are the back-end table's rows: its labels, its names.
    static std::vector<const char*> families, familyValues;
    // Filled on the first build and kept, so the pointers given to the choice row stay good after
    // this function returns. The closing nulls are added in the same branch, so a later build does
    // not add a second pair.
    if (families.empty())
    {
        for (const zulRenderBackEnd& b : zulPlatform::RenderBackEnds())
        {
            families.push_back(b.label);
            familyValues.push_back(b.name);
        }
        families.push_back(nullptr);
        familyValues.push_back(nullptr);
    }
    static const char* const kCvars[4] = {"r_rhirenderfamily", "v_windowed", "v_vsync", "v_borderless"};
    static const i32 kLabels[4] = {120, 121, 116, 117};
    begin(24);
    // The four rows share id 10 on purpose: a click on any of them reaches the same branch of
    // menu_options_activate, which shows the hint. Row 0 lists the back ends, the others are off
    // and on.
    for (i32 k = 0; k < 4; ++k)
    {
        i32 y = 96 + 24 * k;
        pws_style_normal = 178;
        pws_style_font = 0;
        add_label(PWS_LABEL, 0, 120, y, 212, y + 14, S(kLabels[k]));
        add_frame(RES_REF(0x26C, 13), 212, y - 4);
        pws_style_normal = 55;
        pws_style_focus = 51;
        if (k == 0)
            pws_add_choice_tables(10, 220, y, 98, kCvars[k], nullptr, families.data(), familyValues.data());
        else
            pws_add_choice_tables(10, 220, y, 98, kCvars[k], kOffOn, nullptr, nullptr);
    }
    sub_button(11, 380, 96, 478, 110, S(90), RES_REF(0x26C, 13), 372, 92);
    pws_style_normal = 40;
    // Starts without text; show_hint finds it by its id, 12, and fills it once a display setting
    // is touched.
    add_label(PWS_LABEL, 12, 120, 382, 626, 396, 0);
    pws_add_scroll_pane(39, 216, 142);
    begin(39, false);
    pws_style_normal = 55;
    pws_style_focus = 51;
    pws_style_font = 0;
    // Row i has id 20 + i, which menu_options_activate turns back into an index: id 23 is
    // g_modes[3].
    for (u32 i = 0; i < g_modes.Length(); ++i)
    {
        PwsLabel* b = add_label(PWS_BUTTON, 20 + (i32)i, 100, 19 * (i32)i, 596, 19 * (i32)i + 19, 0);
        b->text = g_mode_texts[i].c_str();
        b->selected = (i32)i == menu_selected_mode;
    }
    end();
    end();
}

// Does nothing to the label when page 24 has not been built, since the lookup then finds no
// widget.
void show_hint()
{
    if (PwsWidget* l = pws_find_widget(&pws_containers[24], 12))
        ((PwsLabel*)l)->text_ref = S(135);
    pws_mark_dirty();
}

// The old button is cleared before menu_binding_group changes, because its id is worked out from
// the old value. Choosing the group already shown clears its mark and sets it again, so it ends up
// selected.
void select_group(i32 g)
{
    if (PwsWidget* old = pws_find_widget(&pws_containers[26], 20 + menu_binding_group))
        old->selected = 0;
    menu_binding_group = g;
    if (PwsWidget* b = pws_find_widget(&pws_containers[26], 20 + g))
        b->selected = 1;
    pws_show_page(26, 29 + g);
}
// Puts the standard hint back in place of a note. The early return keeps the page from being
// marked dirty when the hint is already there, as on repeated calls during one key capture.
void show_binding_hint()
{
    if (g_binding_hint->text_ref == S(134))
        return;
    g_binding_hint->text_ref = S(134);
    pws_mark_dirty();
}
} // namespace

// Turns the result of a key capture into the line under the bindings. While a capture runs it
// shows the standard hint. Afterwards it takes the added key once, searches all eight groups for
// other commands on that key, and names them or goes back to the hint. Before the page is built
// there is no label and it returns at once.
void menu_update_binding_note()
{
    if (!g_binding_hint)
        return;
    if (pws_capture)
    {
        show_binding_hint();
        return;
    }
    // Reads the key code and leaves -1 behind, so one captured key is reported once. The code is
    // used up even when the checks below return early.
    const i32 code = pws_capture_added.exchange(-1);
    // The focused widget is taken for the field that was just bound, so a code that arrives while
    // something else has the focus gives no note.
    const PwsWidget* f = pws_focus;
    if (code < 0 || !f || f->kind != PWS_KEYBIND || !f->name)
        return;
    // A key may drive several commands at once: the player is told which
    // others this one already drives, by the names of their rows.
    zulStr others;
    // The panes of hidden groups are searched too, since a key may clash with a command in a group
    // that is not on screen.
    for (i32 g = 0; g < 8; ++g)
    {
        const PwsContainer& pane = pws_containers[40 + g];
        const char* label = "";
        // The widgets form a ring whose head is the container's own node, so the walk ends on
        // coming back to that node. An empty pane ends it at once.
        for (const PwsNode* n = pane.widgets.next; n != &pane.widgets; n = n->next)
        {
            // A label only updates the name to report. A key field counts when its command differs
            // from the focused field's and the new key drives it; the comparison by name keeps the
            // command just bound out of its own list.
            const PwsWidget* w = n->owner;
            if (w->kind == PWS_LABEL)
                label = pws_ref_text(((const PwsLabel*)w)->text_ref, ((const PwsLabel*)w)->text);
            else if (w->kind == PWS_KEYBIND && w->name && strcmp(w->name, f->name) != 0 &&
                     zulActions::IsBound(code, w->name, 0))
            {
                if (others.Length())
                    others += ", ";
                others += label;
            }
        }
    }
    // With no clash the standard hint returns, which also removes a note left by an earlier key.
    if (!others.Length())
    {
        show_binding_hint();
        return;
    }
    // A long list of commands is cut to the buffer's 255 characters and still ends with a
    // terminator.
    snprintf(g_binding_note, sizeof g_binding_note, "%s is also bound to %s", zulActions::GetKeyName(code),
             others.CStr());
    // Clearing the reference hands the label over to the plain text. It also lets
    // show_binding_hint notice that a note is up, because that function compares this field with
    // the hint's reference.
    g_binding_hint->text_ref = 0;
    g_binding_hint->text = g_binding_note;
    pws_mark_dirty();
}

// Rebuilds the list of screen modes, its texts and the selected row together, so their indices
// agree. Without a platform application the list stays empty and the selection stays -1.
void menu_collect_display_modes()
{
    g_modes.Clear();
    g_mode_texts.clear();
    menu_selected_mode = -1;
    zulDisplayModeList all;
    if (zulPlatform::cApp)
        zulPlatform::cApp->GetDisplayModes(all);
    // A refresh rate of 0 is one the system did not tell (the window's own
    // setting may carry it): such a mode is the same screen mode as one of
    // its size with a known rate, and is listed only when there is none.
    for (const zulDisplayMode& m : all)
    {
        // With 1920x1080 listed at rate 0 and at 60, the entry at 0 is dropped; a 1280x720 known
        // only at rate 0 stays in the list.
        bool known_twin = false;
        for (const zulDisplayMode& o : all)
            known_twin = known_twin || (m.refreshRate == 0 && o.refreshRate != 0 && o.width == m.width &&
                                        o.height == m.height);
        if (!known_twin)
            g_modes.Add(m);
    }
    // If one of these variables is not found, no mode is marked and the selection stays -1.
    zulCvar* w = Cvar_Find("v_width");
    zulCvar* h = Cvar_Find("v_height");
    zulCvar* r = Cvar_Find("v_refresh");
    for (u32 i = 0; i < g_modes.Length(); ++i)
    {
        const zulDisplayMode& m = g_modes[i];
        // Three 32-bit numbers of up to 11 characters, 4 characters around them and the terminator
        // make 38, which fits the 48 bytes.
        char text[48];
        snprintf(text, sizeof text, "%ix%i (%i)", m.width, m.height, m.refreshRate);
        g_mode_texts.push_back(text);
        // An untold rate of the window matches the first mode of its size.
        if (w && h && r && m.width == w->GetInt() && m.height == h->GetInt() &&
            (m.refreshRate == r->GetInt() || (r->GetInt() == 0 && menu_selected_mode < 0)))
            menu_selected_mode = (i32)i;
    }
}

// Pairs each device's name with its index written as text, so device 2 gets the value "2". Both
// tables are empty but for their null when there is no device, which menu_build_options_page
// checks for by the names.
void menu_collect_midi_devices()
{
    g_midi_names.clear();
    g_midi_values.clear();
    const i32 count = zulPlatform::cMidiOut->GetDeviceCount();
    for (i32 i = 0; i < count; ++i)
    {
        char name[128];
        // A device whose name cannot be read keeps its place with an empty name, so names and
        // values stay in step.
        if (!zulPlatform::cMidiOut->GetDeviceName(i, name, (int)sizeof name))
            name[0] = 0;
        g_midi_names.push_back(name);
        g_midi_values.push_back(std::to_string(i));
    }
    g_midi_name_ptrs.clear();
    g_midi_value_ptrs.clear();
    // The pointers are taken in a second pass, after the last push_back: a growing vector moves
    // its strings, and pointers taken earlier could then dangle.
    for (size_t i = 0; i < g_midi_names.size(); ++i)
    {
        g_midi_name_ptrs.push_back(g_midi_names[i].c_str());
        g_midi_value_ptrs.push_back(g_midi_values[i].c_str());
    }
    g_midi_name_ptrs.push_back(nullptr);
    g_midi_value_ptrs.push_back(nullptr);
}

// Fills the language row's values with "english" alone until the mission reports its GPU side
// ready, and with one value for each resource package after that. It can run again at a later
// time, as it starts from empty lists and skips the row when the page is not built.
void menu_build_language_list()
{
    g_language_values.clear();
    if (!vd::Mission().IsGpuReady())
        g_language_values.push_back("english");
    else
        for (i32 i = 0; i < vd::ResTable().GetPackageCount(); ++i)
        {
            // A package without a language name adds an empty value instead of being left out, so
            // value i still belongs to package i.
            const char* name = vd::ResTable().GetLanguageName(i);
            g_language_values.push_back(name ? name : "");
        }
    // One reference for each value and then the closing 0, so this table and the values end at the
    // same entry.
    g_language_refs.assign(g_language_values.size(), S(221));
    g_language_refs.push_back(0);
    g_language_value_ptrs.clear();
    for (const std::string& v : g_language_values)
        g_language_value_ptrs.push_back(v.c_str());
    g_language_value_ptrs.push_back(nullptr);
    // The row is given its tables again after each rebuild, because refilling the vectors may have
    // moved their storage.
    if (PwsWidget* c = pws_find_widget(&pws_containers[22], 10))
        pws_set_choice_tables(c, g_language_refs.data(), nullptr, g_language_value_ptrs.data());
}

// Builds the whole tree of option pages. The tabs' pages are 19 to 22; page 19 holds 25 and 26,
// and page 20 holds 23 and 24. The display modes and MIDI devices have to be collected before this
// runs, because rows are made from those lists. Each begin() needs its end(), or later widgets
// would land in the wrong container.
void menu_build_options_page()
{
    // The choice tables are static because the rows are given pointers to them and go on using
    // them after this function returns.
    static const u32 kSoftware[] = {S(101), S(102), 0};
    static const u32 kDetail[] = {S(191), S(192), S(193), S(194), 0};
    static const u32 kFilter[] = {S(103), S(104), 0};
    static const u32 kAntialias[] = {S(138), S(139), S(140), S(141), S(142), 0};
    static const u32 kShade[] = {S(114), S(115), 0};
    static const u32 kStereo[] = {S(195), S(196), 0};
    static const u32 kAudiolog[] = {S(197), S(198), S(199), 0};
    static const u32 kTerse[] = {S(202), S(203), 0};

    begin(MENU_OPTIONS);
    pws_containers[MENU_OPTIONS].background = RES_REF(0x26C, 3);
    pws_containers[MENU_OPTIONS].has_background = 1;
    static const i16 kTabX[4] = {14, 170, 330, 484};
    static const i32 kTabText[4] = {131, 153, 154, 2};
    pws_style_normal = 55;
    pws_style_focus = 51;
    pws_style_selected = 2;
    pws_style_font = 1;
    // The tabs' ids 1 to 4 match pages 19 to 22, which menu_options_activate gets as 18 + id.
    for (i32 n = 0; n < 4; ++n)
    {
        PwsLabel* t = add_label(PWS_BUTTON, 1 + n, kTabX[n], 16, kTabX[n] + 143, 70, S(kTabText[n]));
        t->art = RES_REF(0x26C, 11);
        t->text_dx = 4;
        t->text_dy = 7;
    }
    // The back button wears the tabs' art: its text sits where theirs does,
    // clear of the art's outline.
    PwsLabel* back = add_label(PWS_BUTTON, -1, 240, 417, 383, 470, S(130));
    back->art = RES_REF(0x26C, 11);
    back->text_dx = 4;
    back->text_dy = 7;

    begin(19);
    begin(25);
    // This button takes the place of row 0, so the option rows on this page start at 1. The video
    // page below does the same.
    sub_button(10, 60, 96, 268, 110, S(81), RES_REF(0x26C, 14), 52, 92);
    choice_row(1, S(188), "popup_cursors", kOffOn);
    slider_row(2, S(82), "double_click", 0, 1000, 100, 201);
    choice_row(3, S(83), "ui_motion_cursors", kOffOn);
    slider_row(4, S(84), "sensitivity", 0, 100, 10, 201);
    slider_row(5, S(85), "freelook_sensitivity", 0, 100, 10, 201);
    choice_row(6, S(86), "freelook_smoothing", kOffOn);
    choice_row(7, S(87), "persistent_freelook", kOffOn);
    choice_row(8, S(132), "invert_freelook_y_axis", kOffOn);
    end();
    build_bindings();
    end();

    begin(20);
    begin(23);
    sub_button(10, 60, 96, 268, 110, S(100), RES_REF(0x26C, 14), 52, 92);
    slider_row(1, S(105), "r_fov", 45, 120, 1, 76);
    slider_row(2, S(108), "gamma", 0, 99, 10, 200);
    choice_row(3, S(109), "r_smoothvp", kOffOn);
    choice_row(4, S(110), "r_software", kSoftware);
    choice_row(5, S(111), "detail", kDetail);
    choice_row(6, S(112), "r_filter", kFilter);
    choice_row(7, S(137), "r_antialiasing", kAntialias);
    choice_row(8, S(113), "dos_shade_table", kShade);
    choice_row(9, S(223), "volumetric_voxels", kOffOn);
    slider_row(10, S(224), "ui_xscale", 0, 10, 1, 176);
    slider_row(11, S(225), "ui_yscale", 0, 10, 1, 176);
    end();
    build_display();
    end();

    begin(21);
    // Without any MIDI output the row names none rather than an invalid entry.
    static const u32 kNoMidi[] = {S(222), 0};
    static const char* const kNoMidiValue[] = {"0", nullptr};
    if (g_midi_names.empty())
        choice_row(0, S(227), "midi_device", kNoMidi, nullptr, kNoMidiValue);
    else
        choice_row(0, S(227), "midi_device", nullptr, g_midi_name_ptrs.data(), g_midi_value_ptrs.data());
    slider_row(1, S(122), "music_vol", 0, 100, 10, 201);
    slider_row(2, S(123), "digi_vol", 0, 100, 10, 201);
    slider_row(3, S(200), "audiolog_vol", 0, 100, 10, 201);
    choice_row(4, S(201), "stereo_reverse", kStereo);
    choice_row(5, S(124), "audiolog_setting", kAudiolog);
    end();

    begin(22);
    choice_row(0, S(204), "terseness", kTerse);
    choice_row(1, S(125), "online_help", kOffOn);
    // A stand-by table for the row's creation: menu_build_language_list finds the row by its id,
    // 10, and puts in the real values.
    static const u32 kEnglish[] = {S(221), 0};
    static const char* const kEnglishValue[] = {"english", nullptr};
    choice_row(2, S(205), "language", kEnglish, nullptr, kEnglishValue, 10);
    choice_row(3, S(136), "all_fire_frames", kOffOn);
    end();
    end();
    // Has to come after page 22 is built, since it looks up the language row there.
    menu_build_language_list();

    // The first pages are chosen once all of them exist: the controls tab with page 25, video with
    // page 23 and bindings with group 0. When the player opens the bindings, select_group shows
    // the remembered group and marks its button.
    pws_show_page(MENU_OPTIONS, 19);
    if (PwsWidget* t = pws_find_widget(&pws_containers[MENU_OPTIONS], 1))
        t->selected = 1;
    pws_show_page(19, 25);
    pws_show_page(20, 23);
    pws_show_page(26, 29);
}

// Finds the shown page before looking at the id, because the pages reuse ids: 10 opens the
// bindings on page 25, loads the classic keys on 26, opens the display page on 23 and shows the
// hint on 24. The tabs come first, as they work from any page. Clicks on pages 21 and 22 need
// nothing more here.
void menu_options_activate(i32 widget_id)
{
    i32 sub = pws_current_page(MENU_OPTIONS);
    if (widget_id >= 1 && widget_id <= 4)
    {
        pws_show_page(MENU_OPTIONS, 18 + widget_id);
        for (i32 n = 1; n <= 4; ++n)
            if (PwsWidget* t = pws_find_widget(&pws_containers[MENU_OPTIONS], n))
                t->selected = n == widget_id;
        return;
    }
    if (sub == 19)
    {
        i32 page = pws_current_page(19);
        if (page == 25 && widget_id == 10)
        {
            pws_show_page(19, 26);
            select_group(menu_binding_group);
        }
        else if (page == 26)
        {
            if (widget_id == 12)
                pws_show_page(19, 25);
            else if (widget_id == 10 || widget_id == 11)
            {
                // The old bindings go first, so that the chosen file's keys replace them; as a key
                // may drive several commands, they would otherwise pile up.
                zulActions::UnbindAll();
                if (zulPlatform::cApp)
                    zulPlatform::cApp->ExecConfigFile(widget_id == 10 ? "classic.cfg" : "enhanced.cfg", 0);
                // The classic layout has turn keys and starts without mouse look.
                if (widget_id == 10)
                    freelook_toggle = false;
                pws_mark_dirty();
            }
            else if (widget_id >= 20 && widget_id <= 27)
                select_group(widget_id - 20);
        }
    }
    else if (sub == 20)
    {
        i32 page = pws_current_page(20);
        if (page == 23 && widget_id == 10)
            pws_show_page(20, 24);
        else if (page == 24)
        {
            if (widget_id == 10)
                show_hint();
            else if (widget_id == 11)
                pws_show_page(20, 23);
            else if (widget_id >= 20 && (u32)(widget_id - 20) < g_modes.Length())
            {
                // The old row is looked up before the selection changes. With no selection the id
                // is 20 - 1 = 19, which no row has, so nothing is cleared.
                if (PwsWidget* old = pws_find_widget(&pws_containers[39], 20 + menu_selected_mode))
                    old->selected = 0;
                menu_selected_mode = widget_id - 20;
                if (PwsWidget* b = pws_find_widget(&pws_containers[39], widget_id))
                    b->selected = 1;
                // Size and rate are written as a set taken from one mode, so that
                // menu_collect_display_modes can find the same row again from the three variables.
                const zulDisplayMode& m = g_modes[(u32)menu_selected_mode];
                pws_set_cvar_int("v_width", m.width);
                pws_set_cvar_int("v_height", m.height);
                pws_set_cvar_int("v_refresh", m.refreshRate);
                show_hint();
            }
        }
    }
}
