/*
 * Checks how values are blended between a previous and a live state, first with single
 * interpolants for whole numbers, angles and matrix rows, then through the shared
 * vd::cInterpolation object. The single tests bind a local variable, set the previous value by
 * hand and compare the output at a chosen fraction. The later tests feed static arrays through
 * installed hooks, so a test writes an array, captures with Start or a snap, and reads the result
 * back. They shut the shared object down at the end, because it outlives each test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "source/host/vdGameHooks.h"
#include "source/tarvo/core/vdInterpolation.h"
#include "zulEngine/source/core/cvar.h"
#include "tests/support/hostTables.h"

namespace
{
// Each object takes four ints, so object i starts at i * 4. The tests fill only the first three.
int s_locations[NUM_OBJECTS * 4];
int s_physPos[3], s_physAngles[3], s_eye[3], s_cyber[9];
bool s_inCyberspace;

// The hooks read the static arrays when called, so a test can change a value after installing them
// and the next capture sees it. The view is static because its address is handed over and must
// stay valid after this function returns.
void InstallHooks()
{
    vd::SetObjectLocations([] { return s_locations; });
    struct PlayerView : vdClassicViewNone
    {
        bool PlayerPhysicsState(int p[3], int a[3]) override
        {
            for (int k = 0; k < 3; k++)
            {
                p[k] = s_physPos[k];
                a[k] = s_physAngles[k];
            }
            return true;
        }
        void PlayerEyeAngles(int a[3]) override
        {
            for (int k = 0; k < 3; k++)
                a[k] = s_eye[k];
        }
        bool CyberspaceOrientation(int o[9]) override
        {
            for (int k = 0; k < 9; k++)
                o[k] = s_cyber[k];
            return s_inCyberspace;
        }
    };
    static PlayerView view;
    vd::Install(&view);
}

// Bind takes the address of the live value, so that variable has to exist until Interpolate has
// run.
int Angle(int from, int to, float t)
{
    int live = to;
    zulInterpolant<FixAngle> a;
    a.Bind(&live);
    a.m_previous = from;
    a.Interpolate(t);
    return a.Output();
}
} // namespace

TEST(VdInterpolation, WholeNumbers)
{
    // The result is from + (to - from) * t: 100 to -100 at 0.25 gives 100 - 50 = 50. In the last
    // row the difference is -0xFFFE0000, which does not fit in 32 bits, yet the midpoint must
    // still be 0.
    struct Case
    {
        int from, to;
        float t;
        int out;
    } cases[] = {{0, 0x10000, 0.5f, 0x8000},
                 {0, 0x10000, 0.0f, 0},
                 {0, 0x10000, 1.0f, 0x10000},
                 {100, -100, 0.25f, 50},
                 {0x7FFF0000, -0x7FFF0000, 0.5f, 0}};
    for (const Case& c : cases)
    {
        int live = c.to;
        zulInterpolant<int> i;
        i.Bind(&live);
        i.m_previous = c.from;
        i.Interpolate(c.t);
        EXPECT_EQ(i.Output(), c.out) << c.from << " " << c.to << " " << c.t;
    }
}

TEST(VdInterpolation, AnglesTakeTheShorterArc)
{
    // A full turn is 0x10000. From 0xFFF0 to 0x0010 is a step of +0x20, so halfway is 0x10000,
    // which wraps to 0. From 0x0010 to 0xFFF0 at 0.25 moves by -8 and gives 0x0008.
    struct Case
    {
        int from, to;
        float t;
        int out;
    } cases[] = {
        {0xFFF0, 0x0010, 0.5f, 0x0000}, // up through 0
        {0x0010, 0xFFF0, 0.5f, 0x0000}, // down through 0
        {0x0010, 0xFFF0, 0.25f, 0x0008}, {0x1000, 0x3000, 0.5f, 0x2000},
        {0x0000, 0x8000, 0.5f, 0x4000}, // a half turn goes the direct way
        {0x8000, 0x0000, 0.5f, 0x4000},  {0x4000, 0x4000, 0.7f, 0x4000},
        {0xC000, 0x4000, 1.0f, 0x4000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Angle(c.from, c.to, c.t), c.out) << std::hex << c.from << " " << c.to << " " << c.t;
}

TEST(VdInterpolation, MatrixRows)
{
    // A quarter turn about z: rows move on the sphere and stay unit length.
    vdMatrix live;
    // A default matrix is the identity, so row 0 turns from (1, 0, 0) to (0, 1, 0). Halfway is 45
    // degrees, about 0.707 in both places, where a linear blend would give 0.5.
    live.m[0] = 0, live.m[1] = 1, live.m[4] = -1, live.m[5] = 0;
    live.m[12] = 9; // translation is not blended
    zulInterpolant<vdMatrix> m;
    m.Bind(&live);
    m.m_previous = vdMatrix();
    m.Interpolate(0.5f);
    const f32 h = std::sqrt(0.5f);
    EXPECT_NEAR(m.Output().m[0], h, 2e-3f);
    EXPECT_NEAR(m.Output().m[1], h, 2e-3f);
    EXPECT_NEAR(m.Output().m[4], -h, 2e-3f);
    EXPECT_NEAR(m.Output().m[10], 1.0f, 1e-6f);
    EXPECT_EQ(m.Output().m[12], 0.0f);

    // Nearly equal rows blend linearly, without dividing by a tiny sine.
    vdMatrix near;
    near.m[0] = 0.99999f, near.m[1] = 0.0045f;
    m.Bind(&near);
    m.m_previous = vdMatrix();
    m.Interpolate(0.5f);
    EXPECT_FLOAT_EQ(m.Output().m[0], (1.0f + 0.99999f) / 2);
    EXPECT_FLOAT_EQ(m.Output().m[1], 0.00225f);

    // Nearly opposite rows take the live row.
    vdMatrix flip;
    // Between opposite rows there is no single shortest arc and the sine of the angle is zero. A
    // linear blend at 0.3 would give 0.4, so -1 shows that the live row was taken.
    flip.m[0] = -1, flip.m[5] = -1;
    m.Bind(&flip);
    m.m_previous = vdMatrix();
    m.Interpolate(0.3f);
    EXPECT_EQ(m.Output().m[0], -1.0f);
    EXPECT_EQ(m.Output().m[5], -1.0f);
    EXPECT_TRUE(std::isfinite(m.Output().m[1]));
}

// A teleport before the game loop starts snaps a viewpoint that has no
// interpolants bound yet: it is captured, nothing else happens.
TEST(VdInterpolation, SnapBeforeStartOnlyCaptures)
{
    HostTablesSaver saved;
    InstallHooks();
    vdInterpolationLocal& v = *vd::cInterpolation;
    // Leaves nothing bound whichever test ran earlier, so the next snap really happens before
    // Start.
    v.Shutdown();
    s_physPos[0] = 0x50000;
    v.SnapViewpoint();
    v.Start();
    v.SnapViewpoint();
    zul::cInterpolantManager->Update();
    int view[6];
    v.GetViewpoint(view);
    EXPECT_EQ(view[0], 0x50000);
    v.Shutdown();
}

TEST(VdInterpolation, StartCaptureSnapShutdown)
{
    HostTablesSaver saved;
    InstallHooks();
    zulCvar* interpolation = Cvar_Find("cl_interpolation");
    ASSERT_NE(interpolation, nullptr);
    interpolation->Set("1");
    zul::cInterpolantManager->Update();
    const u32 before = zul::cInterpolantManager->GetTotalInterpolants();

    for (int i = 0; i < NUM_OBJECTS; i++)
        for (int k = 0; k < 3; k++)
            s_locations[i * 4 + k] = i * 10 + k;
    vdInterpolationLocal& v = *vd::cInterpolation;
    v.Start();
    zul::cInterpolantManager->Update();
    // The ten match six viewpoint values, three eye angles and one matrix; each object adds one
    // interpolant per coordinate.
    EXPECT_EQ(zul::cInterpolantManager->GetTotalInterpolants(), before + 10 + 3 * NUM_OBJECTS);

    int pos[3];
    v.GetObjectPosition(871, pos);
    EXPECT_EQ(pos[0], 8710);
    EXPECT_EQ(pos[2], 8712);
    // Index 21 is the second coordinate of object 5. The snap must show it without a manager
    // update in between.
    s_locations[5 * 4 + 1] = 777;
    v.SnapObject(5);
    v.GetObjectPosition(5, pos);
    EXPECT_EQ(pos[1], 777);

    // After a snap the output is the live value at any fraction.
    s_physPos[0] = 0x120000, s_physAngles[1] = 0x4000, s_eye[2] = 0xFFF0;
    s_inCyberspace = true;
    // Indices 0, 4 and 8 are the diagonal of the 3x3 orientation, which makes it an identity in
    // 16.16 fixed point.
    for (int k = 0; k < 9; k++)
        s_cyber[k] = k % 4 == 0 ? 0x10000 : 0;
    s_cyber[1] = 0x8000; // 0.5
    v.SnapViewpoint();
    zul::cInterpolantManager->Update();
    int view[6], eye[3];
    v.GetViewpoint(view);
    v.GetViewAngles(eye);
    EXPECT_EQ(view[0], 0x120000);
    EXPECT_EQ(view[4], 0x4000);
    EXPECT_EQ(eye[2], 0xFFF0);
    EXPECT_EQ(v.GetViewMatrix()->m[1], 0.5f);
    EXPECT_EQ(v.GetViewMatrix()->m[0], 1.0f);
    EXPECT_EQ(v.GetViewMatrix()->m[15], 1.0f);
    EXPECT_EQ(v.GetViewMatrix()->m[3], 0.0f);

    v.Shutdown();
    // The count is read after an update, as it was before Start, and must come back to the same
    // number, or interpolants stay registered after shutdown.
    zul::cInterpolantManager->Update();
    EXPECT_EQ(zul::cInterpolantManager->GetTotalInterpolants(), before);
}
