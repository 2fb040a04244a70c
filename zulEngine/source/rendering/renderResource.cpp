// The render-resource list and the initialise/release rules of render
// resources, immediate or deferred to the main thread.
#include "zulEngine/source/rendering/renderResource.h"

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
bool InGameThread()
{
    return zul::InGameThread();
}

bool ShuttingDown()
{
    return zulPlatform::cApp && zulPlatform::cApp->IsShuttingDown();
}
} // namespace

bool zulRenderResources::IsRHIUp()
{
    return zulRHI::IsContextUp();
}

bool zulRenderResources::ShouldDefer()
{
    return zul::cRenderCommands->ShouldRecord();
}

void zulRenderResources::DeferRelease(zulRenderResource* resource, std::atomic<i32>* count)
{
    // The lambda reads the count when it runs, not when it is recorded. The count is a member of
    // the resource, so neither may be touched after the delete.
    auto release = [resource, count]
    {
        // A reference taken again since the request keeps the resource.
        if (count->load() != 0)
            return;
        resource->ReleaseResource();
        delete resource;
    };
    if (ShouldDefer())
        zul::cRenderCommands->Record(release);
    else
        release();
}

zulRenderResourceLink& zulRenderResource::ListHead()
{
    // A function-local static is built on first use, so global resources can link during static
    // initialisation whichever source file they are in. An empty list is the head pointing at
    // itself, which spares LinkIntoList and Unlink any null checks on neighbours.
    static zulRenderResourceLink s_head;
    if (!s_head.next)
        s_head.next = s_head.prev = &s_head;
    return s_head;
}

zulRenderResource::~zulRenderResource()
{
    Unlink();
    if (m_bInitialised)
        ReleaseRHIObjects();
}

void zulRenderResource::LinkIntoList()
{
    if (IsLinked())
        return;
    zulRenderResourceLink& head = ListHead();
    m_link.prev = &head;
    m_link.next = head.next;
    head.next->prev = &m_link;
    head.next = &m_link;
}

void zulRenderResource::Unlink()
{
    if (!IsLinked())
        return;
    m_link.prev->next = m_link.next;
    m_link.next->prev = m_link.prev;
    // IsLinked tests for a null next, so clearing the links turns a second Unlink into a no-op.
    m_link.next = m_link.prev = nullptr;
}

void zulRenderResource::InitResource()
{
    zulAssert(!zul::InGameThread());
    if (m_bInitialised)
        return;
    LinkIntoList();
    if (zulRenderResources::IsRHIUp())
        InitRHI();
    // Set even when the RHI is down and InitRHI was skipped, so the flag alone does not prove that
    // RHI objects exist.
    m_bInitialised = true;
}

void zulRenderResource::BeginInit()
{
    // The recorded command captures this, so the resource must stay alive until the command has
    // run.
    if (InGameThread() && zulRenderResources::ShouldDefer())
        zul::cRenderCommands->Record([this] { InitResource(); });
    else
        InitResource();
}

void zulRenderResource::ReleaseRHIObjects()
{
    // While the RHI is down nothing is released and the flag stays set.
    if (!m_bInitialised || !zulRenderResources::IsRHIUp())
        return;
    ReleaseRHI();
    m_bInitialised = false;
}

void zulRenderResource::ReleaseResource()
{
    if (!m_bInitialised)
        return;
    if (!ShuttingDown())
        zulAssert(!zul::InGameThread());
    // The resource stays linked afterwards; unlinking is left to the destructor.
    ReleaseRHIObjects();
}
