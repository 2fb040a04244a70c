// What the read-back tests of the game's renderer share: the shell's
// drawing state reset around each test on the one back end (OpenGL; built
// with VD_SCENE_D3D11, Direct3D 11 under Wine), a
// temporary folder as the "res" data path with a fresh resource table, a
// palette with plain light tables, and the comparison of read-back pixels
// with the light tables. Header only: each test program that includes it
// links the shell and the back end itself.
//
// Usage: class FacesGL : public zultest::GLSceneTest<> { ... };   // SetUp/TearDown call the base
//        std::vector<u8> shade, grey; zultest::MakePalette(shade, grey);
//        float want[3]; zultest::Expected(index, level, want);
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "source/present/impRenderer/sceneCluster.h"
#include "source/present/vdAtlas.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderState.h"
#include "source/present/vdRenderer.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "source/libraries/tw/twalloc.h"
#include "tests/support/tempDir.h"
#if defined(VD_SCENE_D3D11)
#include "tests/zulEngine/source/rhi/d3d11/windows/d3d11TestEnv.h"
namespace sceneBackEnd = zuld3dtest;
#else
#include "tests/zulEngine/source/rhi/opengl/glTestEnv.h"
namespace sceneBackEnd = zulgltest;
#endif
#include "zulEngine/source/rendering/renderCommandList.h"

namespace zultest
{
template <class Base = ::testing::Test> class GLSceneTest : public Base
{
protected:
    void SetUp() override
    {
        sceneBackEnd::Env& env = sceneBackEnd::Env::Get();
        ASSERT_TRUE(env.started) << env.failure;
        zul::cRenderCommands->SetEnabled(false);
        gfx_reset();
        gfx_tables_init();
        vd::cRenderState->Reset();
        vd::cRenderer->Reset();
        vd::cAtlas->Clear();
        ClearPaths();
        datapath_add_one(datapath_find("res"), 1, (dir.Path() + "/base").c_str());
        ResInit();
    }
    void TearDown() override
    {
        vd::cAtlas->Clear();
        vd::cRenderer->Reset();
        vd::cSceneCluster->OnShutdown();
        vd::cPalette->ReleaseTextures();
        ResCloseAllResFiles();
        for (ResDesc& d : res_desc_table)
            if (d.data)
                TW_FREE(d.data);
        ResInit();
        ClearPaths();
    }
    static void ClearPaths()
    {
        for (Datapath* p = datapath_table; p->name; p++)
            datapath_clear(p);
    }

    zultest::TempDir dir;
};

// Palette colour i is (5i, 255 - 3i, 11i + 40); light level l of colour i is
// colour i(16 - l)/16, the grey table keeps the upper four bits.
inline void MakePalette(std::vector<u8>& shade, std::vector<u8>& grey)
{
    u8 rgb[256 * 3];
    for (int i = 0; i < 256; i++)
    {
        rgb[3 * i] = (u8)(i * 5);
        rgb[3 * i + 1] = (u8)(255 - i * 3);
        rgb[3 * i + 2] = (u8)(i * 11 + 40);
    }
    shade.resize(16 * 256);
    grey.resize(16 * 256);
    for (int l = 0; l < 16; l++)
        for (int i = 0; i < 256; i++)
        {
            shade[l * 256 + i] = (u8)(i * (16 - l) / 16);
            grey[l * 256 + i] = (u8)(i & 0xF0);
        }
    vd::cPalette->Init();
    vd::cPalette->SetShadeTables(shade.data(), grey.data());
    vd::cPalette->Set(0, 256, rgb);
}

// The colour the light tables give index at level, as R, G, B.
inline void Expected(u8 index, int level, float out[3])
{
    const u32 v = vd::cPalette->RenderBlock().light[level][index];
    const u8* b = reinterpret_cast<const u8*>(&v);
    for (int k = 0; k < 3; k++)
        out[k] = b[k];
}

// Whether a read-back pixel (RGBA) is within 4 of the wanted colour; the
// differences go to the report.
inline bool Near(const u8* got, const float want[3], std::ostringstream& report, const char* what)
{
    for (int k = 0; k < 3; k++)
        if (std::fabs(got[k] - want[k]) > 4.f)
        {
            report << " " << what << ": got (" << (int)got[0] << ", " << (int)got[1] << ", " << (int)got[2]
                   << ", " << (int)got[3] << ") want (" << want[0] << ", " << want[1] << ", " << want[2]
                   << ");";
            return false;
        }
    return true;
}
} // namespace zultest
