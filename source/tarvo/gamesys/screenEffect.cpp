// The picture screen effect and the traps' view-effect timers.
#include "source/tarvo/gamesys/screenEffect.h"

#include <cstring>

#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/palette/palette.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/trapHooks.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/sound/mlimbs.h"

ViewPictureOverlay view_picture_overlay = {};

namespace
{
// One mask for the whole game: the view may still hold its pointer for a
// frame after the effect ended.
u8 s_mask[SCREEN_EFFECT_MASK_BYTES];
const u32 kScreenEffectDelay = 17, kSaturatedDelay = 2240;
const i32 kDissolveLevelVar = 14;
struct Rect
{
    i32 x, y, w, h;
};
const Rect kBorders[4] = {{0, 0, 320, 25}, {0, 0, 40, 200}, {280, 0, 40, 200}, {0, 175, 320, 25}};
// The flash: the view darkens a little, then much, then comes back to its
// own light in steps of 60 units (the offsets add up to nothing).
const i16 kFlashLight[7] = {-256, -1280, 0, 512, 512, 256, 256};
const i16 kFlashStep = 60;
// A fade of the whole palette to black in the first free effect slot
// (255 when none is free).
u8 StartFadeToBlack()
{
    static const u8 kBlack[768] = {};
    const i32 slot = palette_start_fade(0, 255, gfx_palette, kBlack, 30, 0, 0);
    return slot < 0 ? 255 : (u8)slot;
}
} // namespace

void start_picture_screen_effect()
{
    std::memset(s_mask, 0, sizeof s_mask);
    static_dissolve_mask = s_mask;
    // A dissolve that ran before (or the cyberspace exit's full mask) must
    // not end this one at once.
    static_saturation = 0;
    load_screen_effect_pictures_now();
    view_picture_overlay.mask = s_mask;
    view_picture_overlay.mask_bytes = SCREEN_EFFECT_MASK_BYTES;
    view_picture_overlay.every_pixel = 0;
    effect_timer = player->game_time + kScreenEffectDelay;
    render_extra_flags = (render_extra_flags & ~0x60000u) | VIEW_OVERLAY_PICTURE;
}

void step_view_effect_timers(i32 step)
{
    TrapViewEffects& fx = trap_view_effects;
    if (fx.duration > 0)
    {
        fx.duration = (i16)(fx.duration - step);
        if (fx.duration <= 0)
            render_extra_flags &= ~VIEW_CUSTOM_MASK;
    }
    if (fx.shake > 0)
    {
        fx.shake = (i16)(fx.shake - step);
        if (fx.shake <= 0)
            render_extra_flags &= ~VIEW_EFFECT_MASK;
    }
    if (fx.flash_timer > 0)
    {
        fx.flash_timer = (i16)(fx.flash_timer - step);
        if (fx.flash_timer <= 0)
        {
            if (fx.flash_phase < 7)
            {
                if (i16* light = tarvo::Render().ViewBrightnessOffset())
                    *light = (i16)(*light + kFlashLight[fx.flash_phase]);
                fx.flash_timer = kFlashStep;
            }
            else
                fx.flash_timer = 0;
            ++fx.flash_phase;
        }
    }
}

void step_static_dissolve()
{
    if (!static_dissolve_mask || player->game_time <= effect_timer)
        return;
    if (static_saturation == 0)
    {
        const i32 level = player->quest_vars[kDissolveLevelVar];
        for (const Rect& r : kBorders)
        {
            draw_static_dissolve(static_dissolve_mask, r.x, r.y, r.w, r.h, level + 1, true);
            draw_static_dissolve(static_dissolve_mask, 0, 0, 320, 200, level * 3 + 1, true);
        }
    }
    else
    {
        render_extra_flags &= ~VIEW_OVERLAY_PICTURE;
        static_dissolve_mask = nullptr;
        view_picture_overlay.mask = nullptr;
        view_picture_overlay.mask_bytes = 0;
        // The audio log's hold on the screen ends with the picture.
        trap_action_table[TRAP_SPECIAL](6, 0, 0, 0);
        // The picture ends in black: slot 0's fade gives way to a fade of
        // the whole palette.
        if (pal_effects && pal_effect_count > 0 && pal_effects[0].active &&
            pal_effects[0].kind == PAL_EFFECT_FADE)
            palette_remove_effect(0);
        run_palette_effect(StartFadeToBlack());
    }
    if (static_saturation)
    {
        music_death_transition();
        effect_timer = player->game_time + kSaturatedDelay;
    }
    else
        effect_timer = player->game_time + kScreenEffectDelay;
}
