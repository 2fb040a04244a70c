// View effects and the death and revival sequence.
#include "source/tarvo/objects/viewEffects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/core/menuHooks.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/core/vdInterpolation.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/objects/scheduleQueue.h"

u32 render_extra_flags = 0;
i32 transition_static_end = -1;
ViewEffects view_effects = {};
u32 view_sequence_start = 0;
u32 view_sequence_last_step = 0;
u8 game_over_switch = 0;

namespace
{
const u8 kStaticColours[3] = {118, 51, 89};

void PaintStatic(u8* pixels, i32 w, i32 h)
{
    const i32 half = view_effects.strength / 2;
    i32 run = 0;
    for (i32 y = 0; y < h; ++y)
    {
        if (run == 32 || (crt_rand() & 0xFF) < half + run)
        {
            i32 a = ((crt_rand() & 0xFF) - 128) % w, b = ((crt_rand() & 0xFF) - 128) % w;
            a = a < 0 ? a + w : a;
            b = b < 0 ? b + w : b;
            noise_row(pixels + y * w, std::min(a, b), std::max(a, b), view_effects.colour_base);
            run = run == 0 ? 32 : std::max(1, run / 2);
        }
        else
            run = 0;
    }
    view_effects.strength >>= 2;
    if (view_effects.strength < 4)
        render_extra_flags &= ~VIEW_EFFECT_MASK;
}

void PaintBands(u8* pixels, i32 w, i32 h)
{
    const i32 k = std::abs((i8)view_effects.band_counter);
    const i32 o = h / 2 - (h / 32) * k, t = w / 2 - k * (w / 32);
    for (i32 i = 1; i <= 4; ++i)
        for (i32 row : {o + i, h - i - o})
            if (row >= 0 && row < h)
                noise_row(pixels + row * w, std::clamp(t + i, 0, w), std::clamp(w - i - t, 0, w), 118);
    if (view_effects.band_counter & 0xF)
        view_effects.band_counter++;
    else
        render_extra_flags &= ~VIEW_EFFECT_MASK;
}
} // namespace

void start_damage_static(i32 kind, i32 strength)
{
    if (strength <= view_effects.strength)
        return;
    view_effects.colour_base = kStaticColours[std::clamp(kind, 0, 2)];
    view_effects.strength = (u8)std::clamp(strength, 10, 255);
    render_extra_flags = (render_extra_flags & ~VIEW_EFFECT_MASK) | VIEW_EFFECT_STATIC;
}

void noise_row(u8* row, i32 from, i32 to, u8 base)
{
    u32 v = (u32)crt_rand();
    for (i32 x = from; x < to; ++x)
    {
        if (v & 0x300)
        {
            row[x] = (u8)(base + (v & 7));
            v += (u32)x; // the pixel's offset, not its address
        }
        else
        {
            row[x] = 0;
            v = v * 2054 + 13849;
        }
    }
}

void noise_fill(u8* pixels, i32 width, i32 height)
{
    for (i32 y = 0; y < height; ++y)
        noise_row(pixels + y * width, 0, width, (u8)-42);
}

bool paint_view_custom(u8* pixels, i32 w, i32 h)
{
    if (!pixels || w <= 0 || h <= 0)
        return false;
    const u32 custom = render_extra_flags & VIEW_CUSTOM_MASK;
    if (custom == VIEW_CUSTOM_NOISE)
    {
        noise_fill(pixels, w, h);
        return true;
    }
    if (custom == VIEW_CUSTOM_COLOUR_ONCE || custom == VIEW_CUSTOM_COLOUR)
    {
        if (custom == VIEW_CUSTOM_COLOUR_ONCE)
            render_extra_flags &= ~VIEW_CUSTOM_MASK;
        std::memset(pixels, view_effects.custom_colour, (size_t)w * h);
        return true;
    }
    return false;
}

void paint_view_effect(u8* pixels, i32 w, i32 h)
{
    if (!pixels || w <= 0 || h <= 0)
        return;
    switch (render_extra_flags & VIEW_EFFECT_MASK)
    {
        case VIEW_EFFECT_STATIC:
            PaintStatic(pixels, w, h);
            break;
        case VIEW_EFFECT_BANDS:
            PaintBands(pixels, w, h);
            break;
        case VIEW_EFFECT_NOISE:
            for (i32 i = 0; i < w * h; ++i)
                pixels[i] = (u8)(0x1C | (crt_rand() & 3));
            break;
        default:
            break;
    }
}

void end_view_sequence()
{
    view_sequence_state = 0;
    loop_flags_extra &= ~LOOP_NO_INPUT;
    game_request_flags &= ~LOOP_NO_INPUT;
}

void reset_view_sequence()
{
    end_view_sequence();
    render_extra_flags &= ~(VIEW_CUSTOM_MASK | VIEW_EFFECT_MASK);
    view_effects = {};
}

void draw_view_effect_canvas(u8* pixels, i32 w, i32 h)
{
    if (!pixels || w <= 0 || h <= 0)
        return;
    if (paint_view_custom(pixels, w, h))
        return;
    std::memset(pixels, 0, (size_t)w * h);
    paint_view_effect(pixels, w, h);
}

void step_view_sequence(u32 now)
{
    const i32 phase = view_sequence_state & 0xF00;
    i32 d = view_sequence_state & 0xFF;
    if (phase == VIEW_SEQUENCE_DEATH)
    {
        ++d;
        view_effects.strength = (u8)std::min(255, (d + 5) * 4);
        render_extra_flags = (render_extra_flags & ~VIEW_EFFECT_MASK) | VIEW_EFFECT_STATIC;
        if (d >= 26)
            render_extra_flags = (render_extra_flags & ~VIEW_CUSTOM_MASK) | VIEW_CUSTOM_NOISE;
        if (d < 32)
        {
            view_sequence_state = VIEW_SEQUENCE_DEATH | d;
            return;
        }
        // A revival machine that works brings the player back.
        bool revived = false;
        ObjID machine = 0;
        const ObjID me = (ObjID)player->player_obj;
        const bool have_body = me > 0 && me < NUM_OBJECTS && objs[me].active;
        const ObjLoc died_at = have_body ? objs[me].loc : ObjLoc{};
        const u8 died_on = player->level;
        if (!game_over_switch && obj_class_tables[12].records)
        {
            ObjClassTable& t = obj_class_tables[12];
            i32 guard = 0;
            for (i32 row = class_record_header(12, 0)->id & 0x7FFF;
                 row > 0 && row < t.count && guard++ < t.count;)
            {
                ObjClassHeader* h = class_record_header(12, row);
                row = h->next;
                const ObjID id = class_record_owner(h);
                if (id > 0 && id < NUM_OBJECTS && objs[id].active && obj_triple(objs[id]) == 0x0C0003 &&
                    tarvo::Systems().ActivateTrap(id, nullptr))
                {
                    revived = true;
                    machine = id;
                    break;
                }
            }
        }
        if (!revived)
        {
            // The game is over: the map views close, so whatever shows a
            // map next sets its view up afresh. It ends as the station's
            // countdown ends one: the death cutscene (named, or the last
            // cutscene of the run would play again), then the front end,
            // which no longer has a game to return to: it opens on its
            // title page, as at the other ends of a game.
            for (amap_view& v : level_state.views)
                v.active = 0;
            menu_state.base_page = MENU_TITLE;
            tarvo::Systems().SwitchEndgame(1);
            end_view_sequence();
            return;
        }
        view_sequence_state = VIEW_SEQUENCE_REVIVAL;
        view_sequence_last_step = now;
        view_effects.custom_colour = 0;
        view_effects.strength = 0;
        render_extra_flags = (render_extra_flags & ~0x8008u & ~VIEW_CUSTOM_MASK) | VIEW_CUSTOM_COLOUR;
        // The body comes back clean: no drug works on, and the HUD lines
        // of the dying are gone.
        tarvo::Interface().HudClearFlag(0x300000u);
        tarvo::Interface().DrugsRemove(1);
        std::memset(player->drug_timer, 0, sizeof player->drug_timer);
        std::memset(player->drug_aux, 0, sizeof player->drug_aux);
        // The player wakes whole at the machine. A machine whose own action
        // moved the player (a teleport) has said where; otherwise the body
        // is carried to the machine's tile.
        player->hit_points = 255;
        if (have_body && objs[me].active && player->level == died_on && objs[me].loc.x == died_at.x &&
            objs[me].loc.y == died_at.y && objs[machine].active)
        {
            const i32 tx = objs[machine].loc.x >> 8, ty = objs[machine].loc.y >> 8;
            const MapTile* tile = level_tile(tx, ty);
            ObjLoc loc = objs[me].loc;
            loc.x = (u16)(tx * 256 + 128);
            loc.y = (u16)(ty * 256 + 128);
            loc.z = (u8)std::min(255, object_rest_height(me, tile ? tile->floor & 0x1F : 0));
            move_object_to(me, &loc, true);
            if (vd::cInterpolation)
                vd::cInterpolation->SnapViewpoint();
        }
        // The player wakes in a closed car: an elevator door standing open
        // on the player's tile shuts at once, one on the move is left to
        // its animation.
        if (me > 0 && me < NUM_OBJECTS && objs[me].active)
        {
            const ObjID door = find_elevator_door(objs[me].loc);
            if (door && !object_animating_dir(door, 0) && !object_animating_dir(door, 1))
                objs[door].frame = 0;
        }
        return;
    }
    if (phase == VIEW_SEQUENCE_REVIVAL)
    {
        while (now >= view_sequence_last_step + 64)
        {
            view_sequence_last_step += 64;
            ++d;
            if (d == 16)
                render_extra_flags &= ~VIEW_CUSTOM_MASK;
            if (d >= 24)
            {
                end_view_sequence();
                // Life goes on to the level's own music.
                if (music_on)
                    tarvo::Systems().StartLevelMusic();
                return;
            }
        }
        view_sequence_state = VIEW_SEQUENCE_REVIVAL | d;
    }
}
