// Render resources: CPU-side objects that own RHI objects. All of them sit in
// one list so that the renderer can create their RHI objects when the RHI
// comes up ("OnInit"), release them before the back end goes ("OnRHIRelease"),
// re-create them after a back-end change and tell them about a resize. RHI
// objects are made and released only on the main thread: a resource set up
// or dropped on the game thread defers that work as a render command.
//
// Usage:
//   class cMyBuffer : public zulRenderResource { void InitRHI() override; void ReleaseRHI() override; };
//   static zulGlobalRenderResource<cMyBuffer> s_buffer;   // lives for the process
//   texture->BeginInit();                                    // any thread
#pragma once
#include <atomic>
#include <utility>

#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/rhi/rhiResources.h"

class zulRenderResource;

// Link of the render-resource list; the list's head is a sentinel whose
// owner is null.
struct zulRenderResourceLink
{
    zulRenderResourceLink* next = nullptr;
    zulRenderResourceLink* prev = nullptr;
    zulRenderResource* owner = nullptr;
};

class zulRenderResource
{
public:
    zulRenderResource() { m_link.owner = this; }
    // Unlinks; releases the RHI objects when still initialised.
    virtual ~zulRenderResource();
    zulRenderResource(const zulRenderResource&) = delete;
    zulRenderResource& operator=(const zulRenderResource&) = delete;

    virtual void InitRHI() {}
    // Initialises now, or on the main thread through a render command when
    // called on the game thread while commands are recorded.
    virtual void BeginInit();
    virtual void ReleaseRHI() {}
    virtual void OnResize() {}

    // Main thread: link, InitRHI when the RHI context is up, mark initialised.
    void InitResource();
    // Main thread (also while shutting down): ReleaseRHIObjects when initialised.
    void ReleaseResource();
    // ReleaseRHI and clear the flag, only while the RHI context is up.
    void ReleaseRHIObjects();

    bool IsInitialised() const { return m_bInitialised; }
    bool IsLinked() const { return m_link.next != nullptr; }

    // The list, most recently linked first.
    static zulRenderResourceLink& ListHead();
    // Calls fn(resource) for every linked resource, front to back.
    template <class Fn> static void ForEach(Fn&& fn)
    {
        zulRenderResourceLink& head = ListHead();
        for (zulRenderResourceLink* l = head.next; l && l != &head;)
        {
            zulRenderResourceLink* next = l->next;
            fn(l->owner);
            l = next;
        }
    }

protected:
    void LinkIntoList();
    void Unlink();

    bool m_bInitialised = false;
    zulRenderResourceLink m_link;
};

// Adds an atomic reference count. The last Release deletes the resource on
// the main thread (deferred through a render command when recording); a
// resource that was never initialised is left alone, since its pending
// initialisation command still points at it.
template <class Base> class zulRenderResourceRefCounted : public Base
{
public:
    using Base::Base;

    i32 AddRef() { return m_refCount.fetch_add(1) + 1; }
    i32 Release();
    i32 GetRefCount() const { return m_refCount.load(); }

private:
    std::atomic<i32> m_refCount{0};
};

namespace zulRenderResources
{
// The render-command decision and the deferral, kept out of the template.
bool ShouldDefer();
// The RHI context exists and finished its Init.
bool IsRHIUp();
void DeferRelease(zulRenderResource* resource, std::atomic<i32>* count);
} // namespace zulRenderResources

template <class Base> i32 zulRenderResourceRefCounted<Base>::Release()
{
    const i32 left = m_refCount.fetch_sub(1) - 1;
    if (left != 0)
        return left;
    if (!this->IsInitialised())
        return 0;
    zulRenderResources::DeferRelease(this, &m_refCount);
    return 0;
}

// zulRefCountPtr adaptor for the counted render resources.
template <class T> struct zulRenderResourceRefAdaptor
{
    static void AddRef(T* p) { p->AddRef(); }
    static void Release(T* p) { p->Release(); }
};

// A T that exists for the whole process (or from a global texture pointer's
// Create to its Destroy): linked at construction, initialised at once when
// the RHI is up, never deferred.
template <class T> class zulGlobalRenderResource : public T
{
public:
    template <class... Args> explicit zulGlobalRenderResource(Args&&... args) : T(std::forward<Args>(args)...)
    {
        this->LinkIntoList();
        if (zulRenderResources::IsRHIUp())
            this->InitRHI();
        this->m_bInitialised = true;
    }
    ~zulGlobalRenderResource() override
    {
        if (this->m_bInitialised)
            this->ReleaseRHIObjects();
    }
};
