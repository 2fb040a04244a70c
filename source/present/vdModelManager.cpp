/*
 * Converts the polygon-object programs in the resource table into triangle meshes and draws them.
 * LoadAll walks consecutive resource ids. For each model BuildMesh resets one shared
 * vdModelBuilder, has RunObjectCode interpret the records into it, and copies the result into the
 * model. UploadAll then makes GPU buffers from those meshes and installs the draw callback, so it
 * has to come after LoadAll. The meshes stay in main memory, which lets the buffers be rebuilt
 * after a renderer restart without reading the resources again.
 */
#include "source/present/vdModelManager.h"

#include <algorithm>
#include <cstring>

#include "source/present/impRenderer/sceneCluster.h"
#include "source/present/vdAtlas.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderState.h"
#include "source/libraries/res/res.h"
#include "zulEngine/source/common/hash.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/rendererEvents.h"
#include "zulEngine/source/rendering/uniformBuffer.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
struct cUniformBufferModelObjectVertex
{
    f32 uTransform[16];
    static void GetMembers(zulArray<uniformMemberInfo_s>& members)
    {
        members.Add(uniformMemberInfo_s("uTransform", RUT_FLOAT, 16, 4, 4, 1));
    }
};
// The fields mirror GetMembers in order and size, because Draw sends the struct as raw bytes. A
// field added to one has to be added to the other at the same place.
struct cUniformBufferModelObjectPixel
{
    i32 uTextureAWidth, uTextureAHeight, uTextureBWidth, uTextureBHeight;
    f32 uColorsA[4], uColorsB[4];
    i32 uAtlasUA, uAtlasUB, uAtlasVA, uAtlasVB, uLight, uOptions;
    i32 padding[2]; // the block rounded to 16 bytes
    static void GetMembers(zulArray<uniformMemberInfo_s>& members)
    {
        for (const char* name : {"uTextureAWidth", "uTextureAHeight", "uTextureBWidth", "uTextureBHeight"})
            members.Add(uniformMemberInfo_s(name, 1, 4, 1, 1, 1));
        members.Add(uniformMemberInfo_s("uColorsA", RUT_FLOAT, 16, 4, 1, 1));
        members.Add(uniformMemberInfo_s("uColorsB", RUT_FLOAT, 16, 4, 1, 1));
        for (const char* name : {"uAtlasUA", "uAtlasUB", "uAtlasVA", "uAtlasVB", "uLight", "uOptions"})
            members.Add(uniformMemberInfo_s(name, 1, 4, 1, 1, 1));
    }
};
// Four integers take 16 bytes, the two colour arrays 32, the six integers 24 and the padding 8,
// which makes 80.
static_assert(sizeof(cUniformBufferModelObjectPixel) == 80, "ModelObjectPixel is 80 bytes");
zulGlobalRenderResource<zulUniformBuffer<cUniformBufferModelObjectVertex>> s_modelVertex("ModelObjectVertex");
zulGlobalRenderResource<zulUniformBuffer<cUniformBufferModelObjectPixel>> s_modelPixel("ModelObjectPixel");

// The third number is the byte offset into vdModelVertex: position at 0, u and v at 12, the four
// atlas integers from 20 and the flags at 36. Any change to that struct's layout must be repeated
// here.
const vertexAttribInfo_s kModelLayout[7] = {
    {0, RVF_FLOAT3, 0, 0}, {1, RVF_FLOAT2, 12, 0}, {2, RVF_INT1, 20, 0}, {3, RVF_INT1, 24, 0},
    {4, RVF_INT1, 28, 0},  {5, RVF_INT1, 32, 0},   {6, RVF_INT1, 36, 0},
};

vdModelManagerLocal s_models;

// Reads a little-endian 16-bit value byte by byte, so the address need not be aligned. The bytes
// 26 00 (hex) give 38.
u16 U16(const u8* p)
{
    return (u16)(p[0] | (p[1] << 8));
}
// Reads a signed 16.16 fixed-point number; 0x00018000 becomes 1.5. The memcpy allows for operands
// that are not on a 4-byte boundary.
f32 Fix(const u8* p)
{
    i32 v;
    std::memcpy(&v, p, 4);
    return (f32)v / 65536.f;
}

// One corner of a polygon as an output vertex, shared with an earlier
// corner of the same point, texture and flags.
u32 Corner(vdModelBuilder& b, i32 slot, const vdAtlasEntry* entry, i32 flags, bool mapped)
{
    // A mapping of 0 can mean "no variant" because variants are stored from index 1000 up.
    // Untextured polygons pass mapped as false and use the plain slot.
    const i32 point = mapped && b.mapping[slot] != 0 ? b.mapping[slot] : slot;
    i32* link = &b.At(point).chain;
    while (*link >= 0)
    {
        // A link and its vertex share one index, so the position in the chain is also the vertex
        // number to return.
        const vdModelBuilder::Link& l = b.links[(size_t)*link];
        if (l.texture == b.texture && l.flags == flags)
            return (u32)*link;
        link = &b.links[(size_t)*link].next;
    }
    const vdModelBuilder::Point& p = b.At(point);
    // The atlas fields stay 0 when there is no entry, as for untextured polygons and texture 0.
    vdModelVertex v = {p.x, p.y, p.z, p.u, p.v, 0, 0, 0, 0, flags};
    if (entry)
    {
        v.atlasX = entry->x;
        v.atlasWidth = entry->width;
        v.atlasY = entry->y;
        v.atlasHeight = entry->height;
    }
    // Vertices and links must grow together, one of each per new corner, or the shared index
    // breaks.
    const i32 n = (i32)b.vertices.size();
    b.vertices.push_back(v);
    b.links.push_back({b.texture, flags, -1});
    // At() may have grown the table: find the chain's end again.
    link = &b.At(point).chain;
    // The push into links may also have moved its storage, so a pointer to a next field from the
    // first walk cannot be reused.
    while (*link >= 0)
        link = &b.links[(size_t)*link].next;
    *link = n;
    return (u32)n;
}

// Textured polygons take the texture-coordinate variants of their slots.
void Polygon(vdModelBuilder& b, const u8* slots, i32 n, const vdAtlasEntry* entry, i32 flags, bool mapped)
{
    // Points and lines have no area to fill and add nothing to the mesh.
    if (n < 3)
        return;
    // Builds a fan around the first corner, with each triangle's last two corners swapped against
    // the stored order. Corners 0 1 2 3 give the triangles 0 2 1 and 0 3 2, so n corners make n -
    // 2 triangles.
    const u32 first = Corner(b, U16(slots), entry, flags, mapped);
    u32 previous = Corner(b, U16(slots + 2), entry, flags, mapped);
    for (i32 k = 2; k < n; k++)
    {
        const u32 c = Corner(b, U16(slots + 2 * k), entry, flags, mapped);
        b.indices.push_back(first);
        b.indices.push_back(c);
        b.indices.push_back(previous);
        previous = c;
    }
}

// Callers discard the false and return -1 through the comma operator. The enclosing levels pass
// that -1 up without calling Fail again, so the innermost reason is the one kept.
bool Fail(vdModelBuilder& b, const char* why)
{
    b.fault = why;
    return false;
}

// Texture id 0 is the one id whose atlas place is not written into the vertices. Draw looks the
// entry up on each call instead.
const vdAtlasEntry* TextureA()
{
    return vd::cAtlas->GetEntry(RES_REF(vdModelManagerLocal::TEXTURE_RESOURCE, 0));
}

// Callback for the scene clusters. A number without a model draws nothing, and no second texture
// is given on this path.
void DrawModel(const vdModelDraw& r, const zulMatrix& object)
{
    vdTarvoModelImp* m = vd::cModelManager->Model(r.model);
    if (m)
        m->Draw(r.value, nullptr, r.params, object);
}

// Returns -1 for a number without a model, which keeps it apart from a model that takes 0
// parameters.
i32 ParamCount(i32 model)
{
    vdTarvoModelImp* m = vd::cModelManager->Model(model);
    return m ? m->GetParamCount() : -1;
}
} // namespace

namespace vd
{
vdModelManagerLocal* cModelManager = &s_models;
// Not known for the game's art yet; 0 matches no program in practice.
u32 gModel13Checksum = 0;
} // namespace vd

// Must run before each model, since points, chains and mappings left from the last one would be
// taken for this one's. The vectors are emptied here and At fills new slots with zero coordinates
// and no chain.
void vdModelBuilder::Reset()
{
    points.clear();
    links.clear();
    vertices.clear();
    indices.clear();
    colour = 0;
    param = 0;
    shade = 0;
    texture = -1;
    std::memset(mapping, 0, sizeof(mapping));
    std::memset(used, 0, sizeof(used));
    textureEnd = 0;
    paramCount = 0;
    steps = 0;
    fault.clear();
}

// Grows the table on demand, so a returned reference is only good until the next call that may
// grow it. The slot must not be negative: the cast would make it a huge index.
vdModelBuilder::Point& vdModelBuilder::At(i32 slot)
{
    if ((size_t)slot >= points.size())
        points.resize((size_t)slot + 1, Point{0.f, 0.f, 0.f, 0.f, 0.f, -1, -1});
    return points[(size_t)slot];
}

vdTarvoModelImp::~vdTarvoModelImp() = default;

// Empties only the mesh in memory. The GPU buffers go when CreateGpuBuffers next runs and finds
// nothing to upload.
void vdTarvoModelImp::Clear()
{
    m_vertices.clear();
    m_indices.clear();
    m_paramCount = 0;
    m_textured = false;
}

// Interprets records until an end record and calls itself for branches. The colour, points and
// mappings live in the builder, so what a branch sets is still in force when its caller goes on.
// Operands are checked with need before they are read.
i32 vdTarvoModelImp::RunObjectCode(vdModelBuilder& b, const u8* prog, i32 size, i32 at, i32 depth)
{
    // The outermost call has depth 0, so 32 levels can be active at once.
    if (depth >= vdModelBuilder::MAX_DEPTH)
        return Fail(b, "sub-programs nested too deep"), -1;
    // The sum is done in 64 bits so that a large operand length cannot overflow and pass the test.
    auto need = [&](i32 bytes) { return at >= 0 && bytes >= 0 && (i64)at + bytes <= size; };
    for (;;)
    {
        if (!need(2))
            return Fail(b, "runs past its end"), -1;
        // A sound program runs each record once (a sub-program belongs to
        // one branch); a few times that is allowed, not 2^32.
        if (++b.steps > 8 * (i64)size)
            return Fail(b, "sub-programs run more often than the program holds them"), -1;
        // Branch offsets in instruction 6 count from the record's first byte, not from its
        // operands.
        const i32 start = at;
        const u16 op = U16(prog + at);
        at += 2;
        switch (op)
        {
            case 0:
                return at;
            // The 26 operand bytes have no effect on the mesh and are stepped over.
            case 1:
                if (!need(26))
                    return Fail(b, "runs past its end"), -1;
                at += 26;
                break;
            case 3:
            {
                if (!need(4))
                    return Fail(b, "runs past its end"), -1;
                // A count and a first slot are followed by 12 bytes per point. The count is at
                // most 65535, so count * 12 fits in 32 bits.
                const i32 count = U16(prog + at), first = U16(prog + at + 2);
                at += 4;
                if (!need(count * 12))
                    return Fail(b, "runs past its end"), -1;
                // With first 998 a count of 2 fills slots 998 and 999 and passes; a count of 3
                // fails.
                if (first + count > vdModelBuilder::SLOTS)
                    return Fail(b, "point slot past 999"), -1;
                for (i32 k = 0; k < count; k++, at += 12)
                {
                    // Only the position is written. The point keeps its texture coordinates,
                    // vertex chain and variants.
                    vdModelBuilder::Point& p = b.At(first + k);
                    p.x = Fix(prog + at);
                    p.y = Fix(prog + at + 4);
                    p.z = Fix(prog + at + 8);
                }
                break;
            }
            // Both draw a polygon from a list of slots. Instruction 38 has a texture id in front
            // of the count, and 4 uses the current colour instead.
            case 4:
            case 38:
            {
                const bool textured = op == 38;
                if (!need(textured ? 4 : 2))
                    return Fail(b, "runs past its end"), -1;
                i32 texture = -1;
                if (textured)
                {
                    texture = U16(prog + at);
                    at += 2;
                    // The id indexes used, which has 256 entries.
                    if (texture >= vdModelBuilder::TEXTURES)
                        return Fail(b, "texture id past 255"), -1;
                }
                const i32 n = U16(prog + at);
                at += 2;
                if (!need(2 * n))
                    return Fail(b, "runs past its end"), -1;
                // Every slot is checked before any corner is made, because Corner indexes mapping
                // without a check of its own.
                for (i32 k = 0; k < n; k++)
                    if (U16(prog + at + 2 * k) >= vdModelBuilder::SLOTS)
                        return Fail(b, "point slot past 999"), -1;
                const vdAtlasEntry* entry = nullptr;
                i32 flags;
                if (textured)
                {
                    b.used[texture] = 1;
                    // textureEnd is one past the highest id used, so LoadAll can stop its scan
                    // there. Texture 7 gives 8.
                    if (texture + 1 > b.textureEnd)
                        b.textureEnd = texture + 1;
                    b.texture = texture;
                    // Other ids map straight to resources, so texture 3 is resource 478. Their
                    // place in the atlas is stored in each vertex.
                    if (texture != 0)
                        entry =
                            vd::cAtlas->GetEntry(RES_REF(vdModelManagerLocal::TEXTURE_RESOURCE + texture, 0));
                    flags = VDM_TEXTURED | (texture == 0 ? VDM_TEXTURE0 : 0);
                }
                else
                {
                    b.texture = -1;
                    // A fixed colour is stored as the bare palette index. Otherwise the parameter
                    // number is in the low bits and the low two bits of shade land in bits 8 and
                    // 9: parameter 5 with shade 2 gives 0x6205.
                    flags =
                        b.colour >= 0 ? b.colour : (b.param | ((b.shade << 8) & 0x300) | VDM_PARAM_COLOUR);
                }
                Polygon(b, prog + at, n, entry, flags, textured);
                at += 2 * n;
                break;
            }
            // Selects a fixed colour for the untextured polygons that follow. A colour of 0 or
            // more takes precedence over the parameter.
            case 5:
                if (!need(2))
                    return Fail(b, "runs past its end"), -1;
                b.colour = U16(prog + at) & 255;
                b.param = -1;
                at += 2;
                break;
            case 6:
            {
                if (!need(28))
                    return Fail(b, "runs past its end"), -1;
                // Both offsets are relative to the record: a record at 100 with offset 30 branches
                // to 130.
                const i32 a = start + U16(prog + at + 24), c = start + U16(prog + at + 26);
                // Branches must point forward, past this record's start, so a program cannot loop
                // back into itself.
                if (a <= start || a >= size || c <= start || c >= size)
                    return Fail(b, "sub-program outside the program"), -1;
                // Both branches run, in stored order, so the mesh holds the polygons of both. The
                // first 24 operand bytes are not used to choose between them.
                if (RunObjectCode(b, prog, size, a, depth + 1) < 0 ||
                    RunObjectCode(b, prog, size, c, depth + 1) < 0)
                    return -1;
                at += 28;
                break;
            }
            // These derive one point from another by moving it along one axis (10 to 12) or two
            // (13 to 15). The two-axis forms carry a second distance, hence 12 operand bytes
            // instead of 8.
            case 10:
            case 11:
            case 12:
            case 13:
            case 14:
            case 15:
            {
                const bool two = op >= 13;
                if (!need(two ? 12 : 8))
                    return Fail(b, "runs past its end"), -1;
                const i32 to = U16(prog + at), from = U16(prog + at + 2);
                if (to >= vdModelBuilder::SLOTS || from >= vdModelBuilder::SLOTS)
                    return Fail(b, "point slot past 999"), -1;
                const f32 d1 = Fix(prog + at + 4), d2 = two ? Fix(prog + at + 8) : 0.f;
                // Taken by value, since At(to) below may grow the table and move the source point.
                vdModelBuilder::Point p = b.At(from);
                switch (op)
                {
                    case 10:
                        p.x += d1;
                        break;
                    case 11:
                        p.y += d1;
                        break;
                    case 12:
                        p.z += d1;
                        break;
                    case 13:
                        p.x += d1;
                        p.y += d2;
                        break;
                    case 14:
                        p.x += d1;
                        p.z += d2;
                        break;
                    default:
                        p.y += d1;
                        p.z += d2;
                        break;
                }
                b.At(to) = p;
                at += two ? 12 : 8;
                break;
            }
            // Sets a single point, with the slot first and then the three coordinates.
            case 21:
            {
                if (!need(14))
                    return Fail(b, "runs past its end"), -1;
                const i32 slot = U16(prog + at);
                if (slot >= vdModelBuilder::SLOTS)
                    return Fail(b, "point slot past 999"), -1;
                vdModelBuilder::Point& p = b.At(slot);
                p.x = Fix(prog + at + 2);
                p.y = Fix(prog + at + 6);
                p.z = Fix(prog + at + 10);
                at += 14;
                break;
            }
            // Makes the following untextured polygons take their colour from a parameter byte
            // given at draw time. The -1 in colour is what sends instruction 4 down that path.
            case 28:
            {
                if (!need(4))
                    return Fail(b, "runs past its end"), -1;
                b.colour = -1;
                b.param = U16(prog + at);
                b.shade = U16(prog + at + 2);
                if (b.param >= 32)
                    return Fail(b, "parameter past the 32 parameter bytes"), -1;
                // The count is one past the highest parameter named, so parameter 4 alone gives 5.
                if (b.param + 1 > b.paramCount)
                    b.paramCount = b.param + 1;
                at += 4;
                break;
            }
            // Each entry gives a slot a pair of texture coordinates. A slot may get different
            // pairs over the program, so each distinct pair becomes a separate point, chained from
            // the slot through variant.
            case 37:
            {
                if (!need(2))
                    return Fail(b, "runs past its end"), -1;
                const i32 n = U16(prog + at);
                at += 2;
                if (!need(n * 10))
                    return Fail(b, "runs past its end"), -1;
                for (i32 k = 0; k < n; k++, at += 10)
                {
                    const i32 slot = U16(prog + at);
                    if (slot >= vdModelBuilder::SLOTS)
                        return Fail(b, "texture-coordinate slot past 999"), -1;
                    const f32 u = Fix(prog + at + 2), v = Fix(prog + at + 6);
                    // Search the slot's variants for these coordinates.
                    i32 found = -1, last = slot;
                    for (i32 q = b.At(slot).variant; q >= 0; q = b.At(q).variant)
                    {
                        last = q;
                        // Exact comparison works here because equal stored values convert to equal
                        // floats.
                        if (b.At(q).u == u && b.At(q).v == v)
                        {
                            found = q;
                            break;
                        }
                    }
                    if (found < 0)
                    {
                        const vdModelBuilder::Point& s = b.At(slot);
                        // The copy is complete before At(found) runs, which may grow the table and
                        // leave s dangling. It takes the slot's present position, so a point has
                        // to be set before it is mapped. It starts with no vertex chain.
                        const vdModelBuilder::Point np = {s.x, s.y, s.z, u, v, -1, -1};
                        // Variants start at 1000, above the program's own slots: the first gets
                        // 1000, the next 1001.
                        found = (i32)b.points.size() < vdModelBuilder::SLOTS ? vdModelBuilder::SLOTS
                                                                             : (i32)b.points.size();
                        b.At(found) = np;
                        b.At(last).variant = found;
                    }
                    // The latest pair wins for the textured polygons that follow. Earlier polygons
                    // already hold their own vertices.
                    b.mapping[slot] = found;
                }
                break;
            }
            // The 6 operand bytes have no effect on the mesh and are stepped over.
            case 39:
                if (!need(6))
                    return Fail(b, "runs past its end"), -1;
                at += 6;
                break;
            // An unknown instruction has no known length, so the records after it cannot be found
            // and the build has to stop.
            default:
                if (zulPlatform::cApp)
                    zulPlatform::cApp->Error("Model instruction not implemented: %d %02X\n", op, op);
                return Fail(b, "unknown instruction"), -1;
        }
    }
}

// The old mesh is cleared first, so a failure leaves the model empty rather than with last
// mission's shape. The change to model 13 needs the vertex count, the index count and the checksum
// of the bytes up to the end record to agree.
void vdTarvoModelImp::BuildMesh(vdModelBuilder& b, const u8* program, i32 size)
{
    b.Reset();
    Clear();
    const i32 end = program && size >= 4 ? RunObjectCode(b, program, size, 4, 0) : -1;
    if (end < 0)
    {
        // The interpreter records a reason whenever it fails, so an empty fault means it was not
        // run at all.
        if (b.fault.empty())
            b.fault = "shorter than its header";
        return;
    }
    // The game's model 13 shows three texture coordinates past its texture.
    if (m_number == 13 && b.vertices.size() == 29 && b.indices.size() == 84 &&
        zulCRC32::Update(program, (u32)end, 0) == vd::gModel13Checksum)
        for (int k : {2, 4, 8})
            b.vertices[(size_t)k].v = 0.9921875f;
    // Copied rather than moved out, as the builder is reused for the next model.
    m_vertices = b.vertices;
    m_indices = b.indices;
    m_paramCount = b.paramCount;
    // One textured polygon is enough to make Draw use the textured mode for the whole model.
    m_textured = std::any_of(m_vertices.begin(), m_vertices.end(),
                             [](const vdModelVertex& v) { return (v.flags & VDM_TEXTURED) != 0; });
}

// An empty mesh drops the buffers of an earlier mission, so the model stops being drawn.
void vdTarvoModelImp::CreateGpuBuffers()
{
    if (m_vertices.empty() || m_indices.empty())
    {
        ReleaseBuffers();
        return;
    }
    m_buffers.Create(m_vertices.data(), (u32)m_vertices.size(), sizeof(vdModelVertex), m_indices);
}

void vdTarvoModelImp::Draw(i32 light, const vdAtlasEntry* textureB, const u8* params,
                           const zulMatrix& transform)
{
    zulRHIState* rhi = zulRHI::cState;
    if (!rhi || !m_buffers.Ready())
        return;
    // Untextured models need none of the texture paths, and without them
    // the program never discards: hidden pixels are not shaded at all. Nor
    // do they read units 1 and 2: left alone, the unit stays the same from
    // one draw to the next, and OpenGL drivers check every unit's texture
    // again after the active unit changed.
    vd::cRenderState->SetMode(m_textured ? 3 : 9);
    // Fetched for untextured models too, since the page size goes into the uniforms below either
    // way.
    const vdAtlasEntry* a = TextureA();
    if (m_textured)
    {
        rhi->SetTextureUnit(2);
        // Without a second texture the palette's table 0 is bound, so unit 2 does not keep a
        // texture from an earlier draw.
        if (textureB)
            vd::cAtlas->BindEntry(textureB, 2);
        else
            vd::cPalette->BindTexture(0);
        rhi->SetTextureUnit(1);
        if (a)
            vd::cAtlas->BindEntry(a, 1);
    }
    if (s_modelVertex.m_buffer)
        s_modelVertex.m_buffer->Update(transform.m, 0, 64);
    // Zeroed first, so that whatever is not set below reaches the shader as 0.
    cUniformBufferModelObjectPixel p = {};
    if (a)
    {
        p.uTextureAWidth = a->pageWidth;
        p.uTextureAHeight = a->pageHeight;
    }
    // One store per array: GCC reads a single conditional store into both
    // arrays as indexing the first past its end, and may then drop the
    // second half of the loop.
    auto param = [&](int k) { return params && k < m_paramCount ? (f32)params[k] : 0.f; };
    // Parameters 0 to 3 go to the first array and 4 to 7 to the second, so params[5] lands in
    // uColorsB[1]. A null list, or an index at or past m_paramCount, gives 0. Bytes keep their 0
    // to 255 range.
    for (int k = 0; k < 4; k++)
    {
        p.uColorsA[k] = param(k);
        p.uColorsB[k] = param(k + 4);
    }
    // The second texture is chosen per draw, so its atlas rectangle travels in the uniforms and
    // not in the vertices.
    if (textureB)
    {
        p.uTextureBWidth = textureB->pageWidth;
        p.uTextureBHeight = textureB->pageHeight;
        p.uAtlasUA = textureB->x;
        p.uAtlasUB = textureB->width;
        p.uAtlasVA = textureB->y;
        p.uAtlasVB = textureB->height;
        // View entries set bit 1, and bit 0 as well under OpenGL. Other entries leave the options
        // at 0.
        if (textureB->kind == vdAtlasEntry::KIND_VIEW)
            p.uOptions = zulRHI::cCtx && zulRHI::cCtx->IsOpenGL() ? 3 : 2;
    }
    p.uLight = light;
    if (s_modelPixel.m_buffer)
        s_modelPixel.m_buffer->Update(&p, 0, sizeof(p));
    // The shade table belongs on unit 0, and leaving that unit active gives the next draw a known
    // state.
    rhi->SetTextureUnit(0);
    vd::cPalette->BindShadeTextureB();
    rhi->DrawElements(RHIPRIM_TRIANGLES, m_buffers.Vertex(), m_buffers.Index(), kModelLayout, 7,
                      (u32)m_indices.size(), 0);
}

vdModelManagerLocal::vdModelManagerLocal() = default;

void vdModelManagerLocal::InstallListeners()
{
    zulRenderer::Events().AddOnce("OnShutdown", this, &vdModelManagerLocal::ReleaseBuffers);
    // After a renderer restart the buffers are made again from the meshes.
    zulRenderer::Events().AddOnce("OnRestart", this, &vdModelManagerLocal::ReleaseBuffers);
    zulRenderer::Events().AddOnce("OnPostRestart", this, &vdModelManagerLocal::RecreateBuffers);
}

vdModelManagerLocal::~vdModelManagerLocal()
{
    Reset();
}

// Models are owned here through raw pointers, so any pointer from Model or GetModel is dead after
// this.
void vdModelManagerLocal::Reset()
{
    for (vdTarvoModelImp* m : m_models)
        delete m;
    m_models.clear();
    m_textureList.clear();
    m_textureStarts.clear();
}

void vdModelManagerLocal::RecreateBuffers()
{
    for (vdTarvoModelImp* m : m_models)
        m->CreateGpuBuffers();
}

void vdModelManagerLocal::ReleaseBuffers()
{
    for (vdTarvoModelImp* m : m_models)
        m->ReleaseBuffers();
}

// The null for an index past the end is also what ends the loop in UploadAll.
vdTarvoModelImp* vdModelManagerLocal::Model(i32 n) const
{
    return n >= 0 && n < (i32)m_models.size() ? m_models[(size_t)n] : nullptr;
}

vdTarvoModel* vdModelManagerLocal::GetModel(i32 n)
{
    zulAssert(n >= 0 && n < (i32)m_models.size() && "index < m_dwSize");
    return Model(n);
}

void vdModelManagerLocal::LoadAll(zulMemoryTag&)
{
    i32 count = 0;
    // Counting stops at the first id that is absent or of another type, so the models must be
    // consecutive. The range test comes first to keep the other two inside the ids meant for
    // models.
    while (FIRST_RESOURCE + count <= LAST_RESOURCE && ResExists((ResId)(FIRST_RESOURCE + count)) &&
           res_desc_table[FIRST_RESOURCE + count].type == RESOURCE_TYPE)
        count++;
    // The list only grows here. Existing objects are refilled, so pointers to them stay valid from
    // one mission to the next.
    while ((i32)m_models.size() < count)
        m_models.push_back(new vdTarvoModelImp((i32)m_models.size()));
    m_textureList.clear();
    m_textureStarts.clear();
    vdModelBuilder* b = new vdModelBuilder();
    for (i32 n = 0; n < (i32)m_models.size(); n++)
    {
        vdTarvoModelImp* m = m_models[(size_t)n];
        // Each model's textures form a run ended by -1. If model 0 uses 0 and 3 and model 1 none,
        // the list is 0 3 -1 -1 and the starts are 0 and 3.
        m_textureStarts.push_back((i32)m_textureList.size());
        if (n >= count)
        {
            // A record the new mission lacks stays, empty.
            m->Clear();
            // An empty run keeps the starts in step with the model numbers.
            m_textureList.push_back(-1);
            continue;
        }
        const ResId id = (ResId)(FIRST_RESOURCE + n);
        const ResDesc& d = res_desc_table[id];
        if (!d.data && zulPlatform::cApp)
            ResNotLoaded(id);
        const u8* block = (const u8*)d.data;
        const u8* item = block;
        i32 size = d.size_in_memory;
        // In a compound resource the program is item 0. The offsets of items 0 and 1 are at bytes
        // 4 and 8, and their difference is its size.
        if (block && (d.flags & RES_FLAG_COMPOUND))
        {
            item = (const u8*)ResGetRefPtr(RES_REF(id, 0));
            i32 first = 0, next = 0;
            std::memcpy(&first, block + 4, 4);
            std::memcpy(&next, block + 8, 4);
            // Offsets 12 and 212 give 200 bytes. If the second offset is not usable, the item is
            // taken to run to the end of the block.
            size = next > first && next <= d.size_in_memory ? next - first : d.size_in_memory - first;
        }
        m->BuildMesh(*b, item, size);
        // A bad program costs only its own model; loading goes on with the next.
        if (!b->fault.empty() && zulPlatform::cApp)
            zulPlatform::cApp->Warning("Model %d (resource %04X) is malformed: %s; not drawn\n", n, id,
                                       b->fault.c_str());
        for (i32 t = 0; t < b->textureEnd; t++)
            if (b->used[t])
                m_textureList.push_back(t);
        m_textureList.push_back(-1);
    }
    delete b;
    vd::cSceneCluster->drawers.modelParamCount = &ParamCount;
    // Called after the loop, when the vectors no longer grow and their data pointers hold still.
    vd::ClassicView().ClassicSetModelTextures(m_textureList.data(), m_textureStarts.data(),
                                              (i32)m_models.size());
}

// The buffer work goes through the render command queue when there is one and otherwise runs at
// once. When queued, it reads the meshes later than this call.
void vdModelManagerLocal::UploadAll()
{
    vd::cSceneCluster->drawers.drawModel = &DrawModel;
    vd::cSceneCluster->drawers.modelParamCount = &ParamCount;
    auto work = []
    {
        for (i32 i = 0; vdTarvoModelImp* m = vd::cModelManager->Model(i); i++)
            m->CreateGpuBuffers();
    };
    if (zul::cRenderCommands)
        zul::cRenderCommands->Enqueue(work);
    else
        work();
}
