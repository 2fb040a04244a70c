// The engine's screen-space post processes, each one static object behind an
// interface: anti-aliasing (a multisample count for the scene's targets or
// one filter pass: FXAA, fast FXAA, SMAA), scalable ambient occlusion with
// its bilateral blur, the blur passes themselves, deinterleave (a full image
// from two alternating half-resolution fields) and tile-based motion blur.
// Every pass draws viewport quads into scratch objects of the render-target
// cache and silently does nothing when a program it binds failed to build.
// Main thread only (where render commands run); the RHI is used directly.
//
// Usage:
//   const i32 samples = zul::cPostProcessAA->GetSampleCount();   // once a frame
//   zul::cPostProcessAA->Apply(sceneColour);                     // filters in place
//   if (zul::cPostProcessAO->IsEnabled()) zul::cPostProcessAO->Apply(aoTarget, depth);
#pragma once
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/ztypes.h"

class zulRHITexture;
class zulRHI2DTexture;
class zulRHIShader;
class zulShader;

class zulRenderPostProcessAA
{
public:
    virtual ~zulRenderPostProcessAA() {}
    // As last set by GetSampleCount.
    virtual bool IsMultisampled() = 0;
    // 2, 4, 8 or 16 for the multisampling modes 1 to 4, else 0.
    virtual i32 GetSampleCount() = 0;
    virtual void ApplyFXAA(zulRHI2DTexture* texture, bool fast) = 0;
    virtual void ApplySMAA(zulRHI2DTexture* texture) = 0;
    // The filter of the current mode; nothing while multisampled.
    virtual void Apply(zulRHI2DTexture* texture) = 0;
    virtual i32 GetMode() = 0;
};

class zulRenderPostProcessAO
{
public:
    virtual ~zulRenderPostProcessAO() {}
    // target receives the occlusion (its size is the pyramid's base size).
    virtual void Apply(zulRHI2DTexture* target, zulRHITexture* depth) = 0;
    virtual bool IsEnabled() = 0;
    virtual bool IsVisualizing() = 0;
    // The occlusion estimate's sample radius (pixels), intensity, spiral
    // turns, depth range (how far depth 1 lies, in pixels), bias and
    // contrast.
    virtual void SetParameter1(f32 value) = 0;
    virtual void SetParameter2(f32 value) = 0;
    virtual void SetParameter3(f32 value) = 0;
    virtual void SetParameter4(f32 value) = 0;
    virtual void SetParameter5(f32 value) = 0;
    virtual void SetParameter6(f32 value) = 0;
};

class zulRenderPostProcessBlur
{
public:
    virtual ~zulRenderPostProcessBlur() {}
    // Blurs source into destination, keeping depth edges (the depth is in
    // the source's green channel).
    virtual void BilateralBlur(zulRHI2DTexture* destination, zulRHITexture* source, f32 stride) = 0;
    // source downsampled by 2^shift and blurred; the texture stays the
    // cache's (no reference is held for the caller).
    virtual zulRHITexture* SimpleBlur(zulRHITexture* source, i32 shift, i32 a, f32 b) = 0;
};

class zulRenderPostProcessDeinterleave
{
public:
    virtual ~zulRenderPostProcessDeinterleave() {}
    // True when texture was replaced by a reconstructed width x height one.
    virtual bool Apply(zulRefCountPtr<zulRHITexture>& texture, f32 width, f32 height) = 0;
    // Once a frame: switches the current field; returns its new selector.
    virtual i32 NextField() = 0;
    virtual void Reset() = 0;
};

class zulRenderPostProcessMotionBlur
{
public:
    virtual ~zulRenderPostProcessMotionBlur() {}
    // Blurs colour in place; a and b hold the velocity inputs (b on unit 0,
    // a on unit 1 of the packing pass).
    virtual void Apply(zulRHI2DTexture* colour, zulRHITexture* a, zulRHITexture* b) = 0;
    virtual bool IsEnabled() = 0;
};

namespace zul
{
extern zulRenderPostProcessAA* cPostProcessAA;
extern zulRenderPostProcessAO* cPostProcessAO;
extern zulRenderPostProcessBlur* cPostProcessBlur;
extern zulRenderPostProcessDeinterleave* cPostProcessDeinterleave;
extern zulRenderPostProcessMotionBlur* cPostProcessMotionBlur;
} // namespace zul

namespace zulPostProcess
{
// The program can be drawn with: it exists and built without errors.
bool Usable(zulShader& program);
// The Gaussian weights of the bilateral blur (offsets 0 to 4, then 0).
extern const f32 kGaussWeights[6];
} // namespace zulPostProcess
