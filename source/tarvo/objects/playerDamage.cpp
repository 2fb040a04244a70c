// The player's damage intake.
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/playerOps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/sound/mlimbs.h"

// Takes damage to the player from the hit to the flash, and to death if it comes to that.
// take_player_damage picks the hit point pool, scales the damage by difficulty, sends it through
// the shield and subtracts what is left; a fatal hit in real space starts the death sequence. That
// sequence makes view_sequence_state positive, which blocks further damage until it is reset. The
// console command reaches the same path through the game thread.
i32 view_sequence_state = 0;
i16 shield_absorb_shown = 0;
u32 total_player_damage = 0;

namespace
{
bool InCyberspace()
{
    return level_map.cyberspace != 0;
}
// Scales a 32-bit random number to 0 .. n - 1 by keeping the high half of the product: 0x80000000
// with n = 17 gives 8. The high bits decide the result, hence the shift of the fallback value.
i32 Random(i32 n)
{
    RandGen& g = rand_gen_table[0];
    const u32 r = g.next ? g.next(&g.state) : (u32)crt_rand() << 17;
    return (i32)(((u64)r * (u32)n) >> 32);
}
bool CvarOn(const char* name)
{
    const zulCvar* c = Cvar_Find(name);
    return c && const_cast<zulCvar*>(c)->GetBool();
}

// The damage left after the shield; *flashed when the shield flashed.
i32 Shield(i32 damage, i32 absorb, i32 threshold, bool* flashed)
{
    const bool cyber = InCyberspace();
    i32 a = absorb;
    if (a > 0)
        a = damage > threshold ? a + Random(17) - 8 : 100;
    if (a <= 0)
    {
        // The masked value is at most 26, so outside cyberspace a bigger hit always plays the
        // sound and a smaller one only sometimes.
        if ((crt_rand() & 0x1A) < damage && !cyber)
            play_sound_effect(64, 1, 0, 0, 0);
        return damage;
    }
    // The absorbed part is a byte: it saturates rather than wrap, so a
    // bigger hit never gets absorbed less.
    const u8 absorbed = (u8)std::min(255, a * damage / 100);
    // The percentage can pass 100, which would absorb more than the hit; the rest stops at 0.
    const i32 left = std::max(0, damage - absorbed);
    shield_absorb_shown = (i16)a;
    tarvo::ObjectsInterface().HudShowFlag(0x80, 280);
    if (!cyber)
        play_sound_effect(a > 80 ? 20 : 32, 1, 0, 0, 0);
    const u8 u = (u8)(std::min<i32>(absorbed, 100) * 256 / 100);
    // A flash that is already as strong is not replaced. *flashed tells the caller to leave out
    // its own flash.
    if (u && view_effects.strength < u)
    {
        start_damage_static(0, u);
        *flashed = true;
    }
    return left;
}

void Die()
{
    // A held object falls where the player stands.
    const ObjID me = (ObjID)player->player_obj, held = object_on_cursor;
    // Asks for a body, so a held type with physics gets one. Both ids are checked because the drop
    // uses the player's stored location.
    if (held > 0 && held < NUM_OBJECTS && objs[held].active && me > 0 && me < NUM_OBJECTS && objs[me].active)
        move_object_to(held, &objs[me].loc, true);
    if (held)
        tarvo::Systems().ClearObjectOnCursor();
    music_set_mode(3);
    tarvo::Systems().ResetMouseLimits();
    loop_flags_extra |= LOOP_NO_INPUT;
    // Nothing walks the dead player on: neither the controls of this frame
    // nor a body state kept for the next load.
    std::memset(player->move_state, 0, sizeof player->move_state);
    std::memset(latest_controls, 0, sizeof latest_controls);
    std::memset(mouse_controls, 0, sizeof mouse_controls);
    std::memset(player->respawn_records, 0, sizeof player->respawn_records);
    if (view_effects.strength < 100)
        start_damage_static(1, 100);
    view_sequence_state = VIEW_SEQUENCE_DEATH;
    // The audio log (as its setting says) and every sound stop.
    sound_stop_all();
    player->stat_counters[4]++;
}

void TakeDamageCommand()
{
    tarvo::Game().PostToGameThread(&take_damage_command);
}
} // namespace

// Returns true only for a death in real space. Blocked hits change nothing and return false.
bool take_player_damage(i32 damage, i32 kind, u8 flags)
{
    const bool cyber = InCyberspace();
    if (view_sequence_state > 0 || player_invulnerable || damage <= 0 || player->hit_points == 0 ||
        (cyber && player->difficulty[3] == 0))
        return false;
    u8& hp = cyber ? player->cyber_integrity : player->hit_points;
    i32 style = 1;
    bool flashed = false;
    // Kinds 4 and 8 skip both difficulty and shield and use another flash style. Bit 0 of flags
    // skips the same steps but keeps style 1.
    if (kind == 4 || kind == 8)
        style = 2;
    else if (!(flags & 1))
    {
        const i32 d = player->difficulty[cyber ? 3 : 0];
        // Difficulty 0 quarters the damage, 1 halves it, and 2 and up leave it whole: 100 becomes
        // 25, 50 or 100.
        if (d < 3)
            damage >>= 2 - d;
        if (cyber)
        {
            const i32 v = player->software_version[7];
            // Version 1 absorbs 120 / 9 = 13 percent, version 5 gives 24 and version 9 gives 120.
            // The cap at 9 keeps the divisor at 1 or more.
            damage = Shield(damage, v ? 120 / (10 - std::min(v, 9)) : 0, 0, &flashed);
        }
        else
            damage = Shield(damage, player->shield_absorb, player->shield_threshold, &flashed);
    }
    bool died = false;
    if (damage > 0)
    {
        if (damage < hp)
        {
            total_player_damage += (u32)damage;
            hp = (u8)(hp - damage);
        }
        else if (!cyber)
        {
            died = true;
            hp = 0;
            Die();
        }
        else
            hp = hp == 1 ? 0 : 1;
        if (!flashed)
        {
            // The flash is measured against the points left after the hit: 20 damage leaving 80
            // gives 64. The zero case avoids a division by zero.
            const i32 rel = hp ? damage * 256 / hp : damage * 256;
            start_damage_static(style, std::min(255, std::max(rel, damage * 3 / 2)));
        }
        game_request_flags |= 1;
    }
    return died;
}

void take_damage_command()
{
    if (!CvarOn("developer"))
        return;
    // At cyberspace difficulty 0 the hit would be refused, so the difficulty is raised to 1 for
    // this call and put back after it.
    const bool lift = InCyberspace() && player->difficulty[3] == 0;
    if (lift)
        player->difficulty[3] = 1;
    take_player_damage(100, 0, 0);
    if (lift)
        player->difficulty[3] = 0;
}

void player_damage_register_commands()
{
    static zulConsoleCommand take_damage_command("take_damage", &TakeDamageCommand);
}
