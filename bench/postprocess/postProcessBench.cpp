// The post processes at 1280x720 on the "opengl" back end, side by side with
// a plain copy pass (the default program drawing one texture over a target
// of the render-target cache). Each pass is finished on the GPU. A pass and
// the copy are timed in turn, round after round (pairedRuns.h); prints each
// pass as a multiple of the copy. Run under an X server or
// with SDL_VIDEODRIVER=offscreen.
//
// The passes timed: FXAA, fast FXAA, SMAA, ambient occlusion, bilateral
// blur, simple blur, deinterleave and motion blur. Before any figure each
// one's output is compared with a reference of the same pass (a plain loop
// here, or the pass's output kept as a fixture), each check named
// "postprocess.<pass>" with a wrong side of its own.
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

zulRefCountPtr<zulRHITexture> MakeTexture(zulRHIPixelFormat format, const void* data, i32 width = kWidth,
                                          i32 height = kHeight)
{
    return zulRefCountPtr<zulRHITexture>(zulRHI::cState->Create2DTexture(
        data, RHIWRAP_CLAMP, RHIFILTER_NEAREST, format, RTA_RENDERTARGET, width, height, 1, 1, 1));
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

// The bilateral blur as a plain loop: along rows, then along columns, nine
// taps `stride` pixels apart weighted by the pass's Gaussian weights, a tap
// counted only where its depth key (green) is the centre's (the pass's
// sharpness drops a tap whose key differs by one 8-bit level or more), edges
// clamped. Red is the blurred value, green the key, blue 0.
std::vector<u8> PlainBilateralBlur(const std::vector<u8>& source, i32 stride)
{
    std::vector<double> value((size_t)kWidth * kHeight), halfway(value.size());
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = source[i * 4] / 255.0;
    auto key = [&](i32 x, i32 y) { return source[((size_t)y * kWidth + x) * 4 + 1]; };
    auto blur = [&](const std::vector<double>& in, std::vector<double>& out, i32 dx, i32 dy)
    {
        for (i32 y = 0; y < kHeight; ++y)
            for (i32 x = 0; x < kWidth; ++x)
            {
                double sum = 0, total = 0;
                for (i32 tap = -4; tap <= 4; ++tap)
                {
                    const i32 sx = std::clamp(x + dx * tap * stride, 0, kWidth - 1);
                    const i32 sy = std::clamp(y + dy * tap * stride, 0, kHeight - 1);
                    if (key(sx, sy) != key(x, y))
                        continue;
                    const double weight = zulPostProcess::kGaussWeights[std::abs(tap)];
                    sum += weight * in[(size_t)sy * kWidth + sx];
                    total += weight;
                }
                out[(size_t)y * kWidth + x] = sum / total;
            }
    };
    blur(value, halfway, 1, 0);
    blur(halfway, value, 0, 1);
    std::vector<u8> out(source.size());
    for (size_t i = 0; i < value.size(); ++i)
    {
        out[i * 4] = (u8)std::lround(value[i] * 255.0);
        out[i * 4 + 1] = source[i * 4 + 1];
        out[i * 4 + 2] = 0;
        out[i * 4 + 3] = 255;
    }
    return out;
}

// Deinterleave as a plain loop, for fields of half the rows when the current
// field is 0: even rows are the current field's newest row; an odd row is
// the other field's newest, or, where the current field's rows around it
// (this one and the next, clamped) changed since its previous frame by 0.1
// or more in a colour channel's summed difference, the mean of those two rows.
std::vector<u8> PlainDeinterleave(const std::vector<u8>& newest, const std::vector<u8>& older,
                                  const std::vector<u8>& other)
{
    const i32 fieldHeight = kHeight / 2;
    std::vector<u8> out((size_t)kWidth * kHeight * 4);
    auto at = [](const std::vector<u8>& field, i32 x, i32 y) { return &field[((size_t)y * kWidth + x) * 4]; };
    for (i32 y = 0; y < kHeight; ++y)
        for (i32 x = 0; x < kWidth; ++x)
        {
            const i32 row = y / 2, next = std::min(row + 1, fieldHeight - 1);
            u8* p = &out[((size_t)y * kWidth + x) * 4];
            if (y % 2 == 0)
            {
                std::memcpy(p, at(newest, x, row), 4);
                continue;
            }
            int change = 0;
            for (int c = 0; c < 3; ++c)
                change = std::max(change, std::abs(at(newest, x, row)[c] - at(older, x, row)[c]) +
                                              std::abs(at(newest, x, next)[c] - at(older, x, next)[c]));
            // 0.1 of the 8-bit range: 25.5 levels.
            if (change * 10 >= 255)
                for (int c = 0; c < 4; ++c)
                    p[c] = (u8)((at(newest, x, row)[c] + at(newest, x, next)[c] + 1) / 2);
            else
                std::memcpy(p, at(other, x, row), 4);
        }
    return out;
}

// The passes without a plain counterpart here (FXAA, SMAA, ambient
// occlusion, motion blur over moving pixels: GPU programs of many steps) are
// compared with their output as this code drew it on llvmpipe, kept as a
// fixture: a 64 x 64 crop around the picture's centre, where the depth's
// crease and several of the picture's diagonal edges lie, rows bottom-up.
// SMAA's crop is also what the passes drew before the edge pass marked the
// pixels to blend in the stencil (the marks change which pixels are drawn,
// not what they are). ZUL_BENCH_RECORD_FIXTURES=1 writes the crops anew
// (after a deliberate change of a pass) and still compares them.
constexpr i32 kCrop = 64, kCropX = kWidth / 2 - kCrop / 2, kCropY = kHeight / 2 - kCrop / 2;

std::vector<u8> Crop(const std::vector<u8>& picture)
{
    std::vector<u8> crop((size_t)kCrop * kCrop * 4);
    for (i32 y = 0; y < kCrop; ++y)
        std::memcpy(&crop[(size_t)y * kCrop * 4], &picture[((size_t)(kCropY + y) * kWidth + kCropX) * 4],
                    (size_t)kCrop * 4);
    return crop;
}

std::vector<u8> Fixture(const char* pass, const std::vector<u8>& crop)
{
    const std::string path = std::string(ZUL_POSTPROCESS_FIXTURES) + "/" + pass + ".rgba";
    const char* record = std::getenv("ZUL_BENCH_RECORD_FIXTURES");
    if (record && std::strcmp(record, "1") == 0)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(crop.data(), 1, crop.size(), f) != crop.size())
            std::fprintf(stderr, "postprocess: could not write %s\n", path.c_str());
        if (f)
            std::fclose(f);
    }
    std::vector<u8> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        bytes.resize(crop.size() + 1);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    return bytes;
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
    // The bilateral blur's input as the occlusion pass leaves it: the value
    // in red, the depth key in green, one key per quarter of the picture.
    std::vector<u8> occlusion((size_t)kWidth * kHeight * 4);
    // Velocities of the upper half moving right, for the motion blur's check.
    std::vector<u8> movingNow = still;
    for (i32 y = 0; y < kHeight; ++y)
        for (i32 x = 0; x < kWidth; ++x)
        {
            u8* p = &occlusion[((size_t)y * kWidth + x) * 4];
            p[0] = (u8)(((x + 3 * y) / 40) % 2 ? 200 : 40);
            p[1] = (x < kWidth / 2) == (y < kHeight / 2) ? 90 : 170;
            p[2] = 0;
            p[3] = 255;
            if (y >= kHeight / 2)
                movingNow[((size_t)y * kWidth + x) * 4] = 160;
        }
    zulRefCountPtr<zulRHITexture> keyed = MakeTexture(RPF_RGBA8, occlusion.data());
    zulRefCountPtr<zulRHITexture> moving = MakeTexture(RPF_RGBA8, movingNow.data());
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
        {"bilateral_blur", [&] { zul::cPostProcessBlur->BilateralBlur(scene->As2D(), keyed.Get(), 1.0f); }},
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
    // Each pass's output against a reference of the same pass before any
    // figure: a pass that drew nothing would look fast. Every pass starts
    // from inputs of its own (the passes filter their texture in place).
    // Read-backs' rows are top-down, the uploaded pictures' bottom-up.
    const auto pixelsOf = [](zulRHITexture* texture)
    {
        zulGL::Finish();
        return zulbench::FlipRows(ReadBack(texture), texture->m_width, texture->m_height);
    };
    // A fixture is llvmpipe's drawing and the checks run on llvmpipe, where
    // the crops come out the same to the bit. One level: GL leaves the
    // rounding of a program's float result to 8 bits to the driver, and
    // another build of it may round a half the other way.
    const zulbench::Tolerance fixtureTolerance = {1, 0};
    const auto compareWithFixture =
        [&](const char* check, const char* pass, const std::vector<u8>& ours, bool wrong)
    {
        const std::vector<u8> crop = Crop(ours);
        std::vector<u8> reference = Fixture(pass, crop);
        if (wrong)
            for (u8& c : reference)
                c ^= 0xFF;
        zulbench::RequireSamePicture(check, crop, reference, kCrop, kCrop, fixtureTolerance,
                                     (size_t)kCrop * kCrop / 8);
    };
    {
        zulRHITexture* blurred = zul::cPostProcessBlur->SimpleBlur(scene.Get(), 1, 4, 1.0f);
        zulGL::Finish();
        if (!blurred)
            zulbench::RefuseOutput("postprocess.simple_blur", "the pass made no texture");
        std::vector<u8> reference = PlainSimpleBlur(colour, 4);
        if (zulbench::WrongSide("postprocess.simple_blur"))
            for (u8& c : reference)
                c ^= 0xFF;
        // Up to 1 in a channel: both sides weigh the same 81 taps of the
        // same half-size picture; the GPU sums them in 32-bit floats, off
        // from the plain blur's doubles by some 81 * 255 / 2^24 (about
        // 0.001 of a step), and each side rounds to the nearest 8-bit step,
        // so they part only where the sum lies that near a half step, and
        // then by one step (measured: none).
        // The read-back's rows are top-down, the uploaded picture's bottom-up.
        zulbench::RequireSamePicture(
            "postprocess.simple_blur", zulbench::FlipRows(ReadBack(blurred), kWidth / 2, kHeight / 2),
            reference, kWidth / 2, kHeight / 2, {1, 0}, (size_t)kWidth * kHeight / 16);
    }
    {
        zulRefCountPtr<zulRHITexture> input = MakeTexture(RPF_RGBA8, colour.data());
        state->SetDrawState(state->GetDrawState().SetViewport(0, 0, kWidth, kHeight));
        zul::cPostProcessAA->ApplyFXAA(input->As2D(), false);
        compareWithFixture("postprocess.fxaa", "fxaa", pixelsOf(input.Get()),
                           zulbench::WrongSide("postprocess.fxaa"));
    }
    {
        zulRefCountPtr<zulRHITexture> input = MakeTexture(RPF_RGBA8, colour.data());
        state->SetDrawState(state->GetDrawState().SetViewport(0, 0, kWidth, kHeight));
        zul::cPostProcessAA->ApplyFXAA(input->As2D(), true);
        compareWithFixture("postprocess.fast_fxaa", "fast_fxaa", pixelsOf(input.Get()),
                           zulbench::WrongSide("postprocess.fast_fxaa"));
    }
    {
        zulRefCountPtr<zulRHITexture> input = MakeTexture(RPF_RGBA8, colour.data());
        state->SetDrawState(state->GetDrawState().SetViewport(0, 0, kWidth, kHeight));
        zul::cPostProcessAA->ApplySMAA(input->As2D());
        compareWithFixture("postprocess.smaa", "smaa", pixelsOf(input.Get()),
                           zulbench::WrongSide("postprocess.smaa"));
    }
    {
        zulRefCountPtr<zulRHITexture> target = MakeTexture(RPF_RGBA8, still.data());
        zul::cPostProcessAO->Apply(target->As2D(), depthTexture.Get());
        compareWithFixture("postprocess.ao", "ao", pixelsOf(target.Get()),
                           zulbench::WrongSide("postprocess.ao"));
    }
    {
        zulRefCountPtr<zulRHITexture> destination = MakeTexture(RPF_RGBA8, still.data());
        zul::cPostProcessBlur->BilateralBlur(destination->As2D(), keyed.Get(), 1.0f);
        std::vector<u8> reference = PlainBilateralBlur(occlusion, 1);
        if (zulbench::WrongSide("postprocess.bilateral_blur"))
            for (u8& c : reference)
                c ^= 0xFF;
        // One level: the pass keeps the first direction's sums as 16-bit
        // floats (a relative error under 1/2048, a tenth of a level at
        // most) and rounds to 8 bits by the driver's rule.
        zulbench::RequireSamePicture("postprocess.bilateral_blur", pixelsOf(destination.Get()), reference,
                                     kWidth, kHeight, {1, 0}, (size_t)kWidth * kHeight / 4);
    }
    {
        // Four fields of half the rows, one a frame, the fields taking
        // turns: the fourth call has the current field's two frames and
        // the other field's two, and draws. The current field moved on the
        // left half between its frames; the other field is the picture
        // inverted, so that each row shows which field it came from.
        std::vector<u8> fields[4];
        for (int k = 0; k < 4; ++k)
        {
            fields[k].resize((size_t)kWidth * (kHeight / 2) * 4);
            for (i32 y = 0; y < kHeight / 2; ++y)
                for (i32 x = 0; x < kWidth; ++x)
                {
                    const i32 shift = x < kWidth / 2 && k == 3 ? 13 : 0;
                    u8 value = ((x + shift + 6 * y) / 40) % 2 ? 255 : 0;
                    if (k % 2 == 0)
                        value = (u8)(255 - value);
                    u8* p = &fields[k][((size_t)y * kWidth + x) * 4];
                    p[0] = p[1] = p[2] = value;
                    p[3] = 255;
                }
        }
        zul::cPostProcessDeinterleave->Reset();
        zulRefCountPtr<zulRHITexture> field;
        bool drawn = false;
        for (const std::vector<u8>& picture : fields)
        {
            zul::cPostProcessDeinterleave->NextField();
            field = MakeTexture(RPF_RGBA8, picture.data(), kWidth, kHeight / 2);
            drawn = zul::cPostProcessDeinterleave->Apply(field, (f32)kWidth, (f32)kHeight);
        }
        if (!drawn)
            zulbench::RefuseOutput("postprocess.deinterleave",
                                   "the pass rebuilt no picture from four fields");
        std::vector<u8> reference = PlainDeinterleave(fields[3], fields[1], fields[2]);
        if (zulbench::WrongSide("postprocess.deinterleave"))
            for (u8& c : reference)
                c ^= 0xFF;
        // One level: a moving row is the mean of two, which may end in a
        // half that the driver rounds either way.
        zulbench::RequireSamePicture("postprocess.deinterleave", pixelsOf(field.Get()), reference, kWidth,
                                     kHeight, {1, 0}, (size_t)kWidth * kHeight / 4);
        zul::cPostProcessDeinterleave->Reset();
    }
    {
        // With still velocities (as timed) the pass keeps every pixel as it
        // is: an 8-bit texel read and written back through a float is the
        // same texel, so nothing may differ. With the upper half moving
        // the blur's samples are the fixture's.
        const bool wrong = zulbench::WrongSide("postprocess.motion_blur");
        zulRefCountPtr<zulRHITexture> input = MakeTexture(RPF_RGBA8, colour.data());
        zul::cPostProcessMotionBlur->Apply(input->As2D(), a.Get(), b.Get());
        std::vector<u8> reference = colour;
        if (wrong)
            for (u8& c : reference)
                c ^= 0xFF;
        zulbench::RequireSamePicture("postprocess.motion_blur", pixelsOf(input.Get()), reference, kWidth,
                                     kHeight, {0, 0}, (size_t)kWidth * kHeight / 4);
        input = MakeTexture(RPF_RGBA8, colour.data());
        zul::cPostProcessMotionBlur->Apply(input->As2D(), a.Get(), moving.Get());
        compareWithFixture("postprocess.motion_blur", "motion_blur", pixelsOf(input.Get()), wrong);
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
