// The game's interpolants and the viewpoint capture.
#include "source/tarvo/core/vdInterpolation.h"

#include <cmath>

#include "source/host/vdGameHooks.h"
#include "zulEngine/source/math/zmath.h"
#include "zulEngine/source/common/platformApp.h"

namespace
{
// The only instance. The engine gets pointers to its members in Start, so it must outlive the
// registration that Shutdown ends.
vdInterpolationLocal s_interpolation;

// Rows closer than this blend linearly; nearly opposite rows (the view
// turned half round in one tic) take the live row rather than divide by a
// sine near 0.
const f32 NEAR_ROWS = 0.9995f;
} // namespace

vdInterpolationLocal* vd::cInterpolation = &s_interpolation;

// Works in 64 bits with the fraction as 16.16. From 0xF000 to 0x1000 the difference -0xE000
// becomes +0x2000, so at one half the result is 0xF000 + 0x1000 = 0x10000, which the final mask
// turns into 0. A turn of exactly 0x8000 counts as direct and does not wrap.
template <> void zulInterpolant<FixAngle>::Interpolate(float fraction)
{
    const i64 a = (u16)m_previous;
    const i64 b = (u16)*m_pRefValue;
    const i64 x = (i64)(fraction * 65536.0f);
    i64 out;
    // Adding 0xFFFF rounds the subtracted part up, so the result rounds down just as the shift in
    // the other branch does.
    if (a < b && b - a > 0x8000)
    {
        // The short way goes down through 0.
        out = a - ((x * (a - b + 0x10000) + 0xFFFF) >> 16);
    }
    else
    {
        i64 d = b - a;
        if (b < a && a - b > 0x8000)
            d += 0x10000; // up through 0xFFFF
        out = a + ((d * x) >> 16);
    }
    m_output = (int)(out & 0xFFFF);
}

// Takes the dot product of two rows as the cosine of their angle, so the rows must have unit
// length. Starting from the previous matrix fills the last row and column, which the loop leaves
// alone.
template <> void zulInterpolant<vdMatrix>::Interpolate(float fraction)
{
    m_output = m_previous;
    for (int row = 0; row < 3; row++)
    {
        const f32* p = m_previous.m + 4 * row;
        const f32* c = m_pRefValue->m + 4 * row;
        const f32 d = p[0] * c[0] + p[1] * c[1] + p[2] * c[2];
        f32 wp, wc;
        if (d > NEAR_ROWS)
        {
            wp = 1.0f - fraction;
            wc = fraction;
        }
        else if (d < -NEAR_ROWS)
        {
            wp = 0.0f;
            wc = 1.0f;
        }
        else
        {
            // For rows 90 degrees apart at one half, both weights are sin 45 / sin 90 = 0.707,
            // which keeps the blended row at length 1.
            const f32 theta = zulMath::ACos(d);
            const f32 s = std::sin(theta);
            wp = std::sin((1.0f - fraction) * theta) / s;
            wc = std::sin(fraction * theta) / s;
        }
        for (int k = 0; k < 3; k++)
            m_output.m[4 * row + k] = p[k] * wp + c[k] * wc;
    }
}

// Start and Shutdown both go through this one list, so what is registered and what is unregistered
// stay the same set.
template <class F> void vdInterpolationLocal::ForEach(F f)
{
    f(m_matrix);
    for (auto& i : m_pos)
        f(i);
    for (auto& i : m_body)
        f(i);
    for (auto& i : m_eye)
        f(i);
    for (auto& i : m_objects)
        f(i);
}

// A second call returns at once, so nothing is registered twice. Every interpolant is bound before
// the engine hears of it.
void vdInterpolationLocal::Start()
{
    if (m_started)
        return;
    int* locations = vd::ObjectLocations();
    if (!locations)
        zulPlatform::cApp->Warning(
            "vdInterpolationLocal::Start - no object locations: objects will not move smoothly\n");
    // Until the world exists every object refers to its own output.
    m_matrix.Bind(&m_viewMatrix);
    for (int k = 0; k < 3; k++)
    {
        m_pos[k].Bind(&m_position[k]);
        m_body[k].Bind(&m_bodyAngles[k]);
        m_eye[k].Bind(&m_eyeAngles[k]);
    }
    // The location table has four ints per object, of which three are used. Interpolant 7 is
    // object 2's y and reads entry 2 * 4 + 1 = 9.
    for (int i = 0; i < OBJECT_INTERPOLANTS; i++)
        m_objects[i].Bind(locations ? &locations[(i / 3) * 4 + i % 3] : &m_objects[i].m_output);
    ForEach([](zulInterpolantBase& i) { zul::cInterpolantManager->Register(&i); });
    m_started = true;
}

void vdInterpolationLocal::Shutdown()
{
    if (!m_started)
        return;
    ForEach([](zulInterpolantBase& i) { zul::cInterpolantManager->Unregister(&i); });
    m_started = false;
}

// Writes just the live values that the interpolants are bound to. Where the view reports no
// physics state or orientation, the earlier values stay.
void vdInterpolationLocal::CaptureViewpoint()
{
    vdClassicView& view = vd::ClassicView();
    int position[3], angles[3];
    if (view.PlayerPhysicsState(position, angles))
        for (int k = 0; k < 3; k++)
        {
            m_position[k] = position[k];
            m_bodyAngles[k] = angles[k];
        }
    view.PlayerEyeAngles(m_eyeAngles);
    int orientation[9];
    if (view.CyberspaceOrientation(orientation))
    {
        vdMatrix m;
        for (f32& v : m.m)
            v = 0.0f;
        m.m[15] = 1.0f;
        for (int row = 0; row < 3; row++)
            for (int col = 0; col < 3; col++)
            {
                const int v = orientation[3 * row + col];
                // The low half is the fraction and the arithmetic shift gives the floor, so
                // negatives come out right: -0x8000 gives 0.5 + (-1) = -0.5.
                m.m[4 * row + col] = (f32)(v & 0xFFFF) / 65536.0f + (f32)(v >> 16);
            }
        m_viewMatrix = m;
    }
}

// The capture comes first so that the snap works on the new position and not on the one before the
// jump.
void vdInterpolationLocal::SnapViewpoint()
{
    CaptureViewpoint();
    // Before the game loop starts (a teleport during start-up) nothing is
    // bound yet; Start takes the captured values as they stand.
    if (!m_started)
        return;
    for (auto& i : m_pos)
        i.Snap();
    for (auto& i : m_body)
        i.Snap();
    for (auto& i : m_eye)
        i.Snap();
    m_matrix.Snap();
}

void vdInterpolationLocal::SnapObject(ObjID obj)
{
    if (obj < 0 || obj >= NUM_OBJECTS || !m_started)
        return;
    for (int k = 0; k < 3; k++)
        m_objects[3 * obj + k].Snap();
}

// An object id out of range yields the origin instead of reading past the array.
void vdInterpolationLocal::GetObjectPosition(ObjID obj, int out[3])
{
    if (obj < 0 || obj >= NUM_OBJECTS)
    {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    for (int k = 0; k < 3; k++)
        out[k] = m_objects[3 * obj + k].Output();
}

void vdInterpolationLocal::GetViewpoint(int out[6])
{
    for (int k = 0; k < 3; k++)
    {
        out[k] = m_pos[k].Output();
        out[3 + k] = m_body[k].Output();
    }
}

void vdInterpolationLocal::GetViewAngles(int out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = m_eye[k].Output();
}

const vdMatrix* vdInterpolationLocal::GetViewMatrix()
{
    return &m_matrix.Output();
}
