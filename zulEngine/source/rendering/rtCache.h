// Caches of scratch RHI textures and render targets. Post-processing passes
// and the game renderer ask for an object with given properties; the cache
// hands out one that nobody else holds, or makes one, and drops objects that
// have not been handed out for a number of frames (60 for textures, 80 for
// render targets). Both caches empty themselves when the RHI is released or
// restarted. Main thread only.
//
// Usage:
//   zulRefCountPtr<zulRHITexture> t = zulRTCache::GetTexture(w, h, 1, RPF_RGBA8, 2, 1);
//   zulRefCountPtr<zulRHIRenderTarget> rt = zulRTCache::GetRenderTarget(w, h);
//   rt->SetAttachment(0, t.Get(), 0, 0);
#pragma once
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/rhi/rhiResources.h"

struct zulTextureCacheKey
{
    i32 width, height, samples, mips, format, filter;
    u64 lastUsed;
};

struct zulRenderTargetCacheKey
{
    i32 width, height, samples;
    u8 bufferFlags;
    u64 lastUsed;
};

namespace zulRTCache
{
constexpr u64 TEXTURE_EVICTION_AGE = 60;
constexpr u64 RENDERTARGET_EVICTION_AGE = 80;

zulRefCountPtr<zulRHITexture> GetTexture(i32 width, i32 height, i32 samples, zulRHIPixelFormat format,
                                         i32 filter, i32 mips);
// Comes back without colour attachments.
zulRefCountPtr<zulRHIRenderTarget> GetRenderTarget(i32 width, i32 height);
// An unused target of the key (stamped), attachments left as they are; null
// when none.
zulRHIRenderTarget* FindRenderTarget(const zulRenderTargetCacheKey& key);
// A target made by the caller with other settings, stamped with this frame.
void AddRenderTarget(const zulRenderTargetCacheKey& key, zulRHIRenderTarget* target);
// Drops entries only the cache holds that have not been handed out for
// longer than the eviction age. Once per frame, after Swap.
void PurgeUnusedTextures();
void PurgeUnusedRenderTargets();
// Drops every entry ("OnRHIRelease", "OnRestart").
void Clear();
u64 TextureCount();
u64 RenderTargetCount();

// The key hash: each value mixed, the results XORed, then folded.
u32 HashValues(const u32* values, int count);
} // namespace zulRTCache
