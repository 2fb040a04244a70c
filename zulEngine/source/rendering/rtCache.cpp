// The texture and render-target caches.
#include "zulEngine/source/rendering/rtCache.h"

#include <vector>

#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/rendering/bind.h"
#include "zulEngine/source/rendering/rendererEvents.h"
#include "zulEngine/source/rhi/rhi.h"

// Pools 2D textures and render targets so that repeated requests for the same size and format
// reuse an object instead of creating one. A request takes a matching entry that only the cache
// still references, or creates an object and inserts it, and callers give it back simply by
// dropping their reference. The purge calls evict entries that have gone unrequested for too many
// frames. Both pools are emptied when the renderer releases the RHI or restarts.
u32 zulRTCache::HashValues(const u32* values, int count)
{
    u32 x = 0;
    for (int i = 0; i < count; ++i)
    {
        u32 v = values[i];
        u32 m = (v ^ (v >> 16)) * 0x45D9F3Bu;
        u32 m2 = (m ^ (m >> 16)) * 0x45D9F3Bu;
        // XOR ignores order, so 1920 x 1080 and 1080 x 1920 share a hash and only the key
        // comparison tells them apart.
        x ^= m2;
    }
    return x ^ (x >> 16);
}

// lastUsed is left out of the hash and the comparison because TakeUnused changes it inside the
// map; hashing it would leave the entry under a stale hash.
u32 zulTMapHash(const zulTextureCacheKey& k)
{
    const u32 v[] = {(u32)k.width, (u32)k.height, (u32)k.samples, (u32)k.mips, (u32)k.format, (u32)k.filter};
    return zulRTCache::HashValues(v, 6);
}
bool zulTMapKeyEqual(const zulTextureCacheKey& a, const zulTextureCacheKey& b)
{
    return a.width == b.width && a.height == b.height && a.samples == b.samples && a.mips == b.mips &&
           a.format == b.format && a.filter == b.filter;
}
u32 zulTMapHash(const zulRenderTargetCacheKey& k)
{
    const u32 v[] = {(u32)k.width, (u32)k.height, (u32)k.samples, (u32)k.bufferFlags};
    return zulRTCache::HashValues(v, 4);
}
bool zulTMapKeyEqual(const zulRenderTargetCacheKey& a, const zulRenderTargetCacheKey& b)
{
    return a.width == b.width && a.height == b.height && a.samples == b.samples &&
           a.bufferFlags == b.bufferFlags;
}

namespace
{
u64 CurrentFrame()
{
    return zulRHI::cState ? zulRHI::cState->GetFrameCounter() : 0;
}

// Several entries may share one key, one for each object in use at the same time. A reference
// count of 1 means that only the cache holds the object.
template <class T, class Key> class Cache
{
public:
    typedef zulTMap<zulRefCountPtr<T>, Key, const Key&> Map;
    typedef typename Map::Node Node;

    explicit Cache(u64 age) : m_age(age) {}

    // An entry of the key that only the cache holds, stamped; null when none.
    T* TakeUnused(const Key& key)
    {
        for (Node* n = m_map.Find(key); n; n = n->next)
        {
            // The chain can also hold other keys, hence the comparison. The caller must take a
            // reference before the next lookup, or the same object is handed out twice.
            if (zulTMapKeyEqual(n->key, key) && n->value->m_refCount.load() == 1)
            {
                n->key.lastUsed = CurrentFrame();
                return n->value.Get();
            }
        }
        return nullptr;
    }
    void Insert(Key key, T* pHashType)
    {
        zulAssert(pHashType);
        // A stored null would be dereferenced by TakeUnused and Purge.
        if (!pHashType)
            return;
        key.lastUsed = CurrentFrame();
        m_map.Add(key, zulRefCountPtr<T>(pHashType));
    }
    void Purge()
    {
        const u64 now = CurrentFrame();
        std::vector<Node*> expired;
        for (auto& node : m_map)
        {
            // The stamp dates from the last request, not from the release, so an object held for
            // longer than m_age can go at the first purge after it is dropped. With an age of 10,
            // a stamp of 100 survives frame 110 and expires at 111.
            if (node.value->m_refCount.load() <= 1 && now - node.key.lastUsed > m_age)
                expired.push_back(&node);
        }
        // Removal waits until the loop is done, as it would invalidate the iterator.
        for (Node* n : expired)
            m_map.Remove(n);
    }
    void Clear() { m_map.Clear(); }
    u64 Count() const { return m_map.Count(); }

private:
    Map m_map;
    u64 m_age;
};

struct Caches
{
    void OnRelease()
    {
        textures.Clear();
        targets.Clear();
    }
    Cache<zulRHITexture, zulTextureCacheKey> textures{zulRTCache::TEXTURE_EVICTION_AGE};
    Cache<zulRHIRenderTarget, zulRenderTargetCacheKey> targets{zulRTCache::RENDERTARGET_EVICTION_AGE};
};
Caches s_caches;
} // namespace

void zulBind::RTCache()
{
    // The cached targets die with the back end's objects.
    zulRenderer::Events().AddOnce("OnRHIRelease", &s_caches, &Caches::OnRelease);
    // Restart broadcasts this event without "OnRHIRelease", so it needs its own subscription.
    zulRenderer::Events().AddOnce("OnRestart", &s_caches, &Caches::OnRelease);
}

zulRefCountPtr<zulRHITexture> zulRTCache::GetTexture(i32 width, i32 height, i32 samples,
                                                     zulRHIPixelFormat format, i32 filter, i32 mips)
{
    // Samples and mips below 1 are keyed as 1, so requests for 0 and 1 share an entry. The final 0
    // is the stamp, which Insert overwrites.
    const zulTextureCacheKey key = {
        width, height, samples < 1 ? 1 : samples, mips < 1 ? 1 : mips, (i32)format, filter, 0};
    if (zulRHITexture* found = s_caches.textures.TakeUnused(key))
        return zulRefCountPtr<zulRHITexture>(found);
    zulRHITexture* created = zulRHI::cState->Create2DTexture(nullptr, 1, filter, format, RTA_RENDERTARGET,
                                                             width, height, samples, mips, 1);
    zulRefCountPtr<zulRHITexture> result(created);
    s_caches.textures.Insert(key, created);
    return result;
}

zulRefCountPtr<zulRHIRenderTarget> zulRTCache::GetRenderTarget(i32 width, i32 height)
{
    const zulRenderTargetCacheKey key = {width, height, 1, 1, 0};
    if (zulRHIRenderTarget* found = s_caches.targets.TakeUnused(key))
    {
        // A reused target still carries its last user's attachments.
        for (i32 i = 0; i < RHI_MAX_COLORATTACHMENTS; ++i)
            found->DetachAttachment(i);
        return zulRefCountPtr<zulRHIRenderTarget>(found);
    }
    zulRHIRenderTarget* created = zulRHI::cState->CreateRenderTarget(width, height, 1, 1);
    zulRefCountPtr<zulRHIRenderTarget> result(created);
    AddRenderTarget(key, created);
    return result;
}

// Unlike GetRenderTarget this neither creates a target nor detaches anything, and the returned
// pointer holds no reference.
zulRHIRenderTarget* zulRTCache::FindRenderTarget(const zulRenderTargetCacheKey& key)
{
    return s_caches.targets.TakeUnused(key);
}

void zulRTCache::AddRenderTarget(const zulRenderTargetCacheKey& key, zulRHIRenderTarget* target)
{
    s_caches.targets.Insert(key, target);
}

void zulRTCache::PurgeUnusedTextures()
{
    s_caches.textures.Purge();
}

void zulRTCache::PurgeUnusedRenderTargets()
{
    s_caches.targets.Purge();
}

void zulRTCache::Clear()
{
    s_caches.OnRelease();
}

// Counts entries in use as well as idle ones.
u64 zulRTCache::TextureCount()
{
    return s_caches.textures.Count();
}

u64 zulRTCache::RenderTargetCount()
{
    return s_caches.targets.Count();
}
