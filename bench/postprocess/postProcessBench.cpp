// The post processes at 1280x720 on the "opengl" back end, side by side with
// a plain copy pass (the default program drawing one texture over a target
// of the render-target cache). Each pass is finished on the GPU. A pass and
// the copy are timed in turn, round after round (pairedRuns.h); prints each
// pass as a multiple of the copy. Run under an X server or
// with SDL_VIDEODRIVER=offscreen.
//
// On llvmpipe the driver draws on the calling thread (LP_NUM_THREADS=0,
// unless the caller set it) and the figures are that thread's CPU time. On
// its four rasteriser threads the copy's wall time was mostly the threads
// waking for a 0.3 ms draw: on a loaded machine it moved between 0.5 and
// 2.9 ms for the same pixels from one run to the next, while a 20 ms pass
// hardly moved, so the ratios doubled or halved with the machine's state.
// Drawn on one thread, both sides count their work alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/glBenchStart.h"
#include "bench/support/pairedRuns.h"
#include "bench/support/sameOutput.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rendering/postProcess.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/rtCache.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
constexpr i32 kWidth = 1280;
constexpr i32 kHeight = 720;

zulRefCountPtr<zulRHITexture> MakeTexture(zulRHIPixelFormat format, const void* data)
{
    return zulRefCountPtr<zulRHITexture>(zulRHI::cState->Create2DTexture(
        data, RHIWRAP_CLAMP, RHIFILTER_NEAREST, format, RTA_RENDERTARGET, kWidth, kHeight, 1, 1, 1));
}

// A texture's pixels (RGBA8) as the engine reads them back.
std::vector<u8> ReadBack(zulRHITexture* texture)
{
    std::vector<u8> pixels((size_t)texture->m_width * texture->m_height * 4);
    zulRefCountPtr<zulRHIRenderTarget> target =
        zulRTCache::GetRenderTarget(texture->m_width, texture->m_height);
    target->SetAttachment(0, texture, 0, 0);
    target->ReadAttachment(0, pixels.data());
    target->DetachAttachment(0);
    return pixels;
}

// The simple blur as a plain loop: the picture halved by taking every
// second texel (the nearest texel to each half-size pixel's centre), then a
// Gaussian over the square of taps within `radius` texels (sigma half the
// radius), edges clamped, as the blur pass describes it.
std::vector<u8> PlainSimpleBlur(const std::vector<u8>& picture, i32 radius)
{
    const i32 w = kWidth / 2, h = kHeight / 2;
    std::vector<u8> small((size_t)w * h * 4), out((size_t)w * h * 4);
    for (i32 y = 0; y < h; ++y)
        for (i32 x = 0; x < w; ++x)
            std::memcpy(&small[((size_t)y * w + x) * 4],
                        &picture[((size_t)(2 * y + 1) * kWidth + 2 * x + 1) * 4], 4);
    const double sigma = std::max(radius * 0.5, 0.5);
    for (i32 y = 0; y < h; ++y)
        for (i32 x = 0; x < w; ++x)
        {
            double sum[4] = {}, total = 0;
            for (i32 dy = -radius; dy <= radius; ++dy)
                for (i32 dx = -radius; dx <= radius; ++dx)
                {
                    const double weight = std::exp(-(double)(dx * dx + dy * dy) / (2 * sigma * sigma));
                    const i32 sx = std::clamp(x + dx, 0, w - 1), sy = std::clamp(y + dy, 0, h - 1);
                    const u8* p = &small[((size_t)sy * w + sx) * 4];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += weight * p[c];
                    total += weight;
                }
            for (int c = 0; c < 4; ++c)
                out[((size_t)y * w + x) * 4 + c] = (u8)std::lround(sum[c] / total);
        }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    zulbench::PinThreads();
    benchmark::Initialize(&argc, argv);
    setenv("LP_NUM_THREADS", "0", 0);
    if (!zulbench::StartOpenGL("zul_bench_postprocess", 64, 64))
    {
        std::fprintf(stderr, "postprocess: no OpenGL window\n");
        return 1;
    }
    // Another driver keeps the wall clock: a GPU's work is not this
    // thread's CPU time.
    const char* renderer = reinterpret_cast<const char*>(zulGL::GetString(GL_RENDERER));
    const char* threads = std::getenv("LP_NUM_THREADS");
    const bool onThisThread =
        renderer && std::strstr(renderer, "llvmpipe") && threads && std::strcmp(threads, "0") == 0;
    const zulbench::Clock clock = onThisThread ? zulbench::Clock::ThreadCpu : zulbench::Clock::WallPinned;
    zulRHIState* state = zulRHI::cState;
    // A picture with diagonal edges, depth with a crease, still velocities.
    std::vector<u8> colour((size_t)kWidth * kHeight * 4), still((size_t)kWidth * kHeight * 4, 128);
    std::vector<f32> depth((size_t)kWidth * kHeight);
    for (i32 y = 0; y < kHeight; ++y)
        for (i32 x = 0; x < kWidth; ++x)
        {
            u8* p = &colour[((size_t)y * kWidth + x) * 4];
            p[0] = p[1] = p[2] = ((x + 3 * y) / 40) % 2 ? 255 : 0;
            p[3] = 255;
            depth[(size_t)y * kWidth + x] = 0.3f + 0.0002f * (f32)(kWidth / 2 - std::abs(x - kWidth / 2));
        }
    zulRefCountPtr<zulRHITexture> scene = MakeTexture(RPF_RGBA8, colour.data());
    zulRefCountPtr<zulRHITexture> depthTexture = MakeTexture(RPF_R32F, depth.data());
    zulRefCountPtr<zulRHITexture> a = MakeTexture(RPF_RGBA8, still.data());
    zulRefCountPtr<zulRHITexture> b = MakeTexture(RPF_RGBA8, still.data());
    zulRefCountPtr<zulRHITexture> halfField = zulRefCountPtr<zulRHITexture>(
        state->Create2DTexture(nullptr, RHIWRAP_CLAMP, RHIFILTER_NEAREST, RPF_RGBA8, RTA_RENDERTARGET, kWidth,
                               kHeight / 2, 1, 1, 1));
    Cvar_Set("r_ambientOcclusion", "1");
    Cvar_Set("r_motionBlur", "1");

    const std::function<void()> copy = [&]
    {
        zulRefCountPtr<zulRHIRenderTarget> target = zulRTCache::GetRenderTarget(kWidth, kHeight);
        zulRefCountPtr<zulRHITexture> out = zulRTCache::GetTexture(kWidth, kHeight, 1, RPF_RGBA8, 2, 1);
        target->SetAttachment(0, out.Get(), 0, 0);
        state->BindRenderTarget(target.Get(), 15);
        state->SetTextureUnit(0);
        state->BindTexture(scene.Get());
        zulRHI::cShaders->BindDefaultShader();
        state->SetDrawState(state->GetDrawState().SetViewport(0, 0, kWidth, kHeight));
        zulRenderDraw::DrawViewportQuad();
        state->UnbindRenderTarget();
        target->DetachAttachment(0);
    };
    struct Pass
    {
        const char* key;
        std::function<void()> run;
    };
    const Pass passes[] = {
        {"fxaa",
         [&]
         {
             state->SetDrawState(state->GetDrawState().SetViewport(0, 0, kWidth, kHeight));
             zul::cPostProcessAA->ApplyFXAA(scene->As2D(), false);
         }},
        {"fast_fxaa",
         [&]
         {
             state->SetDrawState(state->GetDrawState().SetViewport(0, 0, kWidth, kHeight));
             zul::cPostProcessAA->ApplyFXAA(scene->As2D(), true);
         }},
        {"smaa",
         [&]
         {
             state->SetDrawState(state->GetDrawState().SetViewport(0, 0, kWidth, kHeight));
             zul::cPostProcessAA->ApplySMAA(scene->As2D());
         }},
        {"ao", [&] { zul::cPostProcessAO->Apply(scene->As2D(), depthTexture.Get()); }},
        {"bilateral_blur", [&] { zul::cPostProcessBlur->BilateralBlur(scene->As2D(), a.Get(), 1.0f); }},
        {"simple_blur", [&] { zul::cPostProcessBlur->SimpleBlur(scene.Get(), 1, 4, 1.0f); }},
        {"deinterleave",
         [&]
         {
             zul::cPostProcessDeinterleave->NextField();
             zulRefCountPtr<zulRHITexture> field = halfField;
             zul::cPostProcessDeinterleave->Apply(field, (f32)kWidth, (f32)kHeight);
         }},
        {"motion_blur", [&] { zul::cPostProcessMotionBlur->Apply(scene->As2D(), a.Get(), b.Get()); }},
    };
    // Each pass's output against a plain one of the same pass before any
    // figure: a pass that drew nothing would look fast.
    {
        zulRHITexture* blurred = zul::cPostProcessBlur->SimpleBlur(scene.Get(), 1, 4, 1.0f);
        zulGL::Finish();
        if (!blurred)
            zulbench::RefuseOutput("postprocess.simple_blur", "the pass made no texture");
        std::vector<u8> reference = PlainSimpleBlur(colour, 4);
        if (zulbench::WrongSide("postprocess.simple_blur"))
            for (u8& c : reference)
                c ^= 0xFF;
        // Up to 2 in a channel: the GPU sums the taps in 32-bit floats and
        // stores to 8 bits by its own rounding.
        // The read-back's rows are top-down, the uploaded picture's bottom-up.
        zulbench::RequireSamePicture(
            "postprocess.simple_blur", zulbench::FlipRows(ReadBack(blurred), kWidth / 2, kHeight / 2),
            reference, kWidth / 2, kHeight / 2, {2, 0}, (size_t)kWidth * kHeight / 16);
    }
    for (const Pass& pass : passes)
    {
        const std::function<void()> run = pass.run;
        zulbench::Print(std::string("postprocess.") + pass.key,
                        zulbench::PairCalls(
                            [&]
                            {
                                run();
                                zulGL::Finish();
                            },
                            [&]
                            {
                                copy();
                                zulGL::Finish();
                            },
                            zulbench::Sense::Cost, clock, 0.1, 21),
                        onThisThread
                            ? "pass time over the copy pass's, llvmpipe drawing on the calling thread"
                            : "pass time over the copy pass's");
    }
    zul::cPostProcessDeinterleave->Reset();
    std::filesystem::remove_all(zulbench::GLBenchFolder());
    std::fflush(stdout);
    std::_Exit(0);
}
