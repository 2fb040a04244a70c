// OpenGL textures on Mesa: the per-unit binding shadow, the unit range, mip
// uploads laid end to end, the anisotropy limit and what a multisampled
// texture leaves alone. Entry points are swapped for counting wrappers to
// see which calls reach the driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include "glTestEnv.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"
#include "zulEngine/source/rhi/opengl/rhiResourcesGL.h"
#include "zulEngine/source/rhi/opengl/rhiStateGL.h"
#include "zulEngine/source/rhi/rhiAdapter.h"

namespace gltex
{
// Codes without a name of their own: linear, anisotropic, repeat.
constexpr i32 kLinear = 1, kAnisotropic = 4, kRepeat = 2;

// Counts the calls of one entry point while alive and passes them on.
template <auto& Entry, class Fn = std::remove_reference_t<decltype(Entry)>> struct Counted;
template <auto& Entry, class R, class... A> struct Counted<Entry, R(APIENTRY*)(A...)>
{
    static inline int count = 0;
    static inline R(APIENTRY* real)(A...) = nullptr;
    static R APIENTRY Call(A... a)
    {
        ++count;
        return real(a...);
    }
    Counted()
    {
        count = 0;
        real = Entry;
        Entry = &Call;
    }
    ~Counted() { Entry = real; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

// The anisotropy values the back end asks for; passed on only when the
// driver really has the extension.
std::vector<float> g_anisotropy;
bool g_forwardAnisotropy;
decltype(zulGL::TexParameterf) g_realParameterf;
void APIENTRY RecordParameterf(GLenum target, GLenum name, GLfloat value)
{
    if (name != GL_TEXTURE_MAX_ANISOTROPY_EXT)
        g_realParameterf(target, name, value);
    else
    {
        g_anisotropy.push_back(value);
        if (g_forwardAnisotropy)
            g_realParameterf(target, name, value);
    }
}

class GLTextures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zulgltest::Env& env = zulgltest::Env::Get();
        ASSERT_TRUE(env.started) << env.failure;
        state = zulRHIGL::State();
        state->UnbindAllTextures();
        zulGL::GetError();
    }
    void TearDown() override
    {
        if (state)
            state->UnbindAllTextures();
        EXPECT_EQ(zulGL::GetError(), (GLenum)GL_NO_ERROR);
    }
    zulRefCountPtr<zulRHITexture> Make(const void* data, i32 filter, zulRHIPixelFormat format, i32 width,
                                       i32 height, i32 samples = 1, i32 mips = 1, i32 layers = 1)
    {
        return zulRefCountPtr<zulRHITexture>(state->Create2DTexture(data, RHIWRAP_CLAMP, filter, format, 0,
                                                                    width, height, samples, mips, layers));
    }
    static GLint Bound(GLenum query)
    {
        GLint name = -1;
        zulGL::GetIntegerv(query, &name);
        return name;
    }

    zulRHIStateGL* state = nullptr;
};

// A texture bound once stays bound: the second bind issues nothing, and a
// unit outside 0 to 3 leaves the current unit as it was.
TEST_F(GLTextures, BindingTwiceIsOneCallAndUnitFourIsIgnored)
{
    const u8 texel[4] = {9, 8, 7, 255};
    zulRefCountPtr<zulRHITexture> a = Make(texel, RHIFILTER_NEAREST, RPF_RGBA8, 1, 1);
    zulRefCountPtr<zulRHITexture> b = Make(texel, RHIFILTER_NEAREST, RPF_RGBA8, 1, 1);
    Counted<zulGL::BindTexture> binds;
    Counted<zulGL::ActiveTexture> units;
    state->SetTextureUnit(2);
    EXPECT_EQ(units.count, 1);
    state->BindTexture(a.Get());
    state->BindTexture(a.Get());
    EXPECT_EQ(binds.count, 1);
    state->BindTexture(b.Get());
    state->BindTexture(a.Get());
    EXPECT_EQ(binds.count, 3) << "a different texture in between binds again";

    for (i32 unit : {2, 4, -1, 100})
        state->SetTextureUnit(unit);
    EXPECT_EQ(units.count, 1) << "an unchanged unit and units outside 0 to 3 issue nothing";
    EXPECT_EQ(Bound(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    state->BindTexture(b.Get());
    EXPECT_EQ(Bound(GL_TEXTURE_BINDING_2D), (GLint) static_cast<zulRHI2DTextureGL*>(b->As2D())->m_texid)
        << "still unit 2";
}

// Making a texture binds it for its upload on the current unit; the unit's
// texture is bound again afterwards, so a bind of it that the shadow skips
// still draws with it.
TEST_F(GLTextures, MakingATextureKeepsTheUnitsTexture)
{
    const u8 texel[4] = {9, 8, 7, 255};
    zulRefCountPtr<zulRHITexture> a = Make(texel, RHIFILTER_NEAREST, RPF_RGBA8, 1, 1);
    const GLint nameA = (GLint) static_cast<zulRHI2DTextureGL*>(a->As2D())->m_texid;
    state->SetTextureUnit(1);
    state->BindTexture(a.Get());
    zulRefCountPtr<zulRHITexture> b = Make(texel, RHIFILTER_NEAREST, RPF_RGBA8, 1, 1);
    zulRefCountPtr<zulRHITexture> c(state->Create1DTexture(texel, RHIWRAP_CLAMP, kLinear, RPF_RGBA8, 0, 1));
    state->BindTexture(a.Get());
    EXPECT_EQ(Bound(GL_TEXTURE_BINDING_2D), nameA);
}

// Every level of a mipped texture is read from where the one before ends,
// each level holding all its layers; odd row sizes need no padding.
TEST_F(GLTextures, EachMipIsReadFromWhereThePreviousEnds)
{
    struct Case
    {
        zulRHIPixelFormat format;
        GLenum glFormat;
        i32 bytes, width, height, mips, layers;
    };
    const Case cases[] = {
        {RPF_RGBA8, GL_RGBA, 4, 4, 4, 3, 1},
        {RPF_RGB8, GL_RGB, 3, 5, 3, 3, 1},
        {RPF_RGBA8, GL_RGBA, 4, 4, 2, 2, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.width << "x" << c.height << " mips " << c.mips << " layers " << c.layers);
        std::vector<size_t> start;
        size_t total = 0;
        for (i32 i = 0; i < c.mips; ++i)
        {
            const size_t w = size_t(std::max(c.width >> i, 1)), h = size_t(std::max(c.height >> i, 1));
            start.push_back(total);
            total += w * h * size_t(c.layers * c.bytes);
        }
        std::vector<u8> data(total);
        for (size_t k = 0; k < total; ++k)
            data[k] = u8(k * 7 + 1);
        zulRefCountPtr<zulRHITexture> t =
            Make(data.data(), kLinear, c.format, c.width, c.height, 1, c.mips, c.layers);
        state->SetTextureUnit(0);
        state->BindTexture(t.Get());
        const GLenum target = c.layers > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
        GLint pack = 4;
        zulGL::GetIntegerv(GL_PACK_ALIGNMENT, &pack);
        zulGL::PixelStorei(GL_PACK_ALIGNMENT, 1);
        for (i32 i = 0; i < c.mips; ++i)
        {
            const size_t end = i + 1 < c.mips ? start[size_t(i + 1)] : total;
            std::vector<u8> level(end - start[size_t(i)], 0);
            zulGL::GetTexImage(target, i, c.glFormat, GL_UNSIGNED_BYTE, level.data());
            EXPECT_TRUE(std::equal(level.begin(), level.end(), data.begin() + long(start[size_t(i)])))
                << "level " << i;
        }
        zulGL::PixelStorei(GL_PACK_ALIGNMENT, pack);
        state->UnbindAllTextures();
    }
}

// Filter 4 asks for the cvar's anisotropy up to the context's maximum; the
// cvar at 0 asks for none, and other filters never do.
TEST_F(GLTextures, AnisotropyIsLimitedToTheContextsMaximum)
{
    zulRHIContextGL* ctx = zulRHIGL::Context();
    const bool hadAnisotropy = ctx->m_bAnisotropic;
    const f32 hadMaximum = ctx->m_maxAnisotropy;
    g_forwardAnisotropy = hadAnisotropy && hadMaximum >= 8.0f;
    ctx->m_bAnisotropic = true;
    ctx->m_maxAnisotropy = 8.0f;
    g_anisotropy.clear();
    g_realParameterf = zulGL::TexParameterf;
    zulGL::TexParameterf = &RecordParameterf;

    const u8 texel[4] = {1, 2, 3, 4};
    r_rhimaxanisotropic.Set("0");
    zulRefCountPtr<zulRHITexture> aniso = Make(texel, kAnisotropic, RPF_RGBA8, 1, 1);
    zulRefCountPtr<zulRHITexture> linear = Make(texel, kLinear, RPF_RGBA8, 1, 1);
    state->BindTexture(aniso.Get());
    EXPECT_TRUE(g_anisotropy.empty()) << "the cvar at 0 applies nothing";

    r_rhimaxanisotropic.Set("16");
    state->UnbindAllTextures();
    state->BindTexture(linear.Get());
    EXPECT_TRUE(g_anisotropy.empty()) << "not an anisotropic filter";
    state->BindTexture(aniso.Get());
    EXPECT_EQ(g_anisotropy, std::vector<float>{8.0f});
    EXPECT_EQ(static_cast<zulRHI2DTextureGL*>(aniso->As2D())->m_appliedAnisotropy, 8);

    r_rhimaxanisotropic.Set("4");
    aniso->SetSamplerState(kRepeat, kAnisotropic);
    EXPECT_EQ(g_anisotropy, (std::vector<float>{8.0f, 4.0f}));

    zulGL::TexParameterf = g_realParameterf;
    r_rhimaxanisotropic.Set("0");
    ctx->m_bAnisotropic = hadAnisotropy;
    ctx->m_maxAnisotropy = hadMaximum;
}

// A multisampled texture has no sampler state and takes no data: setting
// the sampler, updating, copying into it and reading it back touch nothing.
TEST_F(GLTextures, MultisampledTexturesIgnoreSamplerUpdateCopyAndReadBack)
{
    std::vector<u8> texels(4 * 4 * 4, 200);
    zulRefCountPtr<zulRHITexture> ms = Make(nullptr, kLinear, RPF_RGBA8, 4, 4, 4);
    zulRefCountPtr<zulRHITexture> plain = Make(texels.data(), kLinear, RPF_RGBA8, 4, 4);
    ASSERT_EQ(zulGL::GetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(zulRHIStateGL::GetTextureTarget(ms.Get()), (u32)GL_TEXTURE_2D_MULTISAMPLE);
    Counted<zulGL::BindTexture> binds;
    Counted<zulGL::TexParameteri> parameters;
    Counted<zulGL::TexSubImage2D> updates;
    Counted<zulGL::GetTexImage> reads;
    Counted<zulGL::GenFramebuffers> framebuffers;
    zulRHI2DTexture* t = ms->As2D();
    t->SetSamplerState(RHIWRAP_MIRROR, RHIFILTER_NEAREST);
    EXPECT_EQ(t->m_wrap, RHIWRAP_CLAMP);
    EXPECT_EQ(t->m_filter, kLinear);
    t->Update(texels.data(), 0, 0, 2, 2, 0, 0);
    t->CopyFrom(plain.Get());
    plain->As2D()->CopyFrom(ms.Get());
    EXPECT_EQ(t->ReadPixels(), nullptr);
    EXPECT_EQ(binds.count + parameters.count + updates.count + reads.count + framebuffers.count, 0);
}
} // namespace gltex
