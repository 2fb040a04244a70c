// The engine's post processes on Mesa through the "opengl" back end (built
// with ZUL_POSTPROCESS_D3D11, on "d3d11" under Wine; with
// ZUL_POSTPROCESS_VULKAN, on "vulkan" with the programs of the demo
// package's archive): each pass runs its programs from the demo package and
// the result is read back from the texture it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#if defined(ZUL_POSTPROCESS_D3D11)
#include "tests/zulEngine/source/rhi/d3d11/windows/d3d11TestEnv.h"
namespace backEndTest = zuld3dtest;
// The back end reports its failed calls itself.
#define EXPECT_NO_BACK_END_ERROR()
#elif defined(ZUL_POSTPROCESS_VULKAN)
#include "tests/source/enhanced/vk/vkCompositeEnv.h"
namespace backEndTest = zulvkcomposite;
#define EXPECT_NO_BACK_END_ERROR()
#else
#include "glTestEnv.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"
namespace backEndTest = zulgltest;
#define EXPECT_NO_BACK_END_ERROR() EXPECT_EQ(zulGL::GetError(), (GLenum)GL_NO_ERROR)
#endif
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rendering/postProcess.h"
#include "zulEngine/source/rendering/rtCache.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
class PostProcessGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        backEndTest::Env& env = backEndTest::Env::Get();
        ASSERT_TRUE(env.started) << env.failure;
        state = zulRHI::cState;
        // Passes that bind their target through the screen drawing leave
        // the scissor on for the target's size, as they should; the caller
        // sets its own.
        state->SetDrawState(state->GetDrawState().SetScissorEnabled(false));
    }
    void TearDown() override
    {
        Cvar_Set("r_antialiasing", "0");
        Cvar_Set("r_ambientOcclusion", "0");
        Cvar_Set("r_motionBlur", "0");
        zul::cPostProcessDeinterleave->Reset();
        zulRTCache::Clear();
    }
    zulRefCountPtr<zulRHITexture> Texture(i32 w, i32 h, const void* data,
                                          zulRHIPixelFormat format = RPF_RGBA8)
    {
        return zulRefCountPtr<zulRHITexture>(state->Create2DTexture(data, RHIWRAP_CLAMP, RHIFILTER_NEAREST,
                                                                    format, RTA_RENDERTARGET, w, h, 1, 1, 1));
    }
    // Texels in memory order (row 0 first).
    static std::vector<u8> Read(zulRHITexture* texture)
    {
        const u8* p = static_cast<const u8*>(texture->ReadPixels());
        return p ? std::vector<u8>(p, p + (size_t)texture->m_width * texture->m_height * 4)
                 : std::vector<u8>();
    }
    static std::vector<u8> Grey(i32 w, i32 h, u8 (*fn)(i32 x, i32 y))
    {
        std::vector<u8> pixels((size_t)w * h * 4);
        for (i32 y = 0; y < h; ++y)
            for (i32 x = 0; x < w; ++x)
            {
                u8* p = &pixels[((size_t)y * w + x) * 4];
                p[0] = p[1] = p[2] = fn(x, y);
                p[3] = 255;
            }
        return pixels;
    }
    zulRHIState* state = nullptr;
};

constexpr i32 kSize = 64;

// White below a line falling one pixel every four.
u8 Diagonal(i32 x, i32 y)
{
    return y * 4 > x + 60 ? 255 : 0;
}

// How far a picture of the diagonal is from the exact coverage of the line
// the staircase samples (y = (x + 62) / 4, through the middle of each step,
// white below): the summed difference over all pixels. steep: the picture
// is the diagonal mirrored across x = y.
double CoverageError(const std::vector<u8>& pixels, bool steep)
{
    double error = 0.0;
    for (i32 y = 0; y < kSize; ++y)
        for (i32 x = 0; x < kSize; ++x)
        {
            double covered = 0.0;
            for (int s = 0; s < 16; ++s)
            {
                const double lineY = (x + (s + 0.5) / 16.0 + 62.0) / 4.0;
                covered += std::min(1.0, std::max(0.0, y + 1.0 - lineY)) / 16.0;
            }
            const size_t i = steep ? (size_t)x * kSize + y : (size_t)y * kSize + x;
            error += std::fabs(pixels[i * 4] - 255.0 * covered);
        }
    return error;
}

// The same mirrored: white right of a line.
u8 Steep(i32 x, i32 y)
{
    return Diagonal(y, x);
}

// Neighbouring pixels (in a row or a column) that jump between black and
// white.
int FullSteps(const std::vector<u8>& pixels)
{
    auto at = [&](i32 x, i32 y) { return (int)pixels[((size_t)y * kSize + x) * 4]; };
    int steps = 0;
    for (i32 y = 0; y < kSize; ++y)
        for (i32 x = 0; x < kSize; ++x)
            steps += (y > 0 && std::abs(at(x, y) - at(x, y - 1)) > 200) +
                     (x > 0 && std::abs(at(x, y) - at(x - 1, y)) > 200);
    return steps;
}

// Whether a point lies on the white side of a picture's true edge.
using Side = bool (*)(double x, double y);

// A picture of the side as the pixels' centres sample it, and its summed
// difference from the exact coverage of every pixel.
std::vector<u8> Sampled(Side white)
{
    std::vector<u8> pixels((size_t)kSize * kSize * 4, 255);
    for (i32 y = 0; y < kSize; ++y)
        for (i32 x = 0; x < kSize; ++x)
        {
            u8* p = &pixels[((size_t)y * kSize + x) * 4];
            p[0] = p[1] = p[2] = white(x + 0.5, y + 0.5) ? 255 : 0;
        }
    return pixels;
}

double ExactError(const std::vector<u8>& pixels, Side white)
{
    double error = 0.0;
    for (i32 y = 0; y < kSize; ++y)
        for (i32 x = 0; x < kSize; ++x)
        {
            int covered = 0;
            for (int sy = 0; sy < 8; ++sy)
                for (int sx = 0; sx < 8; ++sx)
                    covered += white(x + (sx + 0.5) / 8.0, y + (sy + 0.5) / 8.0);
            error += std::fabs(pixels[((size_t)y * kSize + x) * 4] - 255.0 * covered / 64.0);
        }
    return error;
}
} // namespace

TEST_F(PostProcessGL, FxaaFastFxaaAndSmaaSoftenADiagonalEdgeOnly)
{
    for (bool steep : {false, true})
        for (const char* mode : {"5", "6", "7"})
        {
            SCOPED_TRACE(mode);
            SCOPED_TRACE(steep ? "steep" : "flat");
            const std::vector<u8> source = Grey(kSize, kSize, steep ? Steep : Diagonal);
            Cvar_Set("r_antialiasing", mode);
            EXPECT_EQ(zul::cPostProcessAA->GetSampleCount(), 0);
            zulRefCountPtr<zulRHITexture> scene = Texture(kSize, kSize, source.data());
            state->SetDrawState(state->GetDrawState().SetViewport(0, 0, kSize, kSize));
            zul::cPostProcessAA->Apply(scene->As2D());
            const std::vector<u8> out = Read(scene.Get());
            ASSERT_EQ(out.size(), source.size());
            EXPECT_LT(FullSteps(out), FullSteps(source));
            // Closer to the true line, not merely blurred.
            EXPECT_LT(CoverageError(out, steep), CoverageError(source, steep) * 0.6);
            int blended = 0;
            for (i32 y = 0; y < kSize; ++y)
                for (i32 x = 0; x < kSize; ++x)
                {
                    const size_t i = ((size_t)y * kSize + x) * 4;
                    blended += out[i] > 10 && out[i] < 245;
                    // Far from the edge nothing changes.
                    if (std::abs(steep ? x * 4 - (y + 60) : y * 4 - (x + 60)) > 16)
                    {
                        ASSERT_EQ(out[i], source[i]) << x << "," << y;
                    }
                }
            EXPECT_GT(blended, kSize / 2);
            EXPECT_NO_BACK_END_ERROR();
        }
}

TEST_F(PostProcessGL, OcclusionDarkensACreaseAndLeavesWallsOpen)
{
    Cvar_Set("r_ambientOcclusion", "1");
    // A flat wall, and two walls meeting in a crease at x = 32 that lies
    // farther away than its sides.
    std::vector<f32> flat(kSize * kSize, 0.5f), crease(kSize * kSize);
    for (i32 y = 0; y < kSize; ++y)
        for (i32 x = 0; x < kSize; ++x)
            crease[(size_t)y * kSize + x] = 0.3f + 0.004f * (f32)(32 - std::abs(x - 32));
    auto occlusion = [&](const std::vector<f32>& depthValues)
    {
        zulRefCountPtr<zulRHITexture> depth = Texture(kSize, kSize, depthValues.data(), RPF_R32F);
        std::vector<u8> black(kSize * kSize * 4, 0);
        zulRefCountPtr<zulRHITexture> target = Texture(kSize, kSize, black.data());
        zul::cPostProcessAO->Apply(target->As2D(), depth.Get());
        return Read(target.Get());
    };
    const std::vector<u8> open = occlusion(flat);
    ASSERT_EQ(open.size(), (size_t)kSize * kSize * 4);
    for (size_t i = 0; i < open.size(); i += 4)
        ASSERT_GE(open[i], 250) << i / 4;
    const std::vector<u8> dark = occlusion(crease);
    const u8 atCrease = dark[(32 * kSize + 32) * 4];
    const u8 onWall = dark[(32 * kSize + 12) * 4];
    EXPECT_LT(atCrease, 200);
    EXPECT_GE(onWall, 245);
    EXPECT_NO_BACK_END_ERROR();
}

TEST_F(PostProcessGL, BilateralBlurStopsAtDepthEdges)
{
    // Red: black left, white right; green (the depth key) either jumps at
    // the same place or is the same everywhere.
    for (bool edge : {true, false})
    {
        SCOPED_TRACE(edge);
        std::vector<u8> source(kSize * kSize * 4);
        for (i32 y = 0; y < kSize; ++y)
            for (i32 x = 0; x < kSize; ++x)
            {
                u8* p = &source[((size_t)y * kSize + x) * 4];
                p[0] = x < 32 ? 0 : 255;
                p[1] = edge ? (x < 32 ? 50 : 200) : 100;
                p[2] = 0;
                p[3] = 255;
            }
        zulRefCountPtr<zulRHITexture> from = Texture(kSize, kSize, source.data());
        zulRefCountPtr<zulRHITexture> to = Texture(kSize, kSize, source.data());
        zul::cPostProcessBlur->BilateralBlur(to->As2D(), from.Get(), 1.0f);
        const std::vector<u8> out = Read(to.Get());
        ASSERT_EQ(out.size(), source.size());
        const u8 left = out[(20 * kSize + 31) * 4], right = out[(20 * kSize + 32) * 4];
        if (edge)
        {
            EXPECT_LE(left, 2);
            EXPECT_GE(right, 253);
        }
        else
        {
            EXPECT_GT(left, 30);
            EXPECT_LT(right, 225);
        }
        // Far from the edge the value is kept either way.
        EXPECT_LE(out[(20 * kSize + 5) * 4], 2);
    }
    std::vector<u8> pixels = Grey(kSize, kSize, [](i32 x, i32) -> u8 { return x < 32 ? 0 : 255; });
    zulRefCountPtr<zulRHITexture> source = Texture(kSize, kSize, pixels.data());
    zulRHITexture* small = zul::cPostProcessBlur->SimpleBlur(source.Get(), 1, 3, 1.0f);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->m_width, kSize / 2);
    const std::vector<u8> out = Read(small);
    EXPECT_LE(out[(4 * 32 + 2) * 4], 2);
    EXPECT_GT(out[(4 * 32 + 15) * 4], 10);
    EXPECT_LT(out[(4 * 32 + 15) * 4], 128);
    EXPECT_NO_BACK_END_ERROR();
}

TEST_F(PostProcessGL, DeinterleaveRebuildsTheFullImageFromTwoFields)
{
    constexpr i32 w = 16, h = 16;
    std::vector<u8> full(w * h * 4);
    for (size_t i = 0; i < full.size(); ++i)
        full[i] = (u8)((i * 37 + i / 64 * 11) & 0xFF);
    for (size_t i = 3; i < full.size(); i += 4)
        full[i] = 255;
    std::vector<u8> rows[2];
    for (i32 y = 0; y < h; ++y)
        rows[y & 1].insert(rows[y & 1].end(), full.begin() + y * w * 4, full.begin() + (y + 1) * w * 4);
    zulRefCountPtr<zulRHITexture> fields[2] = {Texture(w, h / 2, rows[0].data()),
                                               Texture(w, h / 2, rows[1].data())};

    zulRenderPostProcessDeinterleave* d = zul::cPostProcessDeinterleave;
    d->Reset();
    zulRefCountPtr<zulRHITexture> frame = fields[0];
    EXPECT_FALSE(d->Apply(frame, (f32)w, (f32)h));
    for (int n = 1; n < 3; ++n)
    {
        d->NextField();
        frame = fields[n & 1];
        EXPECT_FALSE(d->Apply(frame, (f32)w, (f32)h)) << n;
    }
    d->NextField();
    frame = fields[1];
    ASSERT_TRUE(d->Apply(frame, (f32)w, (f32)h));
    ASSERT_EQ(frame->m_width, w);
    ASSERT_EQ(frame->m_height, h);
    const std::vector<u8> out = Read(frame.Get());
    ASSERT_EQ(out.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i)
        ASSERT_EQ(out[i], full[i]) << "pixel " << i / 4 << " channel " << i % 4;
}

TEST_F(PostProcessGL, MotionBlurSmearsAMovingStripeAndKeepsAStillOne)
{
    Cvar_Set("r_motionBlur", "1");
    constexpr i32 w = 128, h = 32;
    std::vector<u8> colour =
        Grey(w, h, [](i32 x, i32) -> u8 { return (x >= 40 && x < 48) || (x >= 100 && x < 108) ? 255 : 0; });
    // Positions now (unit 0) and a frame before (unit 1): only the first
    // stripe moved, to the right.
    std::vector<u8> now(w * h * 4, 128), before(w * h * 4, 128);
    for (i32 y = 0; y < h; ++y)
        for (i32 x = 40; x < 48; ++x)
            before[((size_t)y * w + x) * 4] = 108;
    zulRefCountPtr<zulRHITexture> scene = Texture(w, h, colour.data());
    zulRefCountPtr<zulRHITexture> a = Texture(w, h, before.data());
    zulRefCountPtr<zulRHITexture> b = Texture(w, h, now.data());
    zul::cPostProcessMotionBlur->Apply(scene->As2D(), a.Get(), b.Get());
    const std::vector<u8> out = Read(scene.Get());
    ASSERT_EQ(out.size(), colour.size());
    const i32 row = 16;
    auto at = [&](i32 x) { return out[((size_t)row * w + x) * 4]; };
    EXPECT_GT(at(49), 20);
    EXPECT_GT(at(38), 20);
    EXPECT_LT(at(47), 200);
    EXPECT_EQ(at(44), 255);
    for (i32 x = 90; x < 118; ++x)
        EXPECT_EQ(at(x), colour[((size_t)row * w + x) * 4]) << x;
    EXPECT_EQ(at(10), 0);
    EXPECT_NO_BACK_END_ERROR();
}

TEST_F(PostProcessGL, SmaaBlendsBothSidesOfAnEdge)
{
    // Edges are flagged on the pixel below or right of a contrast, but the
    // pixel above or left of it takes its share of the blend too: a filter
    // that ran only on flagged pixels would leave that side untouched. Each
    // side of a line, whichever side is white, must soften.
    struct Case
    {
        const char* name;
        Side white;
    };
    const Case cases[] = {
        {"shallow, white below", [](double x, double y) { return 4.0 * y > x + 60.0; }},
        {"shallow, white above", [](double x, double y) { return 4.0 * y < x + 60.0; }},
        {"steep, white right", [](double x, double y) { return 4.0 * x > y + 60.0; }},
        {"steep, white left", [](double x, double y) { return 4.0 * x < y + 60.0; }},
    };
    Cvar_Set("r_antialiasing", "7");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<u8> source = Sampled(c.white);
        zulRefCountPtr<zulRHITexture> scene = Texture(kSize, kSize, source.data());
        state->SetDrawState(state->GetDrawState().SetViewport(0, 0, kSize, kSize));
        zul::cPostProcessAA->Apply(scene->As2D());
        const std::vector<u8> out = Read(scene.Get());
        ASSERT_EQ(out.size(), source.size());
        int lightened = 0, darkened = 0;
        for (size_t i = 0; i < out.size(); i += 4)
        {
            lightened += source[i] == 0 && out[i] > 10;
            darkened += source[i] == 255 && out[i] < 245;
        }
        EXPECT_GT(lightened, kSize * 3 / 8);
        EXPECT_GT(darkened, kSize * 3 / 8);
        EXPECT_NO_BACK_END_ERROR();
    }
}

TEST_F(PostProcessGL, SmaaFollowsNearDiagonalLinesAndKeepsBoxCorners)
{
    // Staircases of mostly one-pixel steps (the diagonal searches), a
    // diamond whose sides end in corners, and a box whose straight edges end
    // in real corners.
    struct Case
    {
        const char* name;
        Side white;
        double keep; // the largest share of the source's error left
    };
    const Case cases[] = {
        {"falling, 0.9", [](double x, double y) { return y - 0.9 * x > 3.3; }, 0.5},
        {"falling, 1.15", [](double x, double y) { return y - 1.15 * x > -4.3; }, 0.5},
        {"rising, 0.9", [](double x, double y) { return 0.9 * x + y > 61.3; }, 0.5},
        {"rising, 1.15", [](double x, double y) { return 1.15 * x + y > 68.3; }, 0.5},
        {"diamond", [](double x, double y) { return std::fabs(x - 32.0) + std::fabs(y - 32.0) < 14.2; }, 0.7},
    };
    Cvar_Set("r_antialiasing", "7");
    auto filter = [&](const std::vector<u8>& source)
    {
        zulRefCountPtr<zulRHITexture> scene = Texture(kSize, kSize, source.data());
        state->SetDrawState(state->GetDrawState().SetViewport(0, 0, kSize, kSize));
        zul::cPostProcessAA->Apply(scene->As2D());
        return Read(scene.Get());
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<u8> source = Sampled(c.white);
        const std::vector<u8> out = filter(source);
        ASSERT_EQ(out.size(), source.size());
        EXPECT_LT(ExactError(out, c.white), ExactError(source, c.white) * c.keep);
        // Pixels with no edge within two pixels stay as they were.
        for (i32 y = 2; y < kSize - 2; ++y)
            for (i32 x = 2; x < kSize - 2; ++x)
            {
                bool near = false;
                for (i32 dy = -2; dy <= 2; ++dy)
                    for (i32 dx = -2; dx <= 2; ++dx)
                        near |= source[((size_t)(y + dy) * kSize + x + dx) * 4] !=
                                source[((size_t)y * kSize + x) * 4];
                const size_t i = ((size_t)y * kSize + x) * 4;
                if (!near)
                {
                    ASSERT_EQ(out[i], source[i]) << x << "," << y;
                }
            }
        EXPECT_NO_BACK_END_ERROR();
    }
    // A white box keeps its corners nearly square: rounding them off as the
    // ends of four long edges would blend the corner pixels by half.
    auto box = [](double x, double y) { return x > 20 && x < 44 && y > 20 && y < 44; };
    const std::vector<u8> out = filter(Sampled(box));
    ASSERT_FALSE(out.empty());
    for (const auto& corner :
         {std::make_pair(20, 20), std::make_pair(43, 20), std::make_pair(20, 43), std::make_pair(43, 43)})
    {
        EXPECT_GE(out[((size_t)corner.second * kSize + corner.first) * 4], 200)
            << corner.first << "," << corner.second;
    }
    EXPECT_LT(ExactError(out, box), 2500.0);
}
