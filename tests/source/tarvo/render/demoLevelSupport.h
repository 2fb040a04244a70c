// The demo mission's levels for software-view tests: a level built from its
// description in the source tree, drawn flat (texture slot s in colour
// 20 + s, so colour 0 is the background only) by a plain view.
//   ASSERT_NO_FATAL_FAILURE(build_flat_demo_level(ZUL_DEMO_LEVEL1));
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "renderTestSupport.h"
#include "source/tarvo/objects/levelTextures.h"
#include "tests/support/sourceText.h"
#include "tools/levelwriter/levelWriter.h"

inline void build_flat_demo_level(const char* file)
{
    std::string why;
    const std::string level = zultest::SourceTreeText(file);
    ASSERT_FALSE(level.empty()) << file;
    ASSERT_TRUE(build_level(level, &why)) << why;
    for (i32 slot = 0; slot < 17; slot++)
        for (i32 size = 0; size < 4; size++)
            if (GfxBitmap* b = texture_bitmap(slot, size))
                std::memset(b->bits, 20 + slot, (size_t)b->w * b->h);
    std::memset(level_texture_props, 0, sizeof level_texture_props);
    render_context.view_radius = 18;
    render_context.options2 = 0x04;
}
