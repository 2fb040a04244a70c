// Puts the resource library back as a test found it: every resource file
// closed, everything the table holds freed, the table started again and the
// data paths cleared. For fixtures' tear-downs and the fuzz targets alike
// (no test framework needed).
#pragma once
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "source/libraries/tw/twalloc.h"

namespace zultest
{
inline void ResetResources()
{
    ResCloseAllResFiles();
    for (ResDesc& d : res_desc_table)
        if (d.data)
            TW_FREE(d.data);
    ResInit();
    for (Datapath* p = datapath_table; p->name; p++)
        datapath_clear(p);
}
} // namespace zultest
