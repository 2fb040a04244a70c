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

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/glBenchStart.h"
#include "bench/support/pairedRuns.h"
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
    const bool onThisThread = renderer && std::strstr(renderer, "llvmpipe") && threads && std::strcmp(threads, "0") == 0;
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
        state->SetViewport(0, 0, kWidth, kHeight);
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
             state->SetViewport(0, 0, kWidth, kHeight);
             zul::cPostProcessAA->ApplyFXAA(scene->As2D(), false);
         }},
        {"fast_fxaa",
         [&]
         {
             state->SetViewport(0, 0, kWidth, kHeight);
             zul::cPostProcessAA->ApplyFXAA(scene->As2D(), true);
         }},
        {"smaa",
         [&]
         {
             state->SetViewport(0, 0, kWidth, kHeight);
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
                        onThisThread ? "pass time over the copy pass's, llvmpipe drawing on the calling thread"
                                     : "pass time over the copy pass's");
    }
    zul::cPostProcessDeinterleave->Reset();
    std::filesystem::remove_all(zulbench::GLBenchFolder());
    std::fflush(stdout);
    std::_Exit(0);
}
