// The object system's first set-up and the critters' frame counts.
#include "source/tarvo/objects/objectSystem.h"

#include <cstring>

#include "source/libraries/res/res.h"
#include "source/tarvo/objects/objectArt.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objprops.h"

namespace
{
// The first art resource of each critter animation.
const i32 kCritterArtBase[8] = {1585, 1880, 1400, 1437, 1511, 1474, 1548, 2113};

// The item count of a loaded compound resource, or -1.
i32 ItemCount(i32 id)
{
    if (id < 0 || id >= RES_MAX_IDS || !ResExists((ResId)id))
        return -1;
    const ResDesc& d = res_desc_table[id];
    if (!d.data || !(d.flags & RES_FLAG_COMPOUND))
        return -1;
    u16 items;
    std::memcpy(&items, d.data, sizeof items);
    return items & 0xFF;
}
} // namespace

void set_critter_frame_counts()
{
    i32 view_base = 0;
    for (i32 c = 0; c < NUM_CRITTER_PROPS; c++)
    {
        CritterProps& p = critter_props[c];
        if (p.b69[0] > 1)
            for (i32 a = 0; a < 8; a++)
            {
                const i32 id = a < 2 ? kCritterArtBase[a] + view_base + 6 : kCritterArtBase[a] + c;
                const i32 n = ItemCount(id);
                if (n >= 0)
                    p.b51[a] = (u8)n;
            }
        view_base += p.b69[0];
    }
}

i32 init_object_system()
{
    std::memset(obj_body_table, 0, sizeof obj_body_table);
    obj_highest_body = -1;
    build_type_tables();
    std::memset(obj_type_icons, 0, sizeof obj_type_icons);
    set_critter_frame_counts();
    return 0;
}
