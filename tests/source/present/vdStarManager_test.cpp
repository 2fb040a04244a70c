// The star field on the recording back end: star squares on the sphere of
// radius 8, their reference axis near the poles, the counts, the refused
// empty table, and the buffers that Upload makes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "source/present/impRenderer/sceneCluster.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdStarManager.h"
#include "tests/zulEngine/source/rendering/rendererFixture.h"
#include "zulEngine/source/common/assertHandler.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/rendererEvents.h"
#include "tests/support/hostTables.h"
#include <optional>

namespace
{
// The star table that the fixture's view hands out: three values a star in g_dirs and one in
// g_colours. The star count is the size of g_colours, so Star appends to both. ClassicStars passes
// raw pointers into the vectors, which a later append may leave dangling, so the tests add their
// stars before Build.
std::vector<i16> g_dirs;
std::vector<u8> g_colours;
int g_asserts = 0;

class StarField : public rendertest::RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        zul::cRenderCommands->SetEnabled(false);
        m_hooks.emplace();
        struct StarsView : vdClassicViewNone
        {
            i32 ClassicStars(const i16** d, const u8** c) override
            {
                *d = g_dirs.data();
                *c = g_colours.data();
                return (i32)g_colours.size();
            }
        };
        // Static because Install is given its address and the view is used after SetUp returns. It
        // holds no data and looks at the globals when called, so stars that a test adds later are
        // seen.
        static StarsView view;
        vd::Install(&view);
        g_dirs.clear();
        g_colours.clear();
        g_asserts = 0;
        // The lambda captures nothing and counts in a global, which SetUp has just zeroed.
        m_old = zul::SetAssertHandler([](const char*, const char*, int) { g_asserts++; });
    }
    void TearDown() override
    {
        zul::SetAssertHandler(m_old);
        m_hooks.reset();
        // The star manager outlives the fixture, so its buffers go before the base class tears
        // down the renderer.
        vd::cStarManager->ReleaseBuffers();
        vd::cSceneCluster->drawers = {};
        RendererTest::TearDown();
    }
    void Star(i16 x, i16 y, i16 z, u8 colour)
    {
        g_dirs.insert(g_dirs.end(), {x, y, z});
        g_colours.push_back(colour);
    }
    std::optional<HostTablesSaver> m_hooks;
    zul::AssertHandler m_old = nullptr;
};

TEST_F(StarField, StarsAreSquaresOnTheSphere)
{
    Star(16384, 0, 0, 9);  // half length: still at radius 8
    Star(0, 32767, 0, 10); // the pole: reference axis x
    // The lowest i16, whose magnitude has no positive i16 counterpart.
    Star(0, 0, -32768, 11);
    vd::cStarManager->Build(zulTag_Mission);
    const auto& v = vd::cStarManager->Vertices();
    const auto& ix = vd::cStarManager->Indices();
    ASSERT_EQ(v.size(), 12u);
    ASSERT_EQ(ix.size(), 18u);
    // Star 1 owns vertices 4 to 7: its triangles are corners 0, 2, 1 and 0, 3, 2 with 4 added.
    EXPECT_EQ(std::vector<u16>(ix.begin() + 6, ix.begin() + 12), (std::vector<u16>{4, 6, 5, 4, 7, 6}));
    for (int s = 0; s < 3; s++)
    {
        f32 c[3] = {};
        for (int k = 0; k < 4; k++)
        {
            // The mean of the four corners is the square's centre, which lies on the sphere. The
            // corners lie slightly outside it, at sqrt(64 + 2 x 0.014 x 0.014), about 8.00002.
            c[0] += v[4 * s + k].x / 4;
            c[1] += v[4 * s + k].y / 4;
            c[2] += v[4 * s + k].z / 4;
            EXPECT_EQ(v[4 * s + k].colour, 9 + s);
        }
        EXPECT_NEAR(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), 8.f, 1e-4) << s;
        // Opposite corners 2 x 0.014 x sqrt(2) apart.
        const f32 dx = v[4 * s + 2].x - v[4 * s].x, dy = v[4 * s + 2].y - v[4 * s].y,
                  dz = v[4 * s + 2].z - v[4 * s].z;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 0.028f * std::sqrt(2.f), 1e-5) << s;
    }
    // Star 0 points along x, so its square is perpendicular to x and its corners share the
    // centre's x.
    EXPECT_NEAR(v[0].x, 8.f, 1e-5);
    // At the pole the square lies in the x-z plane.
    for (int k = 4; k < 8; k++)
        EXPECT_NEAR(v[k].y, 8.f, 1e-4);
    EXPECT_EQ(g_asserts, 0);

    vd::cStarManager->Upload();
    EXPECT_NE(vd::cStarManager->VertexBuffer(), nullptr);
    EXPECT_NE(vd::cSceneCluster->drawers.drawStars, nullptr);
    // A renderer restart drops the buffers and makes them again.
    zulRenderer::Events().Broadcast("OnRestart");
    EXPECT_EQ(vd::cStarManager->VertexBuffer(), nullptr);
    // The test calls neither Build nor Upload again: the event alone has to bring the buffer back.
    zulRenderer::Events().Broadcast("OnPostRestart");
    EXPECT_NE(vd::cStarManager->VertexBuffer(), nullptr);
}

TEST_F(StarField, AnEmptyTableIsAssertedAndBuildsNothing)
{
    Star(1, 2, 3, 4);
    vd::cStarManager->Build(zulTag_Mission);
    // The count falls to 0 although g_dirs keeps its three values. The first Build left vertices
    // behind, so the empty result shows that a refused Build also drops the old stars.
    g_colours.clear();
    vd::cStarManager->Build(zulTag_Mission);
    EXPECT_EQ(g_asserts, 1);
    EXPECT_TRUE(vd::cStarManager->Vertices().empty());
    vd::cStarManager->Upload();
    EXPECT_EQ(vd::cStarManager->VertexBuffer(), nullptr);
}
} // namespace
