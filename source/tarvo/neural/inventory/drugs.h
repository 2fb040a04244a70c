// The seven drugs: taking a dose (use_drug), the timed effects the game's
// systems tick steps (drug_step), and the remove and reapply hooks that
// keep the view's brightness and palette right across saves, loads, level
// changes and cyberspace.
//
// Usage: use_drug(3);                    // from the inventory or the console
//        drug_step();                    // systems tick, 1024 game-time units apart
//        drugs_remove(true); ... drugs_reapply();
#pragma once
#include "zulEngine/source/common/ztypes.h"

#define NUM_DRUGS 7

struct DrugRow
{
    u8 duration;
    u8 cumulative;
    void (*take)();
    void (*tick)();
    void (*wear_off)();
    void (*reapply)();
    void (*remove)(u8 apply);
    void (*after_tick)();
};
extern const DrugRow drug_table[NUM_DRUGS];
// The hint drug asks the block puzzle for its hint; the puzzles hand their
// search down when they are installed (none before: the drug does nothing
// to the panel).
void drugs_set_puzzle_hint(void (*hint)(bool check));
// The view's brightness offset the drugs move (the 3D view's light record
// when it is there, else a stand-in).
i16& drug_view_brightness();
// The remainder the time drug carries between ticks (game-time quarters).
extern u8 drug_time_remainder;

void use_drug(i32 drug);
// One step of every drug's timer (the caller keeps the 1024-unit period).
void drug_step();
void drugs_remove(bool apply);
void drugs_reapply();
