// OpenGL textures: pixel formats, creation, sampler state, anisotropy,
// updates, read-back, and the state's per-unit binding.
#include <cstring>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"
#include "zulEngine/source/rhi/opengl/rhiResourcesGL.h"
#include "zulEngine/source/rhi/opengl/rhiStateGL.h"
#include "zulEngine/source/rhi/rhiAdapter.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
// Indexed by the pixel format code, so the rows must keep the order of that enumeration. Each row
// holds the internal format, then the format and type of the pixel data. The S3TC rows have 0 for
// the last two because compressed uploads take only the internal format.
const zulGLPixelFormat kFormats[RPF_COUNT] = {
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {GL_R16F, GL_RED, GL_HALF_FLOAT},
    {GL_RG16F, GL_RG, GL_HALF_FLOAT},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {GL_R32F, GL_RED, GL_FLOAT},
    {GL_RG32F, GL_RG, GL_FLOAT},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_HALF_FLOAT},
    {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT},
    {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT},
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0},
    {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE},
    {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT},
    {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT},
};

// A code outside the table counts as uncompressed, in line with zulGLFormatOf, which falls back to
// RGBA8 for it.
bool Compressed(i32 format)
{
    return format >= 0 && format < RPF_COUNT && zulRHI::g_pixelFormatInfo[format].compressed;
}

// Any code other than clamp and mirror repeats.
GLint Wrap(i32 code)
{
    return code == RHIWRAP_CLAMP ? GL_CLAMP_TO_EDGE
                                 : (code == RHIWRAP_MIRROR ? GL_MIRRORED_REPEAT : GL_REPEAT);
}

GLint Filter(i32 code)
{
    return (code == RHIFILTER_NEAREST || code == RHIFILTER_NEAREST_MIP) ? GL_NEAREST : GL_LINEAR;
}

// Sets parameters on whatever texture is bound to target on the active unit, so the caller binds
// its own first. A 1D texture passes twoD as false, having no T coordinate to wrap.
void SetSampler(GLenum target, i32 wrap, i32 filter, bool twoD)
{
    zulGL::TexParameteri(target, GL_TEXTURE_WRAP_S, Wrap(wrap));
    if (twoD)
        zulGL::TexParameteri(target, GL_TEXTURE_WRAP_T, Wrap(wrap));
    zulGL::TexParameteri(target, GL_TEXTURE_MAG_FILTER, Filter(filter));
    zulGL::TexParameteri(target, GL_TEXTURE_MIN_FILTER, Filter(filter));
}

// Saves and restores the pixel-store values an upload or read-back changes.
class PixelStore
{
public:
    // Rows are handled as tightly packed. With GL's usual alignment of 4, a row of three RGB8
    // pixels, 9 bytes long, would be taken as 12 and the later rows would be read from the wrong
    // place.
    PixelStore(GLenum alignment) : m_name(alignment)
    {
        zulGL::GetIntegerv(alignment, &m_saved);
        zulGL::PixelStorei(alignment, 1);
    }
    // Runs at the end of the enclosing scope, so every return path after construction puts the
    // alignment back.
    ~PixelStore() { zulGL::PixelStorei(m_name, m_saved); }

private:
    GLenum m_name;
    GLint m_saved = 4;
};

// The filter code that asks for anisotropic filtering; BindTexture and ApplyAnisotropy compare
// m_filter with it.
constexpr i32 kAnisotropicFilter = 4;
} // namespace

const zulGLPixelFormat& zulGLFormatOf(i32 format)
{
    return (format >= 0 && format < RPF_COUNT) ? kFormats[format] : kFormats[RPF_RGBA8];
}

// Counts whole blocks, rounding partial ones up, and treats sizes below 1 as 1. With blocks of 4
// by 4 pixels and 8 bytes, a region of 10 by 6 takes (10 + 3) / 4 = 3 across and (6 + 3) / 4 = 2
// down, so 48 bytes.
u64 zulGLRegionBytes(i32 format, i32 width, i32 height, i32 depth)
{
    const zulRHIPixelFormatInfo& info =
        zulRHI::g_pixelFormatInfo[(format >= 0 && format < RPF_COUNT) ? format : RPF_RGBA8];
    // Widened to 64 bits before the arithmetic, so that the products of large sizes do not
    // overflow an i32.
    const u64 across = ((u64)(width < 1 ? 1 : width) + info.blockWidth - 1) / info.blockWidth;
    const u64 down = ((u64)(height < 1 ? 1 : height) + info.blockHeight - 1) / info.blockHeight;
    return across * down * (u64)(depth < 1 ? 1 : depth) * (u64)info.bytesPerBlock;
}

// The order of the tests decides: a 2D texture with several samples is a multisample target even
// if it also has layers. The texture must not be null.
u32 zulRHIStateGL::GetTextureTarget(const zulRHITexture* texture)
{
    if (texture->As1D())
        return GL_TEXTURE_1D;
    if (texture->As3D())
        return GL_TEXTURE_3D;
    if (texture->AsCubeMap())
        return GL_TEXTURE_CUBE_MAP;
    if (texture->m_samples > 1)
        return GL_TEXTURE_2D_MULTISAMPLE;
    if (texture->m_layers > 1)
        return GL_TEXTURE_2D_ARRAY;
    return GL_TEXTURE_2D;
}

// The casts rely on textures of this back end being passed in. Kinds other than 2D and 1D give 0,
// the name GL uses for no texture.
static u32 TextureName(const zulRHITexture* texture)
{
    if (const zulRHI2DTexture* t = texture->As2D())
        return static_cast<const zulRHI2DTextureGL*>(t)->m_texid;
    if (const zulRHI1DTexture* t = texture->As1D())
        return static_cast<const zulRHI1DTextureGL*>(t)->m_texid;
    return 0;
}

zulRHI1DTexture* zulRHIStateGL::Create1DTexture(const void* data, i32 wrap, i32 filter,
                                                zulRHIPixelFormat format, u32 attributes, i32 width)
{
    return new zulRHI1DTextureGL(this, data, wrap, filter, format, width);
}

zulRHI2DTexture* zulRHIStateGL::Create2DTexture(const void* data, i32 wrap, i32 filter,
                                                zulRHIPixelFormat format, u32 attributes, i32 width,
                                                i32 height, i32 samples, i32 mips, i32 layers)
{
    return new zulRHI2DTextureGL(this, data, wrap, filter, format, attributes, width, height, samples, mips,
                                 layers);
}

// Binds to the current unit, so SetTextureUnit or another call that selects a unit has to come
// first. The asserts report misuse in checked builds, and the test after them turns it into a
// no-op elsewhere.
void zulRHIStateGL::BindTexture(zulRHITexture* texture)
{
    zulAssert(m_currentUnit >= 0 && m_currentUnit < MAX_TEXTURE_UNITS);
    zulAssert(texture);
    if (!texture || m_currentUnit < 0 || m_currentUnit >= MAX_TEXTURE_UNITS)
        return;
    const u32 name = TextureName(texture);
    // Both must match: GL may hand a deleted texture's name to a new one, and a new object may
    // land at an old address.
    if (m_unitNames[m_currentUnit] == name && m_unitTextures[m_currentUnit] == texture)
        return;
    zulGL::BindTexture(GetTextureTarget(texture), name);
    m_unitNames[m_currentUnit] = name;
    m_unitTextures[m_currentUnit] = texture;
    // The anisotropy setting is looked at on binding, so a changed console variable reaches a
    // texture the next time it is really bound. A bind skipped above does not get here.
    if (zulRHI2DTexture* t = texture->As2D())
        if (t->m_filter == kAnisotropicFilter)
            static_cast<zulRHI2DTextureGL*>(t)->ApplyAnisotropy();
}

void zulRHIStateGL::UnbindTexture(zulRHITexture* texture)
{
    zulAssert(m_currentUnit >= 0 && m_currentUnit < MAX_TEXTURE_UNITS);
    // Only the texture named: a unit that took another one since keeps it.
    if (m_currentUnit < 0 || m_currentUnit >= MAX_TEXTURE_UNITS || !texture ||
        m_unitTextures[m_currentUnit] != texture)
        return;
    zulGL::BindTexture(GetTextureTarget(texture), 0);
    m_unitNames[m_currentUnit] = 0;
    m_unitTextures[m_currentUnit] = nullptr;
}

// GL bindings are removed on unit 0 alone, which is left current. For the other units only the
// records are emptied, so their next BindTexture is issued whatever it names.
void zulRHIStateGL::UnbindAllTextures()
{
    MakeUnitCurrent(0);
    for (int i = 0; i < MAX_TEXTURE_UNITS; ++i)
    {
        m_unitNames[i] = 0;
        m_unitTextures[i] = nullptr;
    }
    for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_2D_MULTISAMPLE,
                          GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY})
        zulGL::BindTexture(target, 0);
}

void zulRHIStateGL::ForgetUnits(i32 first)
{
    // A negative first starts at unit 0. GL's own bindings are not touched, only the records that
    // would let a bind be skipped.
    for (int i = first < 0 ? 0 : first; i < MAX_TEXTURE_UNITS; ++i)
    {
        m_unitNames[i] = 0;
        m_unitTextures[i] = nullptr;
    }
}

// Called by the destructors before the name is deleted. A record left behind would hold a dangling
// pointer and could make a later bind of a reused name or address look redundant.
void zulRHIStateGL::UnbindTextureFromUnits(zulRHITexture* texture, u32 name)
{
    const i32 previous = m_currentUnit;
    bool moved = false;
    for (int i = MAX_TEXTURE_UNITS - 1; i >= 0; --i)
    {
        // A unit matches by object or by name. Name 0 is left out of the name test, since every
        // empty unit records 0 and would match.
        if (m_unitTextures[i] != texture && (name == 0 || m_unitNames[i] != name))
            continue;
        MakeUnitCurrent(i);
        moved = true;
        zulGL::BindTexture(GetTextureTarget(texture), 0);
        m_unitNames[i] = 0;
        m_unitTextures[i] = nullptr;
    }
    // Returns to the unit the caller had selected. If no unit was current before (-1), there is
    // none to go back to.
    if (moved && previous >= 0)
        MakeUnitCurrent(previous);
}

// GL keeps one binding per target on each unit, while the records hold one texture per unit. If
// the unit holds a 2D texture and a 1D texture was just uploaded, the 1D target gets 0 and the 2D
// binding stays; after a 2D upload the held name is bound again.
void zulRHIStateGL::RestoreUnitBinding(u32 target)
{
    const bool inRange = m_currentUnit >= 0 && m_currentUnit < MAX_TEXTURE_UNITS;
    const zulRHITexture* held = inRange ? m_unitTextures[m_currentUnit] : nullptr;
    zulGL::BindTexture(target, held && GetTextureTarget(held) == target ? m_unitNames[m_currentUnit] : 0);
}

// ---------------------------------------------------------------------------

zulRHI1DTextureGL::zulRHI1DTextureGL(zulRHIStateGL* state, const void* data, i32 wrap, i32 filter,
                                     zulRHIPixelFormat format, i32 width)
    : zulRHI1DTexture(state->GetResourceList(zulRHIState::RK_TEXTURE)), m_state(state)
{
    m_wrap = wrap;
    m_filter = filter;
    m_format = format;
    m_width = width;
    m_height = 1;
    zulGL::GenTextures(1, &m_texid);
    zulAssert(m_texid != 0);
    zulAssert(!zulRHI::g_pixelFormatInfo[format].depth);
    const zulGLPixelFormat& gl = zulGLFormatOf(format);
    // Bound directly instead of through BindTexture, so the unit's record still names the earlier
    // texture. RestoreUnitBinding at the end makes that record true again.
    zulGL::BindTexture(GL_TEXTURE_1D, m_texid);
    if (Compressed(format))
        zulGL::CompressedTexImage1D(GL_TEXTURE_1D, 0, gl.internalFormat, width, 0,
                                    (GLsizei)zulGLRegionBytes(format, width, 1, 1), data);
    else
        zulGL::TexImage1D(GL_TEXTURE_1D, 0, (GLint)gl.internalFormat, width, 0, gl.format, gl.type, data);
    SetSampler(GL_TEXTURE_1D, wrap, filter, false);
    state->RestoreUnitBinding(GL_TEXTURE_1D);
}

zulRHI1DTextureGL::~zulRHI1DTextureGL()
{
    // Has to come before the deletion, while the name still belongs to this texture.
    m_state->UnbindTextureFromUnits(this, m_texid);
    zulGL::DeleteTextures(1, &m_texid);
}

// The sampler values live in the texture object, so it is bound first, which needs a current unit.
// It stays bound there afterwards, and the record says so.
void zulRHI1DTextureGL::SetSamplerState(i32 wrap, i32 filter)
{
    if (wrap == m_wrap && filter == m_filter)
        return;
    m_state->BindTexture(this);
    m_wrap = wrap;
    m_filter = filter;
    SetSampler(GL_TEXTURE_1D, wrap, filter, false);
}

// The result points into m_readBack, which belongs to the texture: it is valid until the next
// ReadPixels or the texture's destruction.
const void* zulRHI1DTextureGL::ReadPixels()
{
    const zulGLPixelFormat& gl = zulGLFormatOf(m_format);
    // Compressed data is read back unpacked as RGBA8, so the buffer is sized for texels, not
    // blocks: a width of 5 needs 5 * 4 = 20 bytes. The table's zero format and type are replaced
    // below to match.
    m_readBack.assign((size_t)zulGLRegionBytes(Compressed(m_format) ? RPF_RGBA8 : m_format, m_width, 1, 1),
                      0);
    m_state->BindTexture(this);
    PixelStore pack(GL_PACK_ALIGNMENT);
    zulGL::GetTexImage(GL_TEXTURE_1D, 0, gl.format ? gl.format : GL_RGBA,
                       gl.type ? gl.type : GL_UNSIGNED_BYTE, m_readBack.data());
    return m_readBack.data();
}

// The unnamed parameters are the row, height, mip level and layer of the shared interface, which
// have no meaning here; the update goes to level 0.
void zulRHI1DTextureGL::Update(const void* data, i32 x, i32, i32 width, i32, i32, i32)
{
    const zulGLPixelFormat& gl = zulGLFormatOf(m_format);
    m_state->BindTexture(this);
    if (Compressed(m_format))
        zulGL::CompressedTexSubImage1D(GL_TEXTURE_1D, 0, x, width, gl.internalFormat,
                                       (GLsizei)zulGLRegionBytes(m_format, width, 1, 1), data);
    else
        zulGL::TexSubImage1D(GL_TEXTURE_1D, 0, x, width, gl.format, gl.type, data);
}

// ---------------------------------------------------------------------------

zulRHI2DTextureGL::zulRHI2DTextureGL(zulRHIStateGL* state, const void* data, i32 wrap, i32 filter,
                                     zulRHIPixelFormat format, u32 attributes, i32 width, i32 height,
                                     i32 samples, i32 mips, i32 layers)
    : zulRHI2DTexture(state->GetResourceList(zulRHIState::RK_TEXTURE)), m_state(state)
{
    Describe(wrap, filter, format, attributes);
    m_width = width;
    m_height = height;
    // Counts below 1 become 1, so later code can test for exactly one sample or layer and loop
    // over at least one mip level.
    m_samples = samples < 1 ? 1 : samples;
    m_mips = mips < 1 ? 1 : mips;
    m_layers = layers < 1 ? 1 : layers;
    zulGL::GenTextures(1, &m_texid);
    zulAssert(m_texid != 0);
    // Must come after the sample and layer counts are set, because the target is derived from
    // them.
    const GLenum target = zulRHIStateGL::GetTextureTarget(this);
    const zulGLPixelFormat& gl = zulGLFormatOf(format);
    PixelStore unpack(GL_UNPACK_ALIGNMENT);
    if (m_samples == 1)
    {
        zulGL::BindTexture(target, m_texid);
        if (!zulRHI::g_pixelFormatInfo[format].depth)
        {
            // The data holds the mip levels one after another without gaps, largest first, and
            // each level contains all its layers.
            const u8* level = static_cast<const u8*>(data);
            for (i32 i = 0; i < m_mips; ++i)
            {
                // Each level halves the size, rounding down but never below 1. A texture of 20 by
                // 6 goes 20x6, 10x3, 5x1, 2x1: in the last step 6 >> 3 is 0 and is raised to 1.
                const i32 w = (width >> i) > 1 ? (width >> i) : 1;
                const i32 h = (height >> i) > 1 ? (height >> i) : 1;
                const u64 bytes = zulGLRegionBytes(format, w, h, m_layers);
                // A row length equal to the level's width means rows without gaps. It has to be
                // set for each level, or a smaller level would be read with the stride of the one
                // before. Compressed data is counted in blocks and uses 0.
                zulGL::PixelStorei(GL_UNPACK_ROW_LENGTH, Compressed(format) ? 0 : w);
                if (Compressed(format))
                {
                    if (m_layers > 1)
                        zulGL::CompressedTexImage3D(target, i, gl.internalFormat, w, h, m_layers, 0,
                                                    (GLsizei)bytes, level);
                    else
                        zulGL::CompressedTexImage2D(target, i, gl.internalFormat, w, h, 0, (GLsizei)bytes,
                                                    level);
                }
                else if (m_layers > 1)
                    zulGL::TexImage3D(target, i, (GLint)gl.internalFormat, w, h, m_layers, 0, gl.format,
                                      gl.type, level);
                else
                    zulGL::TexImage2D(target, i, (GLint)gl.internalFormat, w, h, 0, gl.format, gl.type,
                                      level);
                // Without data every level gets storage with undefined contents. Advancing a null
                // pointer would hand GL a bogus address from the second level on.
                if (level)
                    level += bytes;
            }
        }
        else
        {
            // Depth textures get storage too, so a render target can use them.
            zulGL::TexImage2D(target, 0, (GLint)gl.internalFormat, width, height, 0, gl.format,
                              format == RPF_D248
                                  ? GL_UNSIGNED_INT_24_8
                                  : (format == RPF_D32F8 ? GL_FLOAT_32_UNSIGNED_INT_24_8_REV : GL_FLOAT),
                              nullptr);
        }
        // Sampling is limited to the levels that were given, numbered from 0: five levels give a
        // maximum of 4. GL's default limit is far higher and would make a mipmapped lookup treat
        // the chain as incomplete.
        zulGL::TexParameteri(target, GL_TEXTURE_MAX_LEVEL, m_mips - 1);
        SetSampler(target, wrap, filter, true);
        ApplyAnisotropy();
    }
    else
    {
        // Multisample textures take no initial data and have no filter or wrap settings, so this
        // branch allocates storage only. The last argument asks for fixed sample locations, the
        // same for every texel.
        zulGL::BindTexture(GL_TEXTURE_2D_MULTISAMPLE, m_texid);
        zulGL::TexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, m_samples, gl.internalFormat, width, height,
                                     GL_TRUE);
    }
    // The upload bound the texture behind the records' back, so the unit's former binding for this
    // target is put back.
    state->RestoreUnitBinding(target);
    // Row length is global GL state that PixelStore does not save. Returning it to 0 keeps other
    // uploads from inheriting this width as their stride.
    zulGL::PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

zulRHI2DTextureGL::~zulRHI2DTextureGL()
{
    m_state->UnbindTextureFromUnits(this, m_texid);
    zulGL::DeleteTextures(1, &m_texid);
}

// The texture must already be bound on the active unit, since the parameter goes to the bound
// object. Nothing happens for other filters or where the context lacks the extension.
void zulRHI2DTextureGL::ApplyAnisotropy()
{
    zulRHIContextGL* context = zulRHIGL::Context();
    if (m_filter != kAnisotropicFilter || !context || !context->m_bAnisotropic)
        return;
    const i32 wanted = r_rhimaxanisotropic.GetInt();
    if (wanted == m_appliedAnisotropy)
        return;
    // The value is held between 1, the least GL accepts, and the context's maximum: with a maximum
    // of 8, a wanted 16 becomes 8 and a wanted 0 becomes 1.
    f32 value = (f32)wanted;
    if (value > context->m_maxAnisotropy)
        value = context->m_maxAnisotropy;
    if (value < 1.0f)
        value = 1.0f;
    zulGL::TexParameterf(zulRHIStateGL::GetTextureTarget(this), GL_TEXTURE_MAX_ANISOTROPY_EXT, value);
    m_appliedAnisotropy = (i32)value;
}

// Multisample textures are skipped because GL rejects filter and wrap parameters on them.
// Otherwise the texture stays bound to the current unit, as in the 1D version.
void zulRHI2DTextureGL::SetSamplerState(i32 wrap, i32 filter)
{
    if (m_samples > 1 || (wrap == m_wrap && filter == m_filter))
        return;
    m_state->BindTexture(this);
    m_wrap = wrap;
    m_filter = filter;
    SetSampler(zulRHIStateGL::GetTextureTarget(this), wrap, filter, true);
    ApplyAnisotropy();
}

// Reads level 0, with all layers one after another for an array. The pointer belongs to the
// texture and lasts until the next read-back or its destruction. A multisample texture gives null,
// so callers have to test the result.
const void* zulRHI2DTextureGL::ReadPixels()
{
    if (m_samples > 1)
        return nullptr;
    // Compressed images come back as RGBA8 texels, sized for those.
    const bool compressed = Compressed(m_format);
    const zulGLPixelFormat& gl = zulGLFormatOf(compressed ? RPF_RGBA8 : m_format);
    m_readBack.assign(
        (size_t)zulGLRegionBytes(compressed ? RPF_RGBA8 : m_format, m_width, m_height, m_layers), 0);
    m_state->BindTexture(this);
    PixelStore pack(GL_PACK_ALIGNMENT);
    zulGL::GetTexImage(zulRHIStateGL::GetTextureTarget(this), 0, gl.format, gl.type, m_readBack.data());
    return m_readBack.data();
}

// Replaces a rectangle of one mip level in one layer. The data holds just that rectangle, tightly
// packed; for compressed formats GL requires it to line up with the blocks. Multisample textures
// cannot be updated this way and are left alone.
void zulRHI2DTextureGL::Update(const void* data, i32 x, i32 y, i32 width, i32 height, i32 mip, i32 layer)
{
    if (m_samples > 1)
        return;
    const zulGLPixelFormat& gl = zulGLFormatOf(m_format);
    m_state->BindTexture(this);
    PixelStore unpack(GL_UNPACK_ALIGNMENT);
    const bool compressed = Compressed(m_format);
    // The stride is the width of the rectangle, not of the texture, because the caller's data
    // covers only the rectangle.
    zulGL::PixelStorei(GL_UNPACK_ROW_LENGTH, compressed ? 0 : width);
    // Sized for a depth of 1, as a call writes a single layer even in an array texture.
    const GLsizei bytes = (GLsizei)zulGLRegionBytes(m_format, width, height, 1);
    if (m_layers == 1)
    {
        if (compressed)
            zulGL::CompressedTexSubImage2D(GL_TEXTURE_2D, mip, x, y, width, height, gl.internalFormat, bytes,
                                           data);
        else
            zulGL::TexSubImage2D(GL_TEXTURE_2D, mip, x, y, width, height, gl.format, gl.type, data);
    }
    else if (compressed)
        zulGL::CompressedTexSubImage3D(GL_TEXTURE_2D_ARRAY, mip, x, y, layer, width, height, 1,
                                       gl.internalFormat, bytes, data);
    else
        zulGL::TexSubImage3D(GL_TEXTURE_2D_ARRAY, mip, x, y, layer, width, height, 1, gl.format, gl.type,
                             data);
    zulGL::PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Copies colour from level 0 to level 0. A null source, one that is not 2D, or multisampling on
// either side leaves this texture unchanged.
void zulRHI2DTextureGL::CopyFrom(zulRHITexture* source)
{
    zulRHI2DTextureGL* from = source ? static_cast<zulRHI2DTextureGL*>(source->As2D()) : nullptr;
    if (m_samples > 1 || !from || from->m_samples > 1)
        return;
    // Through two scratch framebuffers: the source as read, this as draw.
    GLuint framebuffers[2] = {};
    zulGL::GenFramebuffers(2, framebuffers);
    zulGL::BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
    zulGL::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, from->m_texid, 0);
    zulGL::BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
    zulGL::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texid, 0);
    // The read and draw buffer choices belong to the framebuffers bound at this moment, so the
    // scratch objects take them along when deleted and the default framebuffer's choices are not
    // touched.
    zulGL::ReadBuffer(GL_COLOR_ATTACHMENT0);
    zulGL::DrawBuffer(GL_COLOR_ATTACHMENT0);
    // The copy covers the area both textures share, from the origin and without scaling. From 256
    // by 64 into 128 by 128 it moves 128 by 64 pixels and leaves the rest of the target as it was.
    const i32 w = m_width < from->m_width ? m_width : from->m_width;
    const i32 h = m_height < from->m_height ? m_height : from->m_height;
    zulGL::BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    zulGL::DeleteFramebuffers(2, framebuffers);
    // Deleting bound framebuffers makes GL fall back to framebuffer 0, which need not be the
    // default one recorded by Init. Whatever target was bound before the copy is not restored, so
    // a caller in the middle of rendering has to bind it again.
    m_state->BindDefaultFramebuffer();
}
