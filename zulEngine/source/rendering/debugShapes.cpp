// The debug-shape render resources.
#include "zulEngine/source/rendering/debugShapes.h"

#include "zulEngine/source/rhi/rhi.h"

// Corners 0 to 3 go round one face and 4 to 7 round the opposite one, with corner i joined to i +
// 4. Vertex data used with this table must keep that order. The face 0-1-2-3, for example, is made
// of the triangles 0, 1, 3 and 1, 2, 3.
const u16 zulBoundingBoxIndexBuffer::s_indices[36] = {0, 1, 3, 4, 7, 5, 0, 4, 1, 1, 5, 6, 2, 6, 7, 4, 0, 3,
                                                      1, 2, 3, 7, 6, 5, 2, 1, 6, 3, 2, 7, 7, 4, 3, 4, 5, 1};

void zulBoundingBoxIndexBuffer::InitRHI()
{
    // Needs a live zulRHI::cState. The arguments are 36 indices of 2 bytes each, matching the u16
    // table.
    m_indexBuffer =
        zulRefCountPtr<zulRHIBuffer>(zulRHI::cState->CreateIndexBuffer(s_indices, 36, 2, RBOU_STATIC));
}

namespace
{
zulGlobalRenderResource<zulBoundingBoxIndexBuffer> s_boxIndices;
// Each shape type has a map of its own, so the same key can be used for a cone and a cylinder
// without a clash.
zulGlobalRenderResource<zulVertexBufferUtilMap<zulArrowHeadVertexBuffer>> s_arrowHeads;
zulGlobalRenderResource<zulVertexBufferUtilMap<zulConeVertexBuffer>> s_cones;
zulGlobalRenderResource<zulVertexBufferUtilMap<zulSphereLineVertexBuffer>> s_sphereLines;
zulGlobalRenderResource<zulVertexBufferUtilMap<zulCylinderVertexBuffer>> s_cylinders;
zulGlobalRenderResource<zulVertexBufferUtilMap<zulCylinderLineVertexBuffer>> s_cylinderLines;
zulGlobalRenderResource<zulVertexBufferUtilMap<zulBoundingBoxLineVertexBuffer>> s_boxLines;
zulGlobalRenderResource<zulVertexBufferUtilMap<zulBoundingBoxVertexBuffer>> s_boxes;
} // namespace

// The accessors return references to file-level objects, so callers share one instance and must
// not delete it.
zulBoundingBoxIndexBuffer& zulDebugShapes::BoxIndexBuffer()
{
    return s_boxIndices;
}
zulVertexBufferUtilMap<zulArrowHeadVertexBuffer>& zulDebugShapes::ArrowHeads()
{
    return s_arrowHeads;
}
zulVertexBufferUtilMap<zulConeVertexBuffer>& zulDebugShapes::Cones()
{
    return s_cones;
}
zulVertexBufferUtilMap<zulSphereLineVertexBuffer>& zulDebugShapes::SphereLines()
{
    return s_sphereLines;
}
zulVertexBufferUtilMap<zulCylinderVertexBuffer>& zulDebugShapes::Cylinders()
{
    return s_cylinders;
}
zulVertexBufferUtilMap<zulCylinderLineVertexBuffer>& zulDebugShapes::CylinderLines()
{
    return s_cylinderLines;
}
zulVertexBufferUtilMap<zulBoundingBoxLineVertexBuffer>& zulDebugShapes::BoxLines()
{
    return s_boxLines;
}
zulVertexBufferUtilMap<zulBoundingBoxVertexBuffer>& zulDebugShapes::Boxes()
{
    return s_boxes;
}
