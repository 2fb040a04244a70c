// OpenGL occlusion and timer queries. Neither ever blocks the main thread
// longer than the bounded wait of an occlusion result asked for with wait.
#include "zulEngine/source/rhi/opengl/glFunctions.h"
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"
#include "zulEngine/source/rhi/opengl/rhiResourcesGL.h"
#include "zulEngine/source/rhi/opengl/rhiStateGL.h"

#include <chrono>
#include <thread>

namespace
{
// Asks GL whether the result is there without waiting for it. The value starts at 0, so if GL
// writes nothing the answer is "not available".
bool Available(u32 name)
{
    GLint available = 0;
    zulGL::GetQueryObjectiv(name, GL_QUERY_RESULT_AVAILABLE, &available);
    return available != 0;
}
} // namespace

// Returns an object even without a context or query support. Such a query holds no GL name, and
// its BeginQuery, EndQuery and GetResult do nothing.
zulRHIOcclusionQuery* zulRHIStateGL::CreateOcclusionQuery()
{
    zulRHIContextGL* context = zulRHIGL::Context();
    return new zulRHIOcclusionQueryGL(GetResourceList(RK_OCCLUSIONQUERY),
                                      context && context->m_bOcclusionQueries);
}

zulRHITimerQuery* zulRHIStateGL::CreateTimerQuery()
{
    zulRHIContextGL* context = zulRHIGL::Context();
    return new zulRHITimerQueryGL(GetResourceList(RK_TIMERQUERY), context && context->m_bTimerQueries);
}

zulRHIOcclusionQueryGL::zulRHIOcclusionQueryGL(zulRHIResourceList* list, bool supported)
    : zulRHIOcclusionQuery(list), m_supported(supported)
{
    if (m_supported)
        zulGL::GenQueries(1, &m_name);
}

zulRHIOcclusionQueryGL::~zulRHIOcclusionQueryGL()
{
    if (m_supported && m_name)
        zulGL::DeleteQueries(1, &m_name);
}

void zulRHIOcclusionQueryGL::BeginQuery()
{
    if (!m_supported)
        return;
    // Drops the answer of the previous run, so GetResult cannot hand out an old value for the new
    // one.
    m_ready = false;
    zulGL::BeginQuery(GL_ANY_SAMPLES_PASSED, m_name);
}

void zulRHIOcclusionQueryGL::EndQuery()
{
    if (!m_supported)
        return;
    m_ready = false;
    // Only an ended query is worth asking about: GetResult polls GL while this is set and clears
    // it once the result is fetched.
    m_pending = true;
    zulGL::EndQuery(GL_ANY_SAMPLES_PASSED);
}

bool zulRHIOcclusionQueryGL::GetResult(i32 threshold, bool wait)
{
    if (!m_supported)
        return false;
    if (!m_ready && m_pending)
    {
        bool available = Available(m_name);
        // If the 500 ms run out, m_pending stays set, so a later call polls the same query again.
        if (!available && wait)
        {
            // Bounded: a lost result must not hang the frame.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            while (!available && std::chrono::steady_clock::now() < give_up)
            {
                std::this_thread::yield();
                available = Available(m_name);
            }
        }
        if (available)
        {
            // GL_ANY_SAMPLES_PASSED yields 0 or 1, so m_samples holds a yes or no here, not a
            // number of samples.
            GLuint result = 0;
            zulGL::GetQueryObjectuiv(m_name, GL_QUERY_RESULT, &result);
            m_samples = result;
            m_ready = true;
            m_pending = false;
        }
    }
    // No result (never ended, or not there yet): the count that reads as
    // visible, and the next call asks again.
    return SetResult(m_ready ? m_samples : kNoSampleCount, threshold);
}

// Forgets the result but keeps the GL name for reuse. With m_ready off, GetResult passes
// kNoSampleCount rather than the zero stored here.
void zulRHIOcclusionQueryGL::Reset()
{
    m_ready = false;
    m_pending = false;
    m_samples = 0;
    m_sampleCount = 0;
    m_bOccluded = false;
}

zulRHITimerQueryGL::zulRHITimerQueryGL(zulRHIResourceList* list, bool supported)
    : zulRHITimerQuery(list), m_supported(supported)
{
    if (m_supported)
        zulGL::GenQueries(1, &m_name);
}

zulRHITimerQueryGL::~zulRHITimerQueryGL()
{
    if (m_supported && m_name)
        zulGL::DeleteQueries(1, &m_name);
}

void zulRHITimerQueryGL::BeginQuery()
{
    if (m_supported)
        zulGL::BeginQuery(GL_TIME_ELAPSED, m_name);
}

void zulRHITimerQueryGL::EndQuery()
{
    if (!m_supported)
        return;
    zulGL::EndQuery(GL_TIME_ELAPSED);
    m_ended = true;
}

// Gives 0 until a first query has ended, and after that the newest time that could be read.
f32 zulRHITimerQueryGL::GetElapsedMs()
{
    if (!m_supported || !m_ended)
        return 0.0f;
    // Fetching a result that is not ready would stall the caller, so the previous time is returned
    // instead.
    if (!Available(m_name))
        return m_lastMs;
    GLuint64 ns = 0;
    zulGL::GetQueryObjectui64v(m_name, GL_QUERY_RESULT, &ns);
    // Nanoseconds to milliseconds: 16600000 becomes 16.6.
    m_lastMs = (f32)((double)ns / 1000000.0);
    return m_lastMs;
}

bool zulRHITimerQueryGL::IsPending()
{
    return m_supported && m_ended && !Available(m_name);
}
