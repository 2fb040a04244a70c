// Scene clusters: the batching of the classic view's many small faces. Every
// vertex and index of a game frame goes into one growing vertex array and one
// 32-bit index array; consecutive geometry that shares its state (at most two
// textures, primitive, culling, depth test, blend entry, palette table) forms
// one cluster, drawn with one indexed draw. Model and voxel objects sit in the
// same ordered draw list between clusters, so a view replays its submissions
// in order. The frame's geometry is uploaded once; each renderer view draws
// its own range of the draw list.
//
// Usage (game thread):  vd::cSceneCluster->BeginFrame();
//   vd::cSceneCluster->SetTexture(entry, false, false, false, 0);
//   vd::cSceneCluster->AddVertex(x, y, z, u, v, light); ... AddTriangle(0, 1, 2, true);
// (main thread, per frame): Upload(); per view SetViewMatrices(...); DrawRange(first, end);
// The two frame records follow the render-command frames: the game thread
// fills one while the main thread draws the other.
#pragma once
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/math/matrix.h"

struct vdAtlasEntry;
class zulRHIBuffer;

#pragma pack(push, 1)
struct vdClusterVertex
{
    f32 x, y, z;
    f32 u, v;
    u8 colour[4]; // textured: light code in R
    i32 flags;
    i32 wordA; // (rectangle width << 16) + x
    i32 wordB; // (rectangle height << 16) + y
};
#pragma pack(pop)
static_assert(sizeof(vdClusterVertex) == 36, "a cluster vertex is 36 bytes");

enum : i32
{
    VDV_FLAG1 = 1,
    VDV_FLAG2 = 2,
    VDV_TEXTURED = 4,
    VDV_VIEW = 8,
    VDV_FLAG16 = 16,
    VDV_SECOND = 32,
};

struct vdCluster
{
    enum
    {
        MAX_TEXTURES = 2
    };
    const vdAtlasEntry* textures[MAX_TEXTURES] = {};
    i32 textureCount = 0;
    i32 firstIndex = 0;
    i32 indexCount = 0;
    i32 primitive = 0; // 0 triangles, 1 lines
    u8 culling = 1;
    u8 depthTest = 0;
    // Every vertex looked up in the light tables: no renderer-view image
    // (flag 8) and no plain colour (no flag 4). Such a cluster is drawn with
    // the programs that leave out the other two kinds.
    u8 paletteOnly = 1;
    i32 blend = 0;
    i32 paletteTable = 1; // 2 add tint, 3 filter tint, else light tables
};

struct vdDrawEntry
{
    enum
    {
        CLUSTER = 0,
        MODEL = 1,
        VOXEL = 2,
    };
    i32 kind;
    i32 index;
};

struct vdModelDraw
{
    i32 x, y, z;
    i32 angleY, angleX, angleZ;
    i32 value;
    i32 model;
    // The table SetModelPalette last stored, recorded with the draw. The
    // standard model drawer does not read it: a model's colours are palette
    // indices through the light tables, or the parameter colours. A drawer
    // that colours models from a table of its own takes it from here.
    const u32* palette;
    u8 params[32];
};

// The matrix that places a model or voxel object of a draw record: RZ x RX
// x RY x T(position), angles 65536 a turn, position 16.16.
zulMatrix vdObjectMatrix(i32 x, i32 y, i32 z, i32 angleX, i32 angleY, i32 angleZ);

struct vdVoxelDraw
{
    i32 x, y, z;
    i32 angleY, angleX, angleZ;
    i32 voxel;
    i32 params[3];
};

// The drawing of models, voxel objects and the star field belongs to their
// own units; they install these (main thread, inside a view's draw). The
// matrices are the object matrix and the model-view / camera matrices.
struct vdSceneDrawers
{
    void (*drawModel)(const vdModelDraw& record, const zulMatrix& object);
    void (*drawVoxel)(const vdVoxelDraw& record, const zulMatrix& modelView, const zulMatrix& second);
    void (*drawStars)();
    // The number of parameter bytes a model declares; -1 for no such model.
    i32 (*modelParamCount)(i32 model);
};

// A frame's growing array of plain records. Append hands out room for n
// records, uninitialised, which the caller writes in place: filled record by
// record, a standard vector would clear or assemble each one first, and the
// submission of a scene's faces is mostly these writes.
template <typename T> class vdFrameArray
{
    static_assert(std::is_trivially_copyable<T>::value, "frame arrays hold plain records");

public:
    vdFrameArray() = default;
    vdFrameArray(const vdFrameArray&) = delete;
    vdFrameArray& operator=(const vdFrameArray&) = delete;
    ~vdFrameArray() { std::free(m_data); }

    T* Append(size_t n)
    {
        if (m_size + n > m_capacity)
            Reserve(m_size + n > 2 * m_capacity ? m_size + n : 2 * m_capacity);
        T* p = m_data + m_size;
        m_size += n;
        return p;
    }
    void Reserve(size_t n)
    {
        if (n <= m_capacity)
            return;
        T* data = static_cast<T*>(std::realloc(m_data, n * sizeof(T)));
        if (!data)
            throw std::bad_alloc();
        m_data = data;
        m_capacity = n;
    }
    void Clear() { m_size = 0; }
    // Frees the storage.
    void Release()
    {
        std::free(m_data);
        m_data = nullptr;
        m_size = m_capacity = 0;
    }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

private:
    T* m_data = nullptr;
    size_t m_size = 0, m_capacity = 0;
};

class vdSceneCluster
{
public:
    virtual ~vdSceneCluster() = default;
    virtual void BeginFrame() = 0;
    virtual void SetTexture(const vdAtlasEntry* entry, bool f1, bool f2, bool f16, i32 primitive) = 0;
    virtual void Break() = 0;
    virtual int GetClusterCount() = 0;
    virtual void SetCulling(bool on) = 0;
    virtual void SetBlendIndex(i32 entry) = 0;
    virtual void SetPaletteTable(i32 table) = 0;
    virtual void SetDepthTest(bool on) = 0;
    virtual void AddVertexVec(const f32 position[3], f32 u, f32 v, u8 light) = 0;
    virtual void AddVertex(f32 x, f32 y, f32 z, f32 u, f32 v, u8 light) = 0;
    virtual void AddColorVertex(f32 x, f32 y, f32 z, u32 rgba) = 0;
    virtual void AddColorVertexVec(const f32 position[3], u32 rgba) = 0;
    virtual void AddTriangle(i32 a, i32 b, i32 c, bool single) = 0;
    virtual void AddLine(i32 a, i32 b) = 0;
    virtual bool CanSplitQuad(const i32* winding, bool heightTest) = 0;
    virtual void SetAnimationTime(const u16* rotation) = 0;
    virtual int AddModel(const vdModelDraw& record) = 0;
    virtual int AddVoxel(const vdVoxelDraw& record) = 0;
    virtual void SetViewMatrices(const zulMatrix& view, const zulMatrix& cameraWorld) = 0;
    virtual void DrawRange(i32 first, i32 end) = 0;
    virtual void Draw() = 0;
    virtual void SetVertexColor(i32 i, u32 rgba) = 0;
    virtual void Upload() = 0;
    virtual int GetDrawCount() = 0;
};

class vdSceneClusterLocal final : public vdSceneCluster
{
public:
    struct FrameRecord
    {
        vdFrameArray<u32> indices;
        vdFrameArray<vdClusterVertex> vertices;
        u32 vertexCapacity = 0, indexCapacity = 0;
        u32 highVertices = 0, highIndices = 0;
        std::vector<vdDrawEntry> drawList;
        std::vector<vdCluster> clusters;
        std::vector<vdModelDraw> models;
        std::vector<vdVoxelDraw> voxels;
        u16 starRotation = 0;
    };

    vdSceneClusterLocal();
    ~vdSceneClusterLocal() override;
    // Subscribes to the renderer's restart and shutdown events (from the
    // library's bind; a second call adds nothing).
    void InstallListeners();

    void BeginFrame() override;
    void SetTexture(const vdAtlasEntry* entry, bool f1, bool f2, bool f16, i32 primitive) override;
    void Break() override;
    int GetClusterCount() override { return m_closed; }
    void SetCulling(bool on) override;
    void SetBlendIndex(i32 entry) override;
    void SetPaletteTable(i32 table) override;
    void SetDepthTest(bool on) override;
    void AddVertexVec(const f32 position[3], f32 u, f32 v, u8 light) override;
    // The two calls made for every face, defined here so that callers
    // holding this class inline them.
    void AddVertex(f32 x, f32 y, f32 z, f32 u, f32 v, u8 light) override
    {
        FrameRecord& f = *m_frame;
        if (f.vertices.size() >= f.vertexCapacity)
            GrowVertices(1);
        vdClusterVertex* d = f.vertices.Append(1);
        d->x = x;
        d->y = y;
        d->z = z;
        d->u = u;
        d->v = v;
        const u32 colour = light;
        std::memcpy(d->colour, &colour, 4);
        d->flags = m_flags | VDV_TEXTURED;
        d->wordA = m_wordA;
        d->wordB = m_wordB;
    }
    void AddColorVertex(f32 x, f32 y, f32 z, u32 rgba) override;
    void AddColorVertexVec(const f32 position[3], u32 rgba) override;
    void AddTriangle(i32 a, i32 b, i32 c, bool single) override
    {
        FrameRecord& f = *m_frame;
        const size_t count = single ? 3 : 6;
        if (f.indices.size() + count > f.indexCapacity)
            GrowIndices(count);
        u32* d = f.indices.Append(count);
        const u32 s = m_faceStart;
        d[0] = s + a;
        d[1] = s + b;
        d[2] = s + c;
        if (!single)
        {
            d[3] = s + c;
            d[4] = s + b;
            d[5] = s + a;
        }
    }
    void AddLine(i32 a, i32 b) override;
    bool CanSplitQuad(const i32* winding, bool heightTest) override;
    void SetAnimationTime(const u16* rotation) override;
    int AddModel(const vdModelDraw& record) override;
    int AddVoxel(const vdVoxelDraw& record) override;
    void SetViewMatrices(const zulMatrix& view, const zulMatrix& cameraWorld) override;
    void DrawRange(i32 first, i32 end) override;
    void Draw() override;
    void SetVertexColor(i32 i, u32 rgba) override;
    void Upload() override;
    int GetDrawCount() override { return (int)m_frame->drawList.size(); }

    void CloseCluster();
    void DrawCluster(int index);
    void DrawModelEntry(int index);
    void DrawVoxelEntry(int index);
    // Main thread: the executing frame's vertices and indices into the buffers.
    void UploadFrameGeometry();
    // Releases the buffers ("OnRestart"); with arrays, also the frames' arrays.
    void ReleaseBuffers();
    void OnShutdown();

    const FrameRecord& Frame(int i) const { return m_frames[i & 1]; }
    const FrameRecord& Current() const { return *m_frame; }
    // The record the main thread draws from now.
    const FrameRecord& ExecutingRecord() { return Executing(); }
    const vdCluster& OpenState() const { return m_state; }
    zulRHIBuffer* VertexBuffer() const { return m_vertexBuffer.Get(); }
    zulRHIBuffer* IndexBuffer() const { return m_indexBuffer.Get(); }
    const zulMatrix& ViewMatrix() const { return m_view; }
    const zulMatrix& CameraWorld() const { return m_cameraWorld; }

    vdSceneDrawers drawers = {};

private:
    void StartNext();
    void PushVertex(const vdClusterVertex& v);
    void PushIndex(u32 i);
    // Raise the frame's capacity (and storage) to hold count more.
    void GrowVertices(size_t count);
    void GrowIndices(size_t count);
    FrameRecord& Executing();

    FrameRecord m_frames[2];
    vdCluster m_state;
    i32 m_currentTexture = -1;
    i32 m_flags = 0;
    i32 m_wordA = 0, m_wordB = 0;
    i32 m_closed = 0;
    zulRefCountPtr<zulRHIBuffer> m_vertexBuffer, m_indexBuffer;
    u32 m_vertexBufferCapacity = 0, m_indexBufferCapacity = 0;
    u32 m_faceStart = 0;
    zulMatrix m_view, m_cameraWorld, m_cameraWorldInverse;
    FrameRecord* m_frame = &m_frames[0];
    int m_frameIndex = 0;
    // The "ClusterPixel" values last uploaded, and to which buffer.
    const void* m_lastPixelBuffer = nullptr;
    i32 m_lastPixelBlock[4] = {};
};

namespace vd
{
extern vdSceneClusterLocal* cSceneCluster;
} // namespace vd
