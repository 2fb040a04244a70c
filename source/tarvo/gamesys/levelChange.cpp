// Level change helpers: the physics catch-up.
#include "source/tarvo/gamesys/levelChange.h"

#include "source/tarvo/aiphys/physics/physics.h"

i64 level_catch_up_remainder = 0;

i32 level_catch_up_steps(u32 now, u32 leftAt, i64* remainder)
{
    // 64 bits throughout: 655360 s in 16.16 would overflow 32 bits.
    i64 seconds = now > leftAt ? (i64)(now - leftAt) / LEVEL_TIME_PER_SECOND : 0;
    if (seconds > LEVEL_CATCH_UP_MAX_SECONDS)
        seconds = LEVEL_CATCH_UP_MAX_SECONDS;
    i64 total = (seconds << 16) + (*remainder > 0 ? *remainder : 0);
    if (total > ((i64)LEVEL_CATCH_UP_MAX_SECONDS << 16))
        total = (i64)LEVEL_CATCH_UP_MAX_SECONDS << 16;
    *remainder = total % PHYS_STEP;
    return (i32)(total / PHYS_STEP);
}
