// The program's state report for the app runs (tests/app): with the cvar
// `test_report` set (`-setvar test_report 1`), each tick ends by writing
// "testreport.txt" in the user folder, one "name value" line each: the game
// tick and the frames drawn, the wall clock when it was written (seconds
// since 1970, as a script's clock reads it: how long the program took to
// reach a state, without the reader's own delay), the mode loop, the menu's
// page, the chain of pages shown from the root down (sub-pages and tabs), the
// focused and hovered widgets, the pointer in 640 x 480 layout units, mouse
// look, the console, the input events queued and taken, the player's level,
// tile and place, its health and how many critters of the level live, what
// the game view shows under the pointer, where the view and the MFD screens
// and the inventory's page buttons are drawn, the inventory panel's page,
// the MFDs' slots, the functions they show and the slots' statuses, whether
// the level is cyberspace, the doors standing open, the object the on-line
// help names and the object on the pointer with the place of the last one
// held. A run waits on these instead of on the clock. The file is rewritten
// in place; its last line is "end", so a reader that catches it half written
// tries again. With `test_frametimes` set, each drawn frame's time (the work
// of the passes that tick, draw and present it, in microseconds) and its
// interval (the wall time since the frame before, in microseconds) are
// appended to "frametimes.txt" in the user folder, one line a frame, for the
// program benchmark (bench/program).
#include "app/testReport.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "source/enhanced/menu/menuPages.h"
#include "source/enhanced/menu/pws.h"
#include "source/present/vdUICoords.h"
#include "source/host/vdGameHooks.h"
#include "source/enhanced/vdGameLoop.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/critters/critterAi.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/movementControls.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/neural/hud/lookAt.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/objects/objectNames.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "zulEngine/source/framework/console.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/engineLocal.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rendering/rendererEvents.h"
#include "source/tarvo/render/picking.h"

namespace
{
zulCvar test_report(zulCvar::kListed, "test_report", "0",
                    "Write the state report testreport.txt each tick (app runs)", CVF_BOOL);

// The widget's shown text: a button's or label's label, a field's contents,
// a choice's current entry; "" when it has none.
const char* WidgetText(const PwsWidget* w)
{
    switch (w->kind)
    {
        case PWS_LABEL:
        case PWS_BUTTON:
        {
            const PwsLabel* l = static_cast<const PwsLabel*>(w);
            return l->text_ref || l->text ? pws_ref_text(l->text_ref, l->text) : "";
        }
        case PWS_TEXTFIELD:
            return static_cast<const PwsTextField*>(w)->text ? static_cast<const PwsTextField*>(w)->text : "";
        case PWS_CHOICE:
        {
            const PwsChoice* c = static_cast<const PwsChoice*>(w);
            if (c->index < 0 || c->index >= c->count)
                return "";
            if (c->texts)
                return c->texts[c->index] ? c->texts[c->index] : "";
            return c->refs ? pws_ref_text(c->refs[c->index], nullptr) : "";
        }
        case PWS_CHECKBOX:
            return static_cast<const PwsCheckBox*>(w)->checked ? "on" : "off";
        default:
            return w->name ? w->name : "";
    }
}

void PrintWidget(std::string& out, const char* key, const PwsWidget* w)
{
    char line[400];
    if (w)
        std::snprintf(line, sizeof line, "%s %d %s\n", key, (int)w->id, WidgetText(w));
    else
        std::snprintf(line, sizeof line, "%s -1\n", key);
    out += line;
}

// "NAME l t r b cl ct cr cb": a region where it is drawn (layout units) and
// its rectangle in its own units; "NAME" alone when it is not made.
void PrintRegion(std::string& out, const char* name, const UiRegion* region)
{
    out += name;
    if (region && region->r)
    {
        const UiRect r = ui_region_layout_rect(region);
        char line[128];
        std::snprintf(line, sizeof line, " %d %d %d %d %d %d %d %d", r.left, r.top, r.right, r.bottom,
                      (int)region->abs_x, (int)region->abs_y,
                      region->abs_x + region->rect.right - region->rect.left,
                      region->abs_y + region->rect.bottom - region->rect.top);
        out += line;
    }
    out += "\n";
}

// What a click at the pointer would find in the game view, by the same pick
// the click makes at the pointer's place in the view's own units: "under ID
// NAME" for an object, "under -N" for a surface, "under 0" for nothing, the
// pointer off the view, no game view (the normal or the full-screen one) or
// a view still moving (a run points
// at objects with the player at rest). A pick renders the view (about 2 ms),
// so it is made again only when the pointer has moved, the view has come
// to rest, or half a second has passed (objects move too).
void PrintUnder(std::string& out, const ObjRecord* body, bool menu)
{
    static i32 s_key[8];
    static i32 s_tick = -1000;
    static i32 s_pick;
    static char s_name[200];
    const i32 tick = (i32)zul::EngineLocal()->GetGameTic();
    const UiRegion* view = game_screen_view_region();
    const i32 px = (i32)ui_pointer[0], py = (i32)ui_pointer[1];
    if ((loop_current != LOOP_NORMAL && loop_current != LOOP_FULLSCREEN) || menu || !body || !view ||
        !ui_region_contains_point(view, px, py))
    {
        s_tick = -1000;
        out += "under 0\n";
        return;
    }
    const i32 key[8] = {view_pointer_x,   view_pointer_y,         (i32)body->loc.x,     (i32)body->loc.y,
                        (i32)body->loc.z, (i32)body->loc.heading, (i32)body->loc.pitch, (i32)eye_pitch};
    const bool moving = std::memcmp(key + 2, s_key + 2, sizeof key - 2 * sizeof key[0]) != 0;
    const bool pointed = key[0] != s_key[0] || key[1] != s_key[1];
    std::memcpy(s_key, key, sizeof key);
    if (moving)
    {
        s_tick = -1000;
        s_pick = 0;
        s_name[0] = 0;
    }
    else if (pointed || tick - s_tick >= 30 || tick < s_tick)
    {
        s_tick = tick;
        s_pick = (i32)pick_at_screen_point(view_pointer_x, view_pointer_y, 1);
        s_name[0] = 0;
        if (s_pick > 0 && s_pick < NUM_OBJECTS && objs[s_pick].active)
            get_object_long_name((ObjID)s_pick, s_name, sizeof s_name);
    }
    char line[256];
    std::snprintf(line, sizeof line, "under %d%s%s\n", (int)s_pick, s_name[0] ? " " : "", s_name);
    out += line;
}

void WriteReport()
{
    if (!test_report.GetBool())
        return;
    static std::string path;
    if (path.empty())
        path = std::string(zulPlatform::cApp->GetUserPath()) + "testreport.txt";
    std::string out;
    char line[256];
    zulEngineLocal* engine = zul::EngineLocal();
    const double clock =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::snprintf(line, sizeof line, "tick %d\nframe %d\nclock %.3f\nloop %d\n", (int)engine->GetGameTic(),
                  (int)engine->GetFramesDrawn(), clock, (int)loop_current);
    out += line;
    std::snprintf(line, sizeof line, "menu %d %d\n", menu_state.menu_active ? 1 : 0,
                  (int)menu_current_page());
    out += line;
    const bool menu = menu_state.menu_active && pws_root;
    // "pages 4 19 25": the options page, its first tab and that tab's page.
    out += "pages";
    for (i32 c = menu ? pws_current_page(0) : -1, depth = 0; c >= 0 && depth < PWS_MAX_CONTAINERS;
         c = pws_current_page(c), ++depth)
    {
        std::snprintf(line, sizeof line, " %d", (int)c);
        out += line;
    }
    out += "\n";
    PrintWidget(out, "focus", menu ? pws_focus : nullptr);
    PrintWidget(out, "hover", menu ? pws_hover : nullptr);
    std::snprintf(line, sizeof line, "pointer %d %d\n", (int)(ui_pointer[0] + 0.5f),
                  (int)(ui_pointer[1] + 0.5f));
    out += line;
    // Where the pointer is on the menu page (which is not stretched like the
    // layout): what a menu click acts on.
    const vdUIPoint page = vdUICoords::LayoutToMenuPage(ui_pointer[0], ui_pointer[1]);
    std::snprintf(line, sizeof line, "page %d %d\n", (int)page.x, (int)page.y);
    out += line;
    std::snprintf(line, sizeof line, "mouselook %d\n", ui_mouse_look ? 1 : 0);
    out += line;
    // Plain counters only: the console's text belongs to the main thread.
    std::snprintf(line, sizeof line, "console %d %d\n", zul::cConsole && zul::cConsole->IsOpen() ? 1 : 0,
                  zul::cConsole ? (int)zul::cConsole->GetExecutedCount() : 0);
    out += line;
    std::snprintf(line, sizeof line, "input %u %u\n", (unsigned)vd::GameLoop().EventsQueued(),
                  (unsigned)vd::GameLoop().EventsHandled());
    out += line;
    // The place in 1/256 tile, the heading in 1/256 turn, then the height, the
    // body's pitch and the eye's pitch: a picture of the view waits until all
    // of them have come to rest.
    const ObjRecord* body = player->player_obj ? &objs[player->player_obj] : nullptr;
    if (body && body->active)
        std::snprintf(line, sizeof line, "player %d %d %d %d %d %d %d %d %d\n", (int)player->level,
                      body->loc.x >> 8, body->loc.y >> 8, (int)body->loc.x, (int)body->loc.y,
                      (int)body->loc.heading, (int)body->loc.z, (int)body->loc.pitch, (int)eye_pitch);
    else
        std::snprintf(line, sizeof line, "player -1\n");
    out += line;
    // Health, and how many critters of the level still live: a fight is
    // checked afterwards by both.
    i32 critters = 0;
    for (i32 id = 1; id < NUM_OBJECTS; ++id)
        if (objs[id].active && objs[id].obj_class == 14 &&
            critter_view(objs[id].specID).anim_state() != ANIM_DEAD)
            ++critters;
    std::snprintf(line, sizeof line, "health %d\ncritters %d\n", (int)player->hit_points, (int)critters);
    out += line;
    PrintUnder(out, body && body->active ? body : nullptr, menu_state.menu_active);
    // The game view and the MFD screens where they are drawn (layout
    // units), then their rectangles in their own classic units: a run turns
    // a point of theirs into a pointer place.
    PrintRegion(out, "view", game_screen_view_region());
    for (int m = 0; m < NUM_MFDS; ++m)
    {
        const MfdRecord& r = mfd_records[m];
        const char* name = m == 0 ? "mfd0" : "mfd1";
        PrintRegion(out, name, fullscreen_view ? &r.fullscreen_screen_region : &r.screen_region);
    }
    // The inventory's page-button strip, for a click on a button.
    PrintRegion(out, "invbuttons", &inventory_button_region[fullscreen_view ? 1 : 0]);
    // The inventory panel's page and the slot each MFD shows (4: the games).
    std::snprintf(line, sizeof line, "inventory %d\nmfd %d %d\n", (int)inventory_page,
                  (int)player->mfd_current_slot[0], (int)player->mfd_current_slot[1]);
    out += line;
    // The function each MFD shows, then the seven slots' statuses, and
    // whether the level is cyberspace: a visit there must give them back.
    const u8* st = player->mfd_slot_status;
    std::snprintf(line, sizeof line, "mfdfuncs %d %d\nslots %d %d %d %d %d %d %d\ncyberspace %d\n",
                  (int)mfd_get_slot_func(0, player->mfd_current_slot[0]),
                  (int)mfd_get_slot_func(1, player->mfd_current_slot[1]), st[0], st[1], st[2], st[3], st[4],
                  st[5], st[6], level_map.cyberspace ? 1 : 0);
    out += line;
    // The doors standing open or on their way (frame past the closed one):
    // a door may close again by itself, so a run catches it while it is open.
    out += "doors";
    for (i32 id = 1; id < NUM_OBJECTS; ++id)
        if (objs[id].active && objs[id].obj_class == 10 && objs[id].frame > 0)
        {
            std::snprintf(line, sizeof line, " %d", (int)id);
            out += line;
        }
    out += "\n";
    // The object the on-line help names under the pointer (0: none).
    std::snprintf(line, sizeof line, "lookat %d\n", (int)look_at_pointed);
    out += line;
    // "cursor ON LAST X Y Z": the object on the pointer (0: none), the last
    // one held and its place in the level (1/256 tile, height byte), so a
    // run sees where a thrown object went.
    static ObjID s_last_held = 0;
    if (object_on_cursor > 0 && object_on_cursor < NUM_OBJECTS)
        s_last_held = object_on_cursor;
    const ObjRecord& held = objs[s_last_held];
    std::snprintf(line, sizeof line, "cursor %d %d %d %d %d\n", (int)object_on_cursor, (int)s_last_held,
                  (int)held.loc.x, (int)held.loc.y, (int)held.loc.z);
    out += line;
    out += "end\n";
    // The file stays open and is cut to its first byte by its path before
    // each report is written over it, so a reader still finds a part and
    // then a whole report. Truncated to nothing and closed each tick, it
    // made the file system flush the report at each close (a file emptied
    // and closed, by any reader too, has its new data written out at once)
    // and the next truncation wait for that write: on a disk busy with other
    // work the tick stood still for milliseconds, tens of them at times.
    static FILE* s_file = nullptr;
    std::error_code failed;
    if (s_file)
        std::filesystem::resize_file(path, 1, failed);
    if (s_file && !failed)
        std::rewind(s_file);
    else
    {
        // First, or the file was taken away: a new one.
        if (s_file)
            std::fclose(s_file);
        s_file = std::fopen(path.c_str(), "wb");
    }
    if (s_file)
    {
        std::fwrite(out.data(), 1, out.size(), s_file);
        std::fflush(s_file);
    }
}

zulCvar test_frametimes(zulCvar::kListed, "test_frametimes", "0",
                        "Append each frame's time to frametimes.txt (benchmarks)", CVF_BOOL);

struct FrameTimes
{
    FILE* file = nullptr;
    i32 lastTic = -1;
    double frameSeconds = 0.0;
    bool frameOpen = false;
    std::chrono::steady_clock::time_point frameEnd;
    // Called after each pass's swap, when the pass before has ended. A frame
    // is the pass that ran its tics, draws and all, and the passes after it
    // until the next tic: they run its draw list and present it. Its time is
    // the work of those passes, not the waits for the frame rate between
    // them, so a machine faster than the tic rate still shows what a frame
    // costs. Its interval is the wall time from the end of the frame before
    // to its own end, both taken here after a swap: how far apart new
    // pictures reach the screen, waits included, so a hitch a player sees
    // shows there even when the work does not.
    void OnPostFrame()
    {
        const auto now = std::chrono::steady_clock::now();
        zulEngineLocal* engine = zul::EngineLocal();
        const i32 tic = engine->GetGameTic();
        const double pass = engine->GetLastPassSeconds();
        const bool ticked = lastTic >= 0 && tic != lastTic;
        lastTic = tic;
        if (!test_frametimes.GetBool())
        {
            frameOpen = false;
            return;
        }
        if (!ticked)
        {
            frameSeconds += pass;
            return;
        }
        if (frameOpen)
        {
            if (!file)
                file = std::fopen((std::string(zulPlatform::cApp->GetUserPath()) + "frametimes.txt").c_str(),
                                  "ab");
            if (file)
            {
                const double interval = std::chrono::duration<double>(now - frameEnd).count();
                std::fprintf(file, "%lld %lld\n", (long long)(frameSeconds * 1e6 + 0.5),
                             (long long)(interval * 1e6 + 0.5));
                std::fflush(file);
            }
        }
        frameSeconds = pass;
        frameEnd = now;
        frameOpen = true;
    }
} s_frameTimes;

void ReportTick()
{
    WriteReport();
}

} // namespace

void BindTestReport()
{
    Cvar_Register({&test_report, &test_frametimes});
    vd::SetTestReportTick(&ReportTick);
    // Once: a second listener would time every frame twice.
    static const bool listening =
        (zulRenderer::Events().Add("OnPostFrame", &s_frameTimes, &FrameTimes::OnPostFrame), true);
    (void)listening;
}
