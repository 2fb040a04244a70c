// A region tree for the UI tests whose draw callbacks and handlers write
// into a shared log, so a test reads what ran and in which order.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "source/libraries/ui/event.h"

namespace uitest
{
extern std::string g_log;
extern std::map<const UiRegion*, std::string> g_names;

inline void draw_logged(UiRegion* r, UiRect*, i32*, i32)
{
    g_log += g_names[r] + " ";
}

class RegionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_log.clear();
        g_names.clear();
        ui_expose_batch_level = 0;
    }

    UiRegion* Make(const char* name, UiRegion* parent, int l, int t, int r, int b, int z = 0,
                   i32 flags = UI_REGION_DRAW_ON_EXPOSE)
    {
        UiRect rect = {(i16)l, (i16)t, (i16)r, (i16)b};
        UiRegion* reg = create_region_alloc(parent, &rect, z, flags, &draw_logged);
        g_names[reg] = name;
        return reg;
    }

    static std::string Children(const UiRegion* r)
    {
        std::string s;
        for (UiRegion* c = r->first_child; c; c = c->next_sibling)
            s += g_names[c] + " ";
        return s;
    }
};
} // namespace uitest
