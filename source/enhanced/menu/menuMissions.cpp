// The missions and mods page: choosing the mission package, and the order
// and enabled flags of the mods, with a snapshot to return to.
#include "source/enhanced/menu/menuPages.h"
#include "source/enhanced/menu/pws.h"
#include "source/enhanced/vdMission.h"
#include "source/libraries/res/res.h"

// An index into the mission packages, or -1 while none is chosen.
i32 menu_selected_mission = -1;
// A row of the mod list, not a package index: GetOrderEntry turns it into the package. It is -1
// while no row is chosen.
i32 menu_selected_mod = -1;

namespace
{
u32 S(i32 n)
{
    return RES_REF(2150, n);
}

// Takes two corners and stores a size, so 46 to 259 gives a width of 213. Labels get both trailing
// flags off, the other kinds on. A check box comes back as a PwsLabel pointer, which its caller
// casts back.
PwsLabel* button(i32 kind, i32 id, i32 x0, i32 y0, i32 x1, i32 y1, u32 text)
{
    bool active = kind != PWS_LABEL;
    PwsLabel* b = (PwsLabel*)pws_add_widget(kind, id, x0, y0, x1 - x0, y1 - y0, active, active);
    if (kind != PWS_CHECKBOX)
        b->text_ref = text;
    return b;
}

// Remembers the current container before switching to container n, so builds can nest. A matching
// pop must follow.
void push(i32 n)
{
    pws_container_stack.Push(pws_current);
    pws_current = &pws_containers[n];
}

void pop()
{
    pws_current = pws_container_stack.Top();
    pws_container_stack.Pop();
}

// Builds one tab's page with label 13, which the refresh functions fill with a description, and a
// scroll pane that stays empty until menu_build_mission_list or menu_build_mod_list adds its rows.
void sub_page(i32 page, i32 pane)
{
    pws_open_page(page);
    push(page);
    pws_style_normal = 2;
    pws_style_font = 0;
    button(PWS_LABEL, 13, 120, 100, 626, 149, 0);
    pws_add_scroll_pane(pane, 168, 190);
    // The mods page alone has side buttons. The id order 10, 12, 11 puts the toggle between the
    // move by -1 and the move by +1.
    if (page == 28)
    {
        static const i32 kIds[3] = {10, 12, 11}, kText[3] = {216, 217, 218};
        pws_style_normal = 55;
        pws_style_focus = 51;
        for (i32 k = 0; k < 3; ++k)
        {
            PwsImage* f = (PwsImage*)pws_add_widget(PWS_IMAGE, 0, 10, 164 + 24 * k, 0, 0, 0, 0);
            f->art = RES_REF(0x26C, 13);
            button(PWS_BUTTON, kIds[k], 18, 168 + 24 * k, 116, 182 + 24 * k, S(kText[k]));
        }
    }
    pop();
}

// The colours of the mission pages' buttons, and their font.
void set_styles(i32 font)
{
    pws_style_normal = 55;
    pws_style_focus = 51;
    pws_style_selected = 2;
    pws_style_font = font;
}

// Compares both tab ids with n, so one call marks the new tab and clears the other.
void mark_tab(i32 n)
{
    for (i32 t = 1; t <= 2; ++t)
        if (PwsWidget* w = pws_find_widget(&pws_containers[MENU_MISSIONS], t))
            w->selected = t == n;
}
} // namespace

void menu_build_missions_page()
{
    pws_open_page(MENU_MISSIONS);
    push(MENU_MISSIONS);
    pws_containers[MENU_MISSIONS].background = RES_REF(0x26C, 4);
    pws_containers[MENU_MISSIONS].has_background = 1;
    set_styles(1);
    static const i32 kIds[4] = {1, 2, 14, -1}, kText[4] = {212, 213, 219, 220};
    static const i16 kRects[4][4] = {
        {46, 16, 259, 69}, {386, 16, 599, 69}, {92, 417, 305, 470}, {392, 417, 605, 470}};
    for (i32 k = 0; k < 4; ++k)
    {
        PwsLabel* b =
            button(PWS_BUTTON, kIds[k], kRects[k][0], kRects[k][1], kRects[k][2], kRects[k][3], S(kText[k]));
        b->art = RES_REF(0x26C, 12);
        b->text_dx = 4;
        b->text_dy = 7;
    }
    sub_page(27, 37);
    sub_page(28, 38);
    pop();
    pws_show_page(MENU_MISSIONS, 27);
    mark_tab(1);
}

// Row i gets id 20 + i, which the refresh and the click handler rely on: package 3 is widget 23 at
// y 57.
void menu_build_mission_list()
{
    push(37);
    set_styles(0);
    for (i32 i = 0; i < vd::Mission().GetPackageCount(); ++i)
        button(PWS_BUTTON, 20 + i, 8, 19 * i, 504, 19 * i + 19, 0);
    pop();
    menu_refresh_missions();
}

// A row stands for a place in the mod order, so moving a mod changes the texts of the rows and not
// the widgets.
void menu_build_mod_list()
{
    push(38);
    set_styles(0);
    const i32 count = vd::Mod().GetPackageCount();
    for (i32 i = 0; i < count; ++i)
    {
        PwsCheckBox* c = (PwsCheckBox*)button(PWS_CHECKBOX, 20 + i, 8, 19 * i, 504, 19 * i + 19, 0);
        c->text_dx = 16;
    }
    // The refused mods follow, each a row with its reason that cannot be
    // switched on: the player sees why a mod does nothing.
    for (i32 j = 0; j < vd::Mod().GetRefusedCount(); ++j)
    {
        // Refused rows continue the numbering: after 5 mods the first one is row 5, with id 25 at
        // y 95. The click handler selects only ids below 20 + count.
        const i32 row = count + j;
        PwsLabel* l = button(PWS_LABEL, 20 + row, 8, 19 * row, 504, 19 * row + 19, 0);
        l->text_dx = 16;
    }
    pop();
    menu_refresh_mods();
}

void menu_refresh_missions()
{
    vdMissionLocal& m = vd::Mission();
    for (i32 i = 0; i < m.GetPackageCount(); ++i)
        if (PwsWidget* w = pws_find_widget(&pws_containers[37], 20 + i))
        {
            ((PwsLabel*)w)->text = m.GetPackageTitle(i);
            w->selected = i == menu_selected_mission;
        }
    if (PwsWidget* d = pws_find_widget(&pws_containers[27], 13))
        ((PwsLabel*)d)->text =
            menu_selected_mission >= 0 ? m.GetPackageDescription(menu_selected_mission) : nullptr;
    pws_mark_dirty();
}

void menu_refresh_mods()
{
    vdModLocal& mods = vd::Mod();
    for (i32 i = 0; i < mods.GetPackageCount(); ++i)
        if (PwsWidget* w = pws_find_widget(&pws_containers[38], 20 + i))
        {
            // A negative entry leaves the row without text and unchecked.
            i32 entry = mods.GetOrderEntry(i);
            PwsCheckBox* c = (PwsCheckBox*)w;
            c->text = entry >= 0 ? mods.GetPackageTitle(entry) : nullptr;
            c->checked = entry >= 0 && mods.IsEnabled(entry);
            w->selected = i == menu_selected_mod;
        }
    for (i32 j = 0; j < mods.GetRefusedCount(); ++j)
        if (PwsWidget* w = pws_find_widget(&pws_containers[38], 20 + mods.GetPackageCount() + j))
            ((PwsLabel*)w)->text = mods.GetRefusedLine(j);
    // The selection is a row but the description belongs to a package, so the row goes through the
    // order first.
    i32 selected = menu_selected_mod >= 0 ? mods.GetOrderEntry(menu_selected_mod) : -1;
    if (PwsWidget* d = pws_find_widget(&pws_containers[28], 13))
        ((PwsLabel*)d)->text = selected >= 0 ? mods.GetPackageDescription(selected) : nullptr;
    pws_mark_dirty();
}

// SaveState runs before any move or toggle on the page, so the snapshot holds the mod list as it
// was on entry. The mission selection returns to the current mission, while the mod selection is
// kept.
void menu_missions_entered()
{
    menu_refresh_title();
    vd::Mod().SaveState();
    menu_selected_mission = vd::Mission().GetCurrent();
    menu_refresh_missions();
    menu_refresh_mods();
}

// The tabs and button 14 are handled first because they work from both sub-pages. Ids from 20 on
// mean missions on page 27 and mods on page 28, so the shown page decides the rest.
void menu_missions_activate(i32 double_click, i32 widget_id)
{
    vdModLocal& mods = vd::Mod();
    if (widget_id == 1 || widget_id == 2)
    {
        pws_show_page(MENU_MISSIONS, 26 + widget_id);
        mark_tab(widget_id);
        return;
    }
    if (widget_id == 14)
    {
        if (menu_selected_mission < 0)
            return;
        // Select comes before LoadMission, which takes no argument, and the GPU upload follows the
        // load. Music, title and page are refreshed last, once the new mission is in.
        mods.SaveList();
        vdMissionLocal& m = vd::Mission();
        m.Select(menu_selected_mission);
        m.LoadMission();
        m.UploadGpuResources();
        menu_play_music(0);
        menu_refresh_title();
        menu_show_page(menu_state.base_page);
        return;
    }
    i32 sub = pws_current_page(MENU_MISSIONS);
    if (sub == 27 && widget_id >= 20)
    {
        menu_selected_mission = widget_id - 20;
        menu_refresh_missions();
        return;
    }
    if (sub != 28)
        return;
    i32 count = mods.GetPackageCount();
    bool valid = menu_selected_mod >= 0 && menu_selected_mod < count;
    if ((widget_id == 10 || widget_id == 11) && valid)
    {
        i32 d = widget_id == 10 ? -1 : 1;
        // The selection moves along only when MoveMod succeeds, so a move past the end keeps the
        // same row marked.
        if (mods.MoveMod(menu_selected_mod, d))
            menu_selected_mod += d;
    }
    else if (widget_id == 12 && valid)
        mods.ToggleEnabled(mods.GetOrderEntry(menu_selected_mod));
    else if (widget_id >= 20 && widget_id - 20 < count)
    {
        menu_selected_mod = widget_id - 20;
        if (double_click)
            mods.ToggleEnabled(mods.GetOrderEntry(menu_selected_mod));
    }
    menu_refresh_mods();
}
