// The face protocol of the game renderer: the classic view hands each wall,
// floor and ceiling face over as a begin, one vertex per corner and an end
// with the vertex count; the faces become cluster vertices (16.16 values to
// floats, light values to light codes, packed colours to bytes) and
// one-sided triangles or lines in the current scene cluster.
#include "source/present/impRenderer/sceneCluster.h"
#include "source/present/vdAtlas.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdRenderer.h"
#include "source/libraries/3d/lib3d.h"
#include "zulEngine/source/common/zassert.h"

const i32 vdRendererLocal::kWindings[4][6] = {
    {2, 0, 1, 3, 2, 1},
    {2, 1, 0, 3, 2, 0},
    {0, 1, 2, 3, 0, 2},
    {2, 1, 0, 3, 2, 0},
};

namespace
{
const i32 kCornerDx[4] = {0, 1, 1, 0};
const i32 kCornerDz[4] = {0, 0, 1, 1};

// Set when a textured face's texture could not be found: its vertices and
// its end are dropped, so nothing of it is drawn.
bool s_skipFace = false;

const vdClassicFaceState* FaceState()
{
    return vd::ClassicView().ClassicFaceState();
}

u8 LightCode(i16 light)
{
    return (u8)((((u16)light >> 8) & 15) * 16 + 7);
}

u32 PackedToRgba(u32 c)
{
    const u32 r = (c >> 2) & 255, g = (c >> 13) & 255, b = c >> 24;
    return r | (g << 8) | (b << 16) | 0xFF000000u;
}

void Place(int corner, i32 height, const vdFaceOffset* offset, f32 out[3])
{
    const vdClassicFaceState* fs = FaceState();
    const int k = corner & 3;
    out[0] = (f32)((fs ? fs->tileY : 0) + kCornerDz[k]);
    out[1] = vd::FixToFloat(height);
    out[2] = (f32)((fs ? fs->tileX : 0) + kCornerDx[k]);
    if (offset)
    {
        if (offset->axis == 1)
            out[2] += vd::FixToFloat(offset->offset);
        else if (offset->axis == 2)
            out[0] += vd::FixToFloat(offset->offset);
    }
}

const Point3d* CurrentPoint(int point)
{
    const vdClassicFaceState* fs = FaceState();
    return fs ? fs->points[point & 3] : nullptr;
}

void TexturedVertex(const Point3d* p, int corner, i32 height, const vdFaceOffset* offset)
{
    if (s_skipFace || !p)
        return;
    f32 pos[3];
    Place(corner, height, offset, pos);
    vd::cSceneCluster->AddVertexVec(pos, p->u / 256.f, p->v / 256.f, LightCode(p->i));
}

void FlatVertex(const Point3d* p, int corner, i32 height, const vdFaceOffset* offset)
{
    if (!p)
        return;
    f32 pos[3];
    Place(corner, height, offset, pos);
    vd::cSceneCluster->AddColorVertexVec(pos, PackedToRgba(lib3d_point_rgb(p)));
}

// The atlas entry of the current texture with its animation frame and
// detail level; null (after the assertion) when the texture or its
// animation group lies outside the level's tables.
const vdAtlasEntry* CurrentTextureEntry()
{
    const vdClassicFaceState* fs = FaceState();
    if (!fs)
        return nullptr;
    vdClassicView& view = vd::ClassicView();
    i32 count = 0;
    const u8* table = view.ClassicTextureTable(&count);
    // Without a texture table (no level) there is nothing to find.
    if (!table)
        return nullptr;
    const i32 t = fs->texture;
    zulAssert(t >= 0 && t < count);
    if (t < 0 || t >= count)
        return nullptr;
    const u8* row = table + 11 * t;
    const i16 distance = (i16)(row[4] | (row[5] << 8));
    const i32 detail = view.ClassicDetailForDistance(distance);
    const i32 group = (i8)row[9];
    i32 frame = (i8)row[10];
    i32 groupCount = 0;
    const u8* groups = view.ClassicAnimGroups(&groupCount);
    zulAssert(groups && group >= 0 && group < groupCount);
    if (!groups || group < 0 || group >= groupCount)
        return nullptr;
    frame += (i8)groups[2 * group];
    const i32 frames = groups[2 * group + 1];
    if (frames != 0)
        frame %= frames;
    return vd::cAtlas->GetTextureEntry(t + frame, detail);
}
} // namespace

void vdRendererLocal::SelectPolyTexture(vdRendererLocal* renderer, int flag)
{
    if (flag == 0 && renderer)
        renderer->SetStarsInView();
    const vdAtlasEntry* entry = CurrentTextureEntry();
    s_skipFace = entry == nullptr;
    vd::cSceneCluster->SetTexture(entry, true, true, (flag ^ 1) != 0, 0);
}

void vdRendererLocal::EmitPolyTriangles(int count, int winding)
{
    if (s_skipFace)
        return;
    const i32* w = kWindings[winding & 3];
    vdSceneClusterLocal* c = vd::cSceneCluster;
    if (count == 4 && c->CanSplitQuad(w, true))
    {
        c->AddTriangle(w[0], w[1], 4, true);
        c->AddTriangle(w[1], w[2], 4, true);
        c->AddTriangle(w[2], w[3], 4, true);
        c->AddTriangle(w[3], w[0], 4, true);
        return;
    }
    EmitPolyQuad(count, winding);
}

void vdRendererLocal::EmitPolyQuad(int count, int winding)
{
    if (count < 3)
        return;
    const i32* w = kWindings[winding & 3];
    vd::cSceneCluster->AddTriangle(w[0], w[1], w[2], true);
    if (count == 4)
        vd::cSceneCluster->AddTriangle(w[3], w[4], w[5], true);
}

void vdRendererLocal::EmitPolyOutline(int count, int winding)
{
    if (count < 3)
        return;
    const i32* w = kWindings[winding & 3];
    vdSceneClusterLocal* c = vd::cSceneCluster;
    c->AddLine(w[0], w[1]);
    c->AddLine(w[1], w[2]);
    if (count == 3)
        c->AddLine(w[2], w[0]);
    else
    {
        c->AddLine(w[2], w[3]);
        c->AddLine(w[3], w[0]);
    }
}

void vdRendererLocal::BeginLines()
{
    s_skipFace = false;
    vd::cSceneCluster->SetTexture(nullptr, false, false, false, 1);
}

void vdRendererLocal::BeginFlat()
{
    s_skipFace = false;
    vd::cSceneCluster->SetTexture(nullptr, false, false, false, 0);
}

void vdRendererLocal::AddPointVertex(int corner, i32 height, int point)
{
    TexturedVertex(CurrentPoint(point), corner, height, nullptr);
}

void vdRendererLocal::AddFaceVertex(const Point3d* point, int corner, i32 height, const vdFaceOffset* offset)
{
    TexturedVertex(point, corner, height, offset);
}

void vdRendererLocal::AddFlatPointVertex(int corner, i32 height, int point)
{
    FlatVertex(CurrentPoint(point), corner, height, nullptr);
}

void vdRendererLocal::AddFlatFaceVertex(const Point3d* point, int corner, i32 height,
                                        const vdFaceOffset* offset)
{
    FlatVertex(point, corner, height, offset);
}
