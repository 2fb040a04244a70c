// The interpolation manager's timing and its walk over the game's values.
#include "zulEngine/source/framework/interpolants.h"
#include "zulEngine/source/framework/bind.h"

#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/common/timer.h"

namespace
{
// Keeps the interpolated values in a circular list and holds the timing that decides how far each
// one is blended. BeginTic stamps the start and length of a tic, the two frame marks measure how
// long drawing took, and Update turns these times into one fraction for the whole list, or snaps
// the values to live when cl_interpolation is off. SavePreviousAll has to run before a tic moves
// the live values, or the old position is lost.
zulCvar cl_interpolation(zulCvar::kListed, "cl_interpolation", "1",
                         "Enables interpolation (for high FPS and 144hz users)", CVF_BOOL | CVF_ARCHIVE, 0.f,
                         1.f, false);
zulInterpolantManagerLocal s_manager;
} // namespace

zulInterpolantManagerLocal* zul::cInterpolantManager = &s_manager;

zulInterpolantManagerLocal::zulInterpolantManagerLocal()
{
    // The head links to itself, so inserting into an empty list and walking it need no null
    // checks.
    m_head.next = &m_head;
    m_head.previous = &m_head;
}

void zulInterpolantManagerLocal::Register(zulInterpolantBase* interpolant)
{
    zulInterpolantNode* node = &interpolant->m_node;
    node->interpolant = interpolant;
    node->previous = m_head.previous;
    node->next = &m_head;
    m_head.previous->next = node;
    m_head.previous = node;
}

void zulInterpolantManagerLocal::Unregister(zulInterpolantBase* interpolant)
{
    zulInterpolantNode* node = &interpolant->m_node;
    // Null links mark a node that is outside the list, so a second call for the same value ends
    // here.
    if (!node->next || !node->previous)
        return;
    node->previous->next = node->next;
    node->next->previous = node->previous;
    node->next = nullptr;
    node->previous = nullptr;
}

void zulInterpolantManagerLocal::SavePreviousAll()
{
    for (zulInterpolantNode* n = m_head.next; n != &m_head; n = n->next)
        n->interpolant->SavePrevious();
}

i64 zulInterpolantManagerLocal::BeginTic()
{
    m_ticStart = zulPlatform::cTimer->GetMS();
    // Whole milliseconds: at 60 tics per second a tic lasts 16 ms.
    m_nextTic = (i64)(u64)(((double)m_ticStart * m_ticsPerMS + 1.0) / m_ticsPerMS);
    // With a start of 1000 and 0.06 tics per ms, 61 / 0.06 is cut to 1016 and the length is 16.
    m_ticLength = m_nextTic - m_ticStart;
    return m_ticLength;
}

void zulInterpolantManagerLocal::MarkFrameStart()
{
    m_frameStart = zulPlatform::cTimer->GetMS();
}

void zulInterpolantManagerLocal::MarkFrameEnd()
{
    // ComputeFraction adds this measured time as its estimate of how long the next frame will take
    // to draw.
    m_drawDuration = zulPlatform::cTimer->GetMS() - m_frameStart;
}

double zulInterpolantManagerLocal::SetTicRate(float rate)
{
    // 60 tics per second become 0.06 per millisecond. BeginTic divides by the result, so the rate
    // must not be zero.
    m_ticsPerMS = (double)rate * 100.0 / 100000.0;
    return m_ticsPerMS;
}

float zulInterpolantManagerLocal::ComputeFraction() const
{
    // The moment the frame is expected on screen, relative to the tic start.
    const i64 t = zulPlatform::cTimer->GetMS() + m_drawDuration - m_ticStart;
    // Before the first BeginTic the length is 0: values go fully to live, and the division below
    // is avoided.
    if (m_ticLength <= 0)
        return 1.0f;
    // 4 ms into a 16 ms tic, with 4 ms of drawing expected, t is 8 and the fraction 0.5.
    float fraction = (float)t * 65536.0f / (float)m_ticLength * (1.0f / 65536.0f);
    if (fraction < 0.0f)
        fraction = 0.0f;
    // When the next tic is late, values wait at live instead of running past it.
    if (fraction > 1.0f)
        fraction = 1.0f;
    return fraction;
}

float zulInterpolantManagerLocal::GetFraction()
{
    return ComputeFraction();
}

void zulInterpolantManagerLocal::Update()
{
    zulStatScope timed(zulEngineStats::InterpolateTime());
    zulStatSimpleCounter& total = zulEngineStats::TotalInterpolants();
    if (total.IsEnabled())
        total.m_value = 0;
    m_totalInterpolants = 0;
    const bool enabled = cl_interpolation.GetBool();
    // Taken once, so that all values in a frame are blended for the same moment.
    const float fraction = ComputeFraction();
    for (zulInterpolantNode* n = m_head.next; n != &m_head; n = n->next)
    {
        if (enabled)
        {
            n->interpolant->Interpolate(fraction);
            ++m_totalInterpolants;
            if (total.IsEnabled())
                ++total.m_value;
        }
        else
        {
            // Snap also moves the previous value, so switching the cvar back on does not blend
            // from an old position.
            n->interpolant->Snap();
        }
    }
}

void zulBind::Interpolants()
{
    Cvar_Register({&cl_interpolation});
}
