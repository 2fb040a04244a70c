// OpenGL buffer objects, uniform blocks (real or emulated), vertex input of
// the one vertex array object, and the draws.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"
#include "zulEngine/source/rhi/opengl/rhiResourcesGL.h"
#include "zulEngine/source/rhi/opengl/rhiShadersGL.h"
#include "zulEngine/source/rhi/opengl/rhiStateGL.h"

namespace
{
// Creates OpenGL buffers, gets uniform blocks to the shaders and turns vertex layouts into draws.
// A draw binds its vertex and index buffers, sets up the attributes, sends emulated uniforms if
// needed and then issues the OpenGL call. The state object mirrors the bound buffers and attribute
// settings so that repeated calls can be skipped, which means code that binds or deletes a vertex
// or index buffer must keep the mirror in step. Uniform data takes one of two ways, chosen by the
// context's m_bUniformBuffers: a fresh slot in a buffer object per upload, or separate uniforms
// set on the current program.
struct VertexFormatGL
{
    GLint components;
    GLenum type;
    // No format sets both flags. Normalised values reach the shader as fractions, integer ones
    // unconverted; with neither flag the data is already float.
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
            // The same byte 255 arrives as the integer 255 here and as 1.0 in the normalised
            // variant below, so the shader's input type has to fit the format.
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

// Whatever is neither lines nor a strip is drawn as a triangle list.
GLenum PrimitiveMode(zulRHIPrimitive primitive)
{
    return primitive == RHIPRIM_LINES
               ? GL_LINES
               : (primitive == RHIPRIM_TRIANGLESTRIP ? GL_TRIANGLE_STRIP : GL_TRIANGLES);
}

// The cast is unchecked: the buffer must have been created by this back end.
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
    // Other usages get their size and stride recorded but no OpenGL object.
    if (usage != RBOU_STATIC && usage != RBOU_DYNAMIC)
        return;
    m_glUsage = usage == RBOU_STATIC ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW;
    // Old errors are drained so that the out-of-memory test below speaks of this allocation.
    // GetError hands out one flag per call, hence the loop.
    while (zulGL::GetError() != GL_NO_ERROR)
    {
    }
    zulGL::GenBuffers(1, &m_name);
    zulGL::BindBuffer(target, m_name);
    // With null data the storage is reserved but its contents are undefined until written.
    zulGL::BufferData(target, size, data, m_glUsage);
    if (zulGL::GetError() == GL_OUT_OF_MEMORY)
    {
        zulAssert(0);
        zulGL::BindBuffer(target, 0);
        zulGL::DeleteBuffers(1, &m_name);
        // A zero name marks the failed allocation; the destructor then has nothing to delete.
        m_name = 0;
    }
    else
        zulGL::BindBuffer(target, 0);
    // Both branches leave 0 bound to the target, so the mirror is told and the next draw binds its
    // buffer again.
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
        // OpenGL may hand the number of a deleted buffer to a new one. If the mirror still held
        // it, BindVertexLayouts would take the new buffer for bound and skip the bind.
        m_state->ForgetBoundBuffer(m_name);
        zulGL::DeleteBuffers(1, &m_name);
    }
    m_name = 0;
}

// Maps a range for the CPU and returns its first byte, or null on failure. Access is 0 to read, 1
// to write, 2 for both; size 0 means everything from offset to the end. A successful Lock must be
// paired with Unlock before the buffer is drawn from or destroyed.
void* zulOpenGLBufferBase::Lock(i32 access, bool discard, u32 size, u32 offset)
{
    zulAssert(m_usageType != RBOU_STATIC);
    zulAssert(m_bMapped == false);
    zulAssert(IsAllocated());
    // The sum is formed in 64 bits because it could wrap in 32: offset 4294967295 plus size 2
    // would come out as 1 and pass.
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
    // Where the locked range starts.
    u8* at = nullptr;
    // For a 1024-byte buffer, offset 256 with size 0 gives 768.
    const u32 length = size ? size : m_size - offset;
    const bool wholeDiscard = discard && offset == 0;
    // m_writtenEnd is the end of what was handed out since the last discard. After a discarding
    // lock of 4096 bytes it is 4096: a write lock of 1024 at 4096 needs no wait and moves it to
    // 5120, while one at 2048 could touch data a queued draw still reads and takes the
    // synchronised way below.
    if (access == 1 && length && zulGL::MapBufferRange && (wholeDiscard || offset >= m_writtenEnd))
    {
        // A discard invalidates the whole buffer: the storage is kept when
        // no draw still reads it (a new store each time costs fresh pages to
        // fault in on every fill), orphaned when one does. A lock after it
        // that appends (the batcher's later batches of a frame) needs no
        // wait: synchronised, it made the driver finish every draw queued so
        // far before the next quad could be added.
        at = static_cast<u8*>(zulGL::MapBufferRange(
            m_target, offset, length,
            GL_MAP_WRITE_BIT | (wholeDiscard ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_UNSYNCHRONIZED_BIT)));
        m_writtenEnd = offset + length;
    }
    else
    {
        // Ranges locked this way count as written too, or a later lock could map them
        // unsynchronised. The maximum keeps the mark from moving back: 5120 stays when a range
        // ends at 3072.
        if (m_writtenEnd != kNoDiscard)
            m_writtenEnd = std::max(m_writtenEnd, offset + length);
        // New storage with null data drops the whole old contents, and lets the driver leave the
        // old store to pending draws instead of waiting for them.
        if (discard && size == 0)
            zulGL::BufferData(m_target, m_size, nullptr, m_glUsage);
        // MapBuffer maps from byte 0, so the offset is added here; MapBufferRange above already
        // returns the start of the range.
        if (u8* whole = static_cast<u8*>(zulGL::MapBuffer(m_target, glAccess)))
            at = whole + offset;
    }
    if (!at)
        return nullptr;
    // A discard with a given size hands out zeroed bytes, so what the caller leaves unwritten is
    // not stale data. A discard of the whole buffer skips this, and its contents are undefined
    // until filled.
    if (discard && (offset != 0 || size != 0))
        std::memset(at, 0, size);
    m_bMapped = true;
    return at;
}

void zulOpenGLBufferBase::Unlock()
{
    // Without a successful Lock there is nothing to unmap, so an extra call does no harm.
    if (!m_bMapped)
        return;
    zulAssert(IsAllocated());
    m_bMapped = false;
    // Bound again because another buffer may have taken the target since Lock, and UnmapBuffer
    // acts on whatever is bound.
    zulGL::BindBuffer(m_target, m_name);
    zulGL::UnmapBuffer(m_target);
    zulGL::BindBuffer(m_target, 0);
    m_state->NoteBufferBound(m_target, 0);
}

// Just the two targets the draws compare against are mirrored; a name bound to another target,
// such as a pixel or uniform buffer, is ignored.
void zulRHIStateGL::NoteBufferBound(u32 target, u32 name)
{
    if (target == GL_ARRAY_BUFFER)
        m_boundVertexBuffer = name;
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        m_boundIndexBuffer = name;
}

// Deleting a bound buffer makes OpenGL fall back to 0 on that target, and the mirror follows.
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
    // The stride is kept with the buffer, and BindVertexLayouts passes it on for the attributes
    // read from it.
    return new zulOpenGLBufferBase(GetResourceList(RK_BUFFER), this, GL_ARRAY_BUFFER, data, count * stride,
                                   stride, usage);
}

zulRHIBuffer* zulRHIStateGL::CreateIndexBuffer(const void* data, u32 count, u32 elementSize,
                                               zulRHIBufferUsage usage)
{
    // The element size is stored as the stride; PrepareIndexedDraw reads it back to choose between
    // 16-bit and 32-bit indices.
    return new zulOpenGLBufferBase(GetResourceList(RK_BUFFER), this, GL_ELEMENT_ARRAY_BUFFER, data,
                                   count * elementSize, elementSize, usage);
}

// Sized for one image of the format and used as a pack target, so OpenGL writes pixels into it. It
// is dynamic because Lock does not accept static buffers.
zulRHIBuffer* zulRHIStateGL::CreatePixelBuffer(i32 width, i32 height, zulRHIPixelFormat format)
{
    const u32 size = (u32)zulGLRegionBytes(format, width, height, 1);
    return new zulOpenGLBufferBase(GetResourceList(RK_PIXELBUFFER), this, GL_PIXEL_PACK_BUFFER, nullptr, size,
                                   1, RBOU_DYNAMIC);
}

// ---------------------------------------------------------------------------

zulRHIUniformBufferGL::zulRHIUniformBufferGL(zulRHIStateGL* state, const char* structName, u32 size,
                                             zulRHIGetMembersFn getMembers)
    : zulRHIUniformBuffer(structName, size, getMembers), m_state(state)
{
    zulAssert(m_structName.Length() > 0);
    zulAssert(m_size > 0);
    // The default covers a query that fails and leaves the variable alone; a value outside 16 to
    // 4096 is replaced by it as well.
    GLint align = 256;
    zulGL::GetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    if (align < 16 || align > 4096)
        align = 256;
    // Rounds the block up to the alignment, since each slot's offset is handed to BindBufferRange:
    // 300 bytes at 256 give 555 / 256 = 2, so 512.
    m_stride = (m_size + (u32)align - 1) / (u32)align * (u32)align;
    // About 64 KB of slots: a few hundred updates between orphanings.
    m_slots = std::max<u32>(8, std::min<u32>(1024, 65536 / std::max<u32>(m_stride, 1)));
    m_pBuffer = zulRefCountPtr<zulOpenGLBufferBase>(
        new zulOpenGLBufferBase(state->GetResourceList(zulRHIState::RK_OTHER), state, GL_UNIFORM_BUFFER,
                                nullptr, m_stride * m_slots, 1, RBOU_DYNAMIC));
    Upload();
}

zulRHIUniformBufferGL::~zulRHIUniformBufferGL()
{
    // The binding table holds plain pointers, so entries naming this block are cleared before it
    // goes away. The whole table is searched because the block may sit at more than one binding.
    if (m_state)
        for (const zulRHIUniformBuffer*& block : m_state->m_blockAtBinding)
            if (block == this)
                block = nullptr;
    m_pBuffer.Release();
}

// Hands out the CPU copy, not mapped GPU memory; the changes reach the GPU when Unlock sends the
// whole block.
void* zulRHIUniformBufferGL::Lock()
{
    return m_data.Get();
}

void zulRHIUniformBufferGL::Unlock()
{
    Upload();
}

// Copies the block into the next unused slot and leaves earlier slots alone, because queued draws
// may still read them. Does nothing when blocks are emulated or when the buffer or the CPU copy is
// missing.
void zulRHIUniformBufferGL::Upload()
{
    zulRHIContextGL* context = zulRHIGL::Context();
    if (!context || !context->m_bUniformBuffers || !m_pBuffer || !m_pBuffer->IsAllocated() || !m_data)
        return;
    zulGL::BindBuffer(GL_UNIFORM_BUFFER, m_pBuffer->m_name);
    // With the slots used up, the store is replaced and counting restarts at 0. Reusing slot 0 of
    // the old store could change data under a draw that has not run yet.
    if (m_next >= m_slots)
    {
        zulGL::BufferData(GL_UNIFORM_BUFFER, (GLsizeiptr)m_stride * m_slots, nullptr, GL_DYNAMIC_DRAW);
        m_next = 0;
    }
    // With m_next at 3 and a stride of 512 the slot starts at 1536, and m_next becomes 4.
    m_offset = m_next++ * m_stride;
    // Unsynchronised mapping is correct because a slot is written once between two replacements of
    // the store, so no queued draw can be reading it.
    void* slot = zulGL::MapBufferRange
                     ? zulGL::MapBufferRange(GL_UNIFORM_BUFFER, m_offset, m_size,
                                             GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT |
                                                 GL_MAP_UNSYNCHRONIZED_BIT)
                     : nullptr;
    if (slot)
    {
        std::memcpy(slot, m_data.Get(), m_size);
        zulGL::UnmapBuffer(GL_UNIFORM_BUFFER);
    }
    else
        zulGL::BufferSubData(GL_UNIFORM_BUFFER, m_offset, m_size, m_data.Get());
    zulGL::BindBuffer(GL_UNIFORM_BUFFER, 0);
    m_uploadedStamp = m_updateStamp;
    // The current program reads this block: its binding follows the slot.
    if (m_bindId >= 0 && m_bindId < ZUL_GL_MAX_BLOCK_BINDINGS && m_state->m_blockAtBinding[m_bindId] == this)
        zulGL::BindBufferRange(GL_UNIFORM_BUFFER, (GLuint)m_bindId, m_pBuffer->m_name, m_offset, m_size);
}

void zulRHIUniformBufferGL::Update(const void* source, u32 offset, u32 size)
{
    // Size 0 means the whole block, and the offset passed with it is ignored.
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
    // The same bytes keep the slot bound (a new one would have the driver
    // take the block's contents again for the next draw), once the GPU copy
    // holds them: bytes set before the buffer existed are sent at the next
    // update.
    if (m_updateStamp != m_uploadedStamp)
        Upload();
}

zulRHIState::UniformBufferPtr zulRHIStateGL::CreateUniformBuffer(const char* structName, u32 size,
                                                                 zulRHIGetMembersFn getMembers)
{
    UniformBufferPtr buffer = zulRHIState::CreateUniformBuffer(structName, size, getMembers);
    if (!buffer)
        return buffer;
    // The base may return a block that is already known, and a second entry would have its members
    // considered twice for a program.
    for (const UniformBufferPtr& known : m_uniformBufferList)
        if (known.Get() == buffer.Get())
            return buffer;
    m_uniformBufferList.Add(buffer);
    // Programs compare this number with the one they were built against, so a new block makes them
    // rebuild their emulated lists at their next draw.
    ++m_uniformListGeneration;
    return buffer;
}

zulRHIUniformBuffer* zulRHIStateGL::NewUniformBuffer(const char* structName, u32 size,
                                                     zulRHIGetMembersFn getMembers)
{
    zulRHIUniformBufferGL* created = new zulRHIUniformBufferGL(this, structName, size, getMembers);
    return created;
}

namespace
{
bool Contains(const std::vector<std::string>& names, const char* name)
{
    for (const std::string& n : names)
        if (n == name)
            return true;
    return false;
}
} // namespace

// Works out, for one program, which blocks it reads and where each member lies in the block's
// bytes, so that later draws just walk a ready list. Offsets are computed by laying the members
// out in declaration order.
void zulRHIStateGL::BuildEmulatedBlocks(zulRHIShaderGL* shader)
{
    shader->m_emulated.clear();
    shader->m_emulatedGeneration = m_uniformListGeneration;
    // Member names of the blocks the stages declared: a block the program
    // did not declare but that shares one of these names is another
    // program's (two blocks may name the same member).
    std::vector<std::string> declaredMembers;
    for (const UniformBufferPtr& buffer : m_uniformBufferList)
        if (buffer && Contains(shader->m_blockNames, buffer->GetStructName().CStr()))
            for (const uniformMemberInfo_s& m : buffer->GetMembers())
                declaredMembers.push_back(m.name.CStr());
    for (const UniformBufferPtr& buffer : m_uniformBufferList)
    {
        if (!buffer)
            continue;
        const bool declared = Contains(shader->m_blockNames, buffer->GetStructName().CStr());
        // The stamp starts at the highest value so that it differs from the block's own and the
        // first draw sends the members.
        zulRHIShaderGL::EmulatedBlock entry{buffer.Get(), ~0ull, {}};
        bool shared = false;
        u32 end = 0;
        for (const uniformMemberInfo_s& m : buffer->GetMembers())
        {
            const u32 align = m.bytesPerVector > 0 ? (u32)m.bytesPerVector : 4;
            // Rounds up to the member's alignment, which has to be a power of two for the mask:
            // after 12 bytes, an alignment of 16 gives (12 + 15) & ~15 = 16, and one of 4 stays at
            // 12.
            const u32 start = (end + align - 1) & ~(align - 1);
            const i32 count = m.arrayCount < 1 ? 1 : m.arrayCount;
            u32 element = 0;
            // The kind picks the uniform call in UploadEmulatedUniformBuffers, so the two switches
            // must agree: 0 integers, 1 matrices, 2 to 4 float vectors of that size, 5 single
            // floats. 255 means not sent.
            u8 kind = 255;
            if (m.type == 1 || m.type == 2 || m.type == 4)
                element = 4, kind = 0;
            else if (m.type == RUT_FLOAT && m.vectors == 4 && m.components == 4)
                element = 64, kind = 1;
            else if (m.type == RUT_FLOAT && m.vectors == 1)
            {
                switch (m.components)
                {
                    case 2:
                        element = 8, kind = 2;
                        break;
                    case 3:
                        element = 12, kind = 3;
                        break;
                    case 4:
                        element = 16, kind = 4;
                        break;
                    default:
                        element = 4, kind = 5;
                        break;
                }
            }
            else
            {
                zulAssert(m.type == RUT_FLOAT);
                // Not uploaded, but its bytes still lie in the block: later
                // members are read from their own places.
                element = (u32)(m.bytesPerVector * (m.vectors < 1 ? 1 : m.vectors));
            }
            // Advanced for members the program does not use as well, since their bytes still take
            // up room: three matrices from byte 16 end at 16 + 3 * 64 = 208.
            end = start + (u32)count * element;
            shared = shared || Contains(declaredMembers, m.name.CStr());
            // -1 means the program has no active uniform of that name, for instance because the
            // compiler dropped it, so the member is left off the list.
            const i32 location = kind == 255 ? -1 : shader->GetUniformLocation(m.name.CStr());
            if (location != -1)
                entry.members.push_back({location, start, count, kind});
        }
        // A block the stages did not name as one (loose uniforms written by
        // hand) counts when the program reads one of its members.
        if (declared || (!shared && !entry.members.empty()))
            shader->m_emulated.push_back(std::move(entry));
    }
}

// Sends changed block data as plain uniforms when real uniform buffers are off. The uniform calls
// act on the current program, so it must be bound before this runs.
void zulRHIStateGL::UploadEmulatedUniformBuffers()
{
    zulRHIContextGL* context = zulRHIGL::Context();
    zulRHIShaderManagerGL* shaders = zulRHIGL::Shaders();
    if (!context || context->m_bUniformBuffers || !shaders || !shaders->CurrentShader())
        return;
    zulRHIShaderGL* shader = shaders->CurrentShader();
    // Blocks created since the list was built are missing from it. Rebuilding also resets the
    // stamps, so everything is sent once more.
    if (shader->m_emulatedGeneration != m_uniformListGeneration)
        BuildEmulatedBlocks(shader);
    // A program keeps its uniforms: only blocks written since this program
    // last set them are set again.
    for (zulRHIShaderGL::EmulatedBlock& entry : shader->m_emulated)
    {
        const u64 stamp = entry.block->GetUpdateStamp();
        if (stamp == entry.stamp)
            continue;
        entry.stamp = stamp;
        const u8* data = static_cast<const u8*>(entry.block->GetData());
        if (!data)
            continue;
        for (const zulRHIShaderGL::EmulatedMember& m : entry.members)
        {
            // The offset computed at build time leads straight to the member, and an array goes
            // out in one call from tightly packed elements.
            const void* p = data + m.offset;
            const f32* f = static_cast<const f32*>(p);
            switch (m.kind)
            {
                case 0:
                    zulGL::Uniform1iv(m.location, m.count, static_cast<const i32*>(p));
                    break;
                case 1:
                    // GL_FALSE passes the matrix as it is stored, without transposing it.
                    zulGL::UniformMatrix4fv(m.location, m.count, GL_FALSE, f);
                    break;
                case 2:
                    zulGL::Uniform2fv(m.location, m.count, f);
                    break;
                case 3:
                    zulGL::Uniform3fv(m.location, m.count, f);
                    break;
                case 4:
                    zulGL::Uniform4fv(m.location, m.count, f);
                    break;
                default:
                    zulGL::Uniform1fv(m.location, m.count, f);
                    break;
            }
        }
    }
}

// ---------------------------------------------------------------------------

void zulRHIStateGL::DisableVertexAttributes()
{
    for (int i = 0; i < ZUL_GL_MAX_ATTRIBS; ++i)
        if (m_attribEnabled[i])
            DisableVertexAttribute(i);
}

void zulRHIStateGL::DisableVertexAttribute(int location)
{
    zulGL::DisableVertexAttribArray(location);
    // The divisor stays with the location even while it is disabled. Left at 1, it would make the
    // next layout that uses this location step per instance instead of per vertex.
    if (m_attribs[location].divisor != 0)
        zulGL::VertexAttribDivisor(location, 0);
    m_attribs[location] = AttribRecord{};
    m_attribEnabled[location] = false;
}

// Returns 0 when there is no shader manager or when even the default shader leaves no program
// bound; the indexed draws then give up.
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
    // The location must be enabled and its buffer bound first: the pointer calls below tie the
    // attribute to whatever GL_ARRAY_BUFFER holds at that moment.
    zulAssert(m_attribEnabled[location] == true);
    const VertexFormatGL f = VertexFormat(format);
    AttribRecord& r = m_attribs[location];
    // The buffer name is part of the comparison because two buffers can share format, offset and
    // stride, yet the attribute has to be pointed at the new one.
    if (r.offset == offset && r.format == format && r.type == f.type && r.stride == stride &&
        r.buffer == buffer && r.normalised == f.normalised && r.divisor == divisor)
        return;
    // With a buffer bound, OpenGL takes this pointer as a byte offset into it, not as an address.
    const void* pointer = reinterpret_cast<const void*>((uintptr_t)offset);
    // The integer call keeps whole numbers whole; the other one would convert them to float, which
    // does not fit an integer shader input.
    if (f.integer)
        zulGL::VertexAttribIPointer(location, f.components, f.type, (GLsizei)stride, pointer);
    else
        zulGL::VertexAttribPointer(location, f.components, f.type, f.normalised ? GL_TRUE : GL_FALSE,
                                   (GLsizei)stride, pointer);
    // Also called when going back to 0, or an attribute that was per instance in the last draw
    // would stay so.
    if (divisor != 0 || r.divisor != 0)
        zulGL::VertexAttribDivisor(location, divisor);
    r = AttribRecord{offset, format, f.type, stride, buffer, f.normalised, divisor};
}

// Brings OpenGL from the previous draw's vertex input to this one's, changing just what differs.
// Passing no index buffer binds 0, as the unindexed draws do.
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
            // Locations past the tracked range are left out, since they would index beyond the
            // arrays that mirror them.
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
    // Attributes left on from an earlier draw would still be fetched, possibly past the end of a
    // smaller buffer, so those this layout does not name are turned off.
    for (int i = 0; i < ZUL_GL_MAX_ATTRIBS; ++i)
        if (!used[i] && m_attribEnabled[i])
            DisableVertexAttribute(i);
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

// The common part of the indexed draws. False means nothing can be drawn; otherwise the input is
// bound, and type and offset are in the form the OpenGL calls take.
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
    // A stride of 2 means 16-bit indices; other strides are read as 32-bit ones.
    const u32 size = indexBuffer->m_stride == 2 ? 2 : 4;
    // Count 0 asks for as many indices as the buffer holds: 600 bytes of 16-bit indices make 300.
    if (indexCount == 0)
        indexCount = indexBuffer->m_size / size;
    type = size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    // The draw calls want bytes, not indices: index 100 in a 16-bit buffer is at byte 200.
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
    // The pointer is tested besides the flag because the flag can be set by the extension name
    // alone. The first instance shifts attributes with a divisor; gl_InstanceID still counts from
    // 0.
    if (firstInstance != 0 && context && context->m_bBaseInstance && zulGL::DrawElementsInstancedBaseInstance)
        zulGL::DrawElementsInstancedBaseInstance(PrimitiveMode(primitive), (GLsizei)indexCount, type, pointer,
                                                 (GLsizei)instanceCount, firstInstance);
    else
    {
        // Without base-instance support the draw still goes out, with the per-instance data read
        // from the first element, so the warning is the one sign that the offset was dropped.
        if (firstInstance != 0)
            zulPlatform::cApp->Warning("zulRHIStateGL::DrawInstancedIndexedGeometry - Instance offsets not "
                                       "supported in OpenGL 3.2!\n");
        zulGL::DrawElementsInstanced(PrimitiveMode(primitive), (GLsizei)indexCount, type, pointer,
                                     (GLsizei)instanceCount);
    }
    ++m_drawCalls;
}
