// Render resources for debug shapes: the index buffer of a box (12 triangles
// over its 8 corners) and one map of shape vertex buffers per shape type,
// keyed by a number the drawing code chooses. The maps start empty and are
// emptied when the RHI is released.
//
// Usage: zulDebugShapes::BoxIndexBuffer().m_indexBuffer   // after "OnInit"
#pragma once
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/rendering/renderResource.h"
#include "zulEngine/source/rhi/rhiResources.h"

class zulBoundingBoxIndexBuffer : public zulRenderResource
{
public:
    static const u16 s_indices[36];
    void InitRHI() override;
    void ReleaseRHI() override { m_indexBuffer.Release(); }
    zulRefCountPtr<zulRHIBuffer> m_indexBuffer;
};

template <class T> class zulVertexBufferUtilMap : public zulRenderResource
{
public:
    ~zulVertexBufferUtilMap() override { m_map.Clear(); }
    void ReleaseRHI() override { m_map.Clear(); }
    zulTMap<zulSharedPtr<T>, u32> m_map;
};

// Shape vertex buffers: a vertex buffer of the shape's outline or surface.
struct zulShapeVertexBuffer
{
    zulRefCountPtr<zulRHIBuffer> vertexBuffer;
    u32 vertexCount = 0;
};
struct zulArrowHeadVertexBuffer : zulShapeVertexBuffer
{
};
struct zulConeVertexBuffer : zulShapeVertexBuffer
{
};
struct zulSphereLineVertexBuffer : zulShapeVertexBuffer
{
};
struct zulCylinderVertexBuffer : zulShapeVertexBuffer
{
};
struct zulCylinderLineVertexBuffer : zulShapeVertexBuffer
{
};
struct zulBoundingBoxLineVertexBuffer : zulShapeVertexBuffer
{
};
struct zulBoundingBoxVertexBuffer : zulShapeVertexBuffer
{
};

namespace zulDebugShapes
{
zulBoundingBoxIndexBuffer& BoxIndexBuffer();
zulVertexBufferUtilMap<zulArrowHeadVertexBuffer>& ArrowHeads();
zulVertexBufferUtilMap<zulConeVertexBuffer>& Cones();
zulVertexBufferUtilMap<zulSphereLineVertexBuffer>& SphereLines();
zulVertexBufferUtilMap<zulCylinderVertexBuffer>& Cylinders();
zulVertexBufferUtilMap<zulCylinderLineVertexBuffer>& CylinderLines();
zulVertexBufferUtilMap<zulBoundingBoxLineVertexBuffer>& BoxLines();
zulVertexBufferUtilMap<zulBoundingBoxVertexBuffer>& Boxes();
} // namespace zulDebugShapes
