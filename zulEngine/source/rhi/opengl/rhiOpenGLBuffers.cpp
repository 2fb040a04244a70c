// OpenGL buffer objects, uniform blocks (real or emulated), vertex input of
// the one vertex array object, and the draws.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/platform/platformApp.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"
#include "zulEngine/source/rhi/opengl/rhiResourcesGL.h"
#include "zulEngine/source/rhi/opengl/rhiShadersGL.h"
#include "zulEngine/source/rhi/opengl/rhiStateGL.h"

namespace
{
struct VertexFormatGL
{
    GLint components;
    GLenum type;
    bool normalised;
    bool integer;
};

VertexFormatGL VertexFormat(i32 code)
{
    switch (code)
    {
        case RVF_FLOAT1:
            return {1, GL_FLOAT, false, false};
        case RVF_FLOAT2:
            return {2, GL_FLOAT, false, false};
        case RVF_FLOAT3:
            return {3, GL_FLOAT, false, false};
        case RVF_FLOAT4:
            return {4, GL_FLOAT, false, false};
        case RVF_UBYTE4:
            return {4, GL_UNSIGNED_BYTE, false, true};
        case RVF_UBYTE4N:
            return {4, GL_UNSIGNED_BYTE, true, false};
        case RVF_SHORT2:
            return {2, GL_SHORT, false, true};
        case RVF_SHORT4:
            return {4, GL_SHORT, false, true};
        case RVF_USHORT2:
            return {2, GL_UNSIGNED_SHORT, false, true};
        case RVF_USHORT2_B:
            return {2, GL_UNSIGNED_SHORT, false, true};
        case RVF_SHORT2N:
            return {2, GL_SHORT, true, false};
        case RVF_USHORT2N:
            return {2, GL_UNSIGNED_SHORT, true, false};
        case RVF_UINT1:
            return {1, GL_UNSIGNED_INT, false, true};
        case RVF_INT1:
            return {1, GL_INT, false, true};
        default:
            zulAssert(0);
            return {0, 0, false, false};
    }
}

GLenum PrimitiveMode(zulRHIPrimitive primitive)
{
    return primitive == RHIPRIM_LINES
               ? GL_LINES
               : (primitive == RHIPRIM_TRIANGLESTRIP ? GL_TRIANGLE_STRIP : GL_TRIANGLES);
}

zulOpenGLBufferBase* AsGL(zulRHIBuffer* buffer)
{
    return static_cast<zulOpenGLBufferBase*>(buffer);
}
} // namespace

zulOpenGLBufferBase::zulOpenGLBufferBase(zulRHIResourceList* list, zulRHIStateGL* state, u32 target,
                                         const void* data, u32 size, u32 stride, zulRHIBufferUsage usage)
    : zulRHIBuffer(list), m_target(target), m_state(state)
{
    m_size = size;
    m_stride = stride;
    m_usageType = usage;
    if (usage != RBOU_STATIC && usage != RBOU_DYNAMIC)
        return;
    m_glUsage = usage == RBOU_STATIC ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW;
    while (zulGL::GetError() != GL_NO_ERROR)
    {
    }
    zulGL::GenBuffers(1, &m_name);
    zulGL::BindBuffer(target, m_name);
    zulGL::BufferData(target, size, data, m_glUsage);
    if (zulGL::GetError() == GL_OUT_OF_MEMORY)
    {
        zulAssert(0);
        zulGL::BindBuffer(target, 0);
        zulGL::DeleteBuffers(1, &m_name);
        m_name = 0;
    }
    else
        zulGL::BindBuffer(target, 0);
    m_state->NoteBufferBound(target, 0);
}

zulOpenGLBufferBase::~zulOpenGLBufferBase()
{
    zulAssert(!m_bMapped);
    if (m_bMapped && m_name)
    {
        zulGL::BindBuffer(m_target, m_name);
        zulGL::UnmapBuffer(m_target);
    }
    if (m_name)
    {
        m_state->ForgetBoundBuffer(m_name);
        zulGL::DeleteBuffers(1, &m_name);
    }
    m_name = 0;
}

void* zulOpenGLBufferBase::Lock(i32 access, bool discard, u32 size, u32 offset)
{
    zulAssert(m_usageType != RBOU_STATIC);
    zulAssert(m_bMapped == false);
    zulAssert(IsAllocated());
    if (!IsAllocated() || m_bMapped || (u64)offset + size > m_size)
        return nullptr;
    GLenum glAccess;
    switch (access)
    {
        case 0:
            glAccess = GL_READ_ONLY;
            break;
        case 1:
            glAccess = GL_WRITE_ONLY;
            break;
        case 2:
            glAccess = GL_READ_WRITE;
            break;
        default:
            return nullptr;
    }
    zulGL::BindBuffer(m_target, m_name);
    m_state->NoteBufferBound(m_target, m_name);
    if (discard && size == 0)
        zulGL::BufferData(m_target, m_size, nullptr, m_glUsage);
    u8* pointer = static_cast<u8*>(zulGL::MapBuffer(m_target, glAccess));
    if (!pointer)
        return nullptr;
    if (discard && (offset != 0 || size != 0))
        std::memset(pointer + offset, 0, size);
    m_bMapped = true;
    return pointer + offset;
}

void zulOpenGLBufferBase::Unlock()
{
    if (!m_bMapped)
        return;
    zulAssert(IsAllocated());
    m_bMapped = false;
    zulGL::BindBuffer(m_target, m_name);
    zulGL::UnmapBuffer(m_target);
    zulGL::BindBuffer(m_target, 0);
    m_state->NoteBufferBound(m_target, 0);
}

void zulRHIStateGL::NoteBufferBound(u32 target, u32 name)
{
    if (target == GL_ARRAY_BUFFER)
        m_boundVertexBuffer = name;
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        m_boundIndexBuffer = name;
}

void zulRHIStateGL::ForgetBoundBuffer(u32 name)
{
    if (m_boundVertexBuffer == name)
        m_boundVertexBuffer = 0;
    else if (m_boundIndexBuffer == name)
        m_boundIndexBuffer = 0;
}

zulRHIBuffer* zulRHIStateGL::CreateVertexBuffer(const void* data, u32 count, u32 stride,
                                                zulRHIBufferUsage usage)
{
    return new zulOpenGLBufferBase(GetResourceList(RK_BUFFER), this, GL_ARRAY_BUFFER, data, count * stride,
                                   stride, usage);
}

zulRHIBuffer* zulRHIStateGL::CreateIndexBuffer(const void* data, u32 count, u32 elementSize,
                                               zulRHIBufferUsage usage)
{
    return new zulOpenGLBufferBase(GetResourceList(RK_BUFFER), this, GL_ELEMENT_ARRAY_BUFFER, data,
                                   count * elementSize, elementSize, usage);
}

zulRHIBuffer* zulRHIStateGL::CreatePixelBuffer(i32 width, i32 height, zulRHIPixelFormat format)
{
    const u32 size = (u32)zulGLRegionBytes(format, width, height, 1);
    return new zulOpenGLBufferBase(GetResourceList(RK_PIXELBUFFER), this, GL_PIXEL_PACK_BUFFER, nullptr, size,
                                   1, RBOU_DYNAMIC);
}

// ---------------------------------------------------------------------------

zulRHIUniformBufferGL::zulRHIUniformBufferGL(zulRHIStateGL* state, const char* structName, u32 size,
                                             zulRHIGetMembersFn getMembers)
    : zulRHIUniformBuffer(structName, size, getMembers)
{
    zulAssert(m_structName.Length() > 0);
    zulAssert(m_size > 0);
    m_pBuffer = zulRefCountPtr<zulOpenGLBufferBase>(
        new zulOpenGLBufferBase(state->GetResourceList(zulRHIState::RK_OTHER), state, GL_UNIFORM_BUFFER,
                                nullptr, size, 1, RBOU_DYNAMIC));
}

zulRHIUniformBufferGL::~zulRHIUniformBufferGL()
{
    m_pBuffer.Release();
}

void* zulRHIUniformBufferGL::Lock()
{
    zulRHIContextGL* context = zulRHIGL::Context();
    if (!context || !context->m_bUniformBuffers || !m_pBuffer)
        return m_data.Get();
    return m_pBuffer->Lock(1, false, 0, 0);
}

void zulRHIUniformBufferGL::Unlock()
{
    zulRHIContextGL* context = zulRHIGL::Context();
    if (context && context->m_bUniformBuffers && m_pBuffer)
        m_pBuffer->Unlock();
}

void zulRHIUniformBufferGL::Update(const void* source, u32 offset, u32 size)
{
    if (size == 0)
    {
        offset = 0;
        size = m_size;
    }
    // The base refuses a range past the block; the GPU copy follows it.
    if (!source || (u64)offset + size > m_size)
    {
        zulAssert((u64)offset + size <= m_size);
        return;
    }
    zulRHIUniformBuffer::Update(source, offset, size);
    zulRHIContextGL* context = zulRHIGL::Context();
    if (!context || !context->m_bUniformBuffers || !m_pBuffer || !m_pBuffer->IsAllocated())
        return;
    zulGL::BindBuffer(GL_UNIFORM_BUFFER, m_pBuffer->m_name);
    zulGL::BufferSubData(GL_UNIFORM_BUFFER, offset, size, source);
    zulGL::BindBuffer(GL_UNIFORM_BUFFER, 0);
}

zulRHIState::UniformBufferPtr zulRHIStateGL::CreateUniformBuffer(const char* structName, u32 size,
                                                                 zulRHIGetMembersFn getMembers)
{
    UniformBufferPtr buffer = zulRHIState::CreateUniformBuffer(structName, size, getMembers);
    if (!buffer)
        return buffer;
    for (const UniformBufferPtr& known : m_uniformBufferList)
        if (known.Get() == buffer.Get())
            return buffer;
    m_uniformBufferList.Add(buffer);
    return buffer;
}

zulRHIUniformBuffer* zulRHIStateGL::NewUniformBuffer(const char* structName, u32 size,
                                                     zulRHIGetMembersFn getMembers)
{
    zulRHIUniformBufferGL* created = new zulRHIUniformBufferGL(this, structName, size, getMembers);
    return created;
}

void zulRHIStateGL::UploadEmulatedUniformBuffers()
{
    zulRHIContextGL* context = zulRHIGL::Context();
    zulRHIShaderManagerGL* shaders = zulRHIGL::Shaders();
    if (!context || context->m_bUniformBuffers || !shaders || !shaders->CurrentShader())
        return;
    zulRHIShader* shader = shaders->CurrentShader();
    // Two blocks may name the same member (each program declares one of
    // them): the block written last decides its value.
    zulRHIUniformBuffer* order[32];
    i32 n = 0;
    for (const UniformBufferPtr& buffer : m_uniformBufferList)
        if (buffer && n < 32)
            order[n++] = buffer.Get();
    std::stable_sort(order, order + n,
                     [](const zulRHIUniformBuffer* a, const zulRHIUniformBuffer* b)
                     { return a->GetUpdateStamp() < b->GetUpdateStamp(); });
    for (i32 k = 0; k < n; k++)
    {
        zulRHIUniformBuffer* buffer = order[k];
        if (!buffer)
            continue;
        const u8* data = static_cast<const u8*>(buffer->GetData());
        u32 end = 0;
        for (const uniformMemberInfo_s& m : buffer->GetMembers())
        {
            const u32 align = m.bytesPerVector > 0 ? (u32)m.bytesPerVector : 4;
            const u32 start = (end + align - 1) & ~(align - 1);
            const char* name = m.name.CStr();
            const i32 count = m.arrayCount < 1 ? 1 : m.arrayCount;
            const void* p = data + start;
            u32 element = 0;
            if (m.type == 1 || m.type == 2 || m.type == 4)
            {
                element = 4;
                if (count == 1)
                    shader->SetUniformInt(name, *static_cast<const i32*>(p));
                else
                    shader->SetUniformIntArray(name, static_cast<const i32*>(p), count);
            }
            else if (m.type == RUT_FLOAT && m.vectors == 4 && m.components == 4)
            {
                element = 64;
                if (count == 1)
                    shader->SetUniformMat4(name, static_cast<const f32*>(p), false);
                else
                    shader->SetUniformMat4Array(name, static_cast<const f32*>(p), false, count);
            }
            else if (m.type == RUT_FLOAT && m.vectors == 1)
            {
                const f32* f = static_cast<const f32*>(p);
                switch (m.components)
                {
                    case 2:
                        element = 8;
                        count == 1 ? shader->SetUniformVec2(name, f)
                                   : shader->SetUniformVec2Array(name, f, count);
                        break;
                    case 3:
                        element = 12;
                        count == 1 ? shader->SetUniformVec3(name, f)
                                   : shader->SetUniformVec3Array(name, f, count);
                        break;
                    case 4:
                        element = 16;
                        count == 1 ? shader->SetUniformVec4(name, f)
                                   : shader->SetUniformVec4Array(name, f, count);
                        break;
                    default:
                        element = 4;
                        count == 1 ? shader->SetUniformFloat(name, *f)
                                   : shader->SetUniformFloatArray(name, f, count);
                        break;
                }
            }
            else
            {
                if (m.type != RUT_FLOAT)
                    zulAssert(0);
                // Not uploaded, but its bytes still lie in the block: later
                // members are read from their own places.
                element = (u32)(m.bytesPerVector * (m.vectors < 1 ? 1 : m.vectors));
            }
            end = start + (u32)count * element;
        }
    }
}

// ---------------------------------------------------------------------------

void zulRHIStateGL::DisableVertexAttributes()
{
    for (int i = 0; i < ZUL_GL_MAX_ATTRIBS; ++i)
    {
        if (!m_attribEnabled[i])
            continue;
        zulGL::DisableVertexAttribArray(i);
        if (m_attribs[i].divisor != 0)
            zulGL::VertexAttribDivisor(i, 0);
        m_attribs[i] = AttribRecord{};
        m_attribEnabled[i] = false;
    }
}

u32 zulRHIStateGL::EnsureProgram()
{
    zulRHIShaderManagerGL* shaders = zulRHIGL::Shaders();
    if (!shaders)
        return 0;
    if (shaders->CurrentProgram() == 0)
        shaders->BindDefaultShader();
    return shaders->CurrentProgram();
}

void zulRHIStateGL::SetVertexAttribute(u32 location, i32 format, u64 offset, u32 stride, u32 buffer,
                                       u32 divisor)
{
    zulAssert(m_attribEnabled[location] == true);
    const VertexFormatGL f = VertexFormat(format);
    AttribRecord& r = m_attribs[location];
    if (r.offset == offset && r.format == format && r.type == f.type && r.stride == stride &&
        r.buffer == buffer && r.normalised == f.normalised && r.divisor == divisor)
        return;
    const void* pointer = reinterpret_cast<const void*>((uintptr_t)offset);
    if (f.integer)
        zulGL::VertexAttribIPointer(location, f.components, f.type, (GLsizei)stride, pointer);
    else
        zulGL::VertexAttribPointer(location, f.components, f.type, f.normalised ? GL_TRUE : GL_FALSE,
                                   (GLsizei)stride, pointer);
    if (divisor != 0 || r.divisor != 0)
        zulGL::VertexAttribDivisor(location, divisor);
    r = AttribRecord{offset, format, f.type, stride, buffer, f.normalised, divisor};
}

void zulRHIStateGL::BindVertexLayouts(const vertexLayoutSet_s* sets, u32 setCount, zulRHIBuffer* indexBuffer)
{
    bool used[ZUL_GL_MAX_ATTRIBS] = {};
    for (u32 s = 0; s < setCount; ++s)
    {
        const vertexLayoutSet_s& set = sets[s];
        zulAssert(set.buffer);
        zulAssert(set.attribs);
        if (!set.buffer || !set.attribs)
            continue;
        zulOpenGLBufferBase* buffer = AsGL(set.buffer);
        if (buffer->m_name != m_boundVertexBuffer)
        {
            zulAssert(buffer->m_bMapped == false);
            zulAssert(buffer->IsAllocated());
            zulGL::BindBuffer(GL_ARRAY_BUFFER, buffer->m_name);
            m_boundVertexBuffer = buffer->m_name;
        }
        for (u32 a = 0; a < set.count; ++a)
        {
            const vertexAttribInfo_s& info = set.attribs[a];
            if (info.location >= ZUL_GL_MAX_ATTRIBS)
                continue;
            used[info.location] = true;
            if (!m_attribEnabled[info.location])
            {
                zulGL::EnableVertexAttribArray(info.location);
                m_attribEnabled[info.location] = true;
            }
            SetVertexAttribute(info.location, info.format, info.offset, buffer->m_stride, buffer->m_name,
                               info.divisor);
        }
    }
    for (int i = 0; i < ZUL_GL_MAX_ATTRIBS; ++i)
    {
        if (used[i] || !m_attribEnabled[i])
            continue;
        zulGL::DisableVertexAttribArray(i);
        if (m_attribs[i].divisor != 0)
            zulGL::VertexAttribDivisor(i, 0);
        m_attribs[i] = AttribRecord{};
        m_attribEnabled[i] = false;
    }
    const u32 indexName = indexBuffer ? AsGL(indexBuffer)->m_name : 0;
    if (indexName != m_boundIndexBuffer)
    {
        zulGL::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexName);
        m_boundIndexBuffer = indexName;
    }
    UploadEmulatedUniformBuffers();
}

void zulRHIStateGL::DrawGeometry(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets, u32 setCount,
                                 u32 vertexCount, u32 firstVertex)
{
    BindVertexLayouts(sets, setCount, nullptr);
    zulGL::DrawArrays(PrimitiveMode(primitive), (GLint)firstVertex, (GLsizei)vertexCount);
    ++m_drawCalls;
}

bool zulRHIStateGL::PrepareIndexedDraw(const vertexLayoutSet_s* sets, u32 setCount, zulRHIBuffer* indexBuffer,
                                       u32& indexCount, u32& type, u64& offset, u32 firstIndex)
{
    if (EnsureProgram() == 0)
        return false;
    zulAssert(indexBuffer);
    zulAssert(setCount > 0);
    if (!indexBuffer || setCount == 0)
        return false;
    BindVertexLayouts(sets, setCount, indexBuffer);
    const u32 size = indexBuffer->m_stride == 2 ? 2 : 4;
    if (indexCount == 0)
        indexCount = indexBuffer->m_size / size;
    type = size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    offset = (u64)firstIndex * size;
    return true;
}

void zulRHIStateGL::DrawIndexedGeometry(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets,
                                        u32 setCount, zulRHIBuffer* indexBuffer, u32 indexCount,
                                        u32 firstIndex)
{
    u32 type;
    u64 offset;
    if (!PrepareIndexedDraw(sets, setCount, indexBuffer, indexCount, type, offset, firstIndex))
        return;
    zulGL::DrawElements(PrimitiveMode(primitive), (GLsizei)indexCount, type,
                        reinterpret_cast<const void*>((uintptr_t)offset));
    ++m_drawCalls;
}

void zulRHIStateGL::DrawInstancedIndexedGeometry(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets,
                                                 u32 setCount, zulRHIBuffer* indexBuffer, u32 instanceCount,
                                                 u32 indexCount, u32 firstIndex, u32 firstInstance)
{
    u32 type;
    u64 offset;
    if (!PrepareIndexedDraw(sets, setCount, indexBuffer, indexCount, type, offset, firstIndex))
        return;
    const void* pointer = reinterpret_cast<const void*>((uintptr_t)offset);
    zulRHIContextGL* context = zulRHIGL::Context();
    if (firstInstance != 0 && context && context->m_bBaseInstance && zulGL::DrawElementsInstancedBaseInstance)
        zulGL::DrawElementsInstancedBaseInstance(PrimitiveMode(primitive), (GLsizei)indexCount, type, pointer,
                                                 (GLsizei)instanceCount, firstInstance);
    else
    {
        if (firstInstance != 0)
            zulPlatform::cApp->Warning("zulRHIStateGL::DrawInstancedIndexedGeometry - Instance offsets not "
                                       "supported in OpenGL 3.2!\n");
        zulGL::DrawElementsInstanced(PrimitiveMode(primitive), (GLsizei)indexCount, type, pointer,
                                     (GLsizei)instanceCount);
    }
    ++m_drawCalls;
}
