// The game renderer's object drawing: boxes, shaded and textured bitmaps,
// billboards, tetrahedra and the player markers become cluster geometry in
// the object's frame; models and voxel objects become draw records that
// their own units draw from the cluster draw list.
#include <cstdlib>
#include <cstring>

#include "source/present/impRenderer/sceneCluster.h"
#include "source/present/vdAtlas.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderer.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/3d/lib3d.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rhi/rhi.h"

extern zulCvar skip_last_pixels;

namespace
{
enum
{
    TRIANGLES = 0,
    LINES = 1,
};

// Corner numbers follow BoxCorners: 0 to 3 run round the low y face and 4 to 7 lie above them in
// the same order. The triangles are added as one-sided, so the order within each triple decides
// which side shows.
const i32 kBoxTriangles[12][3] = {{3, 1, 2}, {3, 0, 1}, {4, 6, 5}, {4, 7, 6}, {7, 0, 3}, {7, 4, 0},
                                  {6, 3, 2}, {6, 7, 3}, {5, 2, 1}, {5, 6, 2}, {4, 1, 0}, {4, 5, 1}};

// Multiplies a row vector by the matrix, with the translation in elements 12 to 14. No w is
// computed, so it suits rotations, scales and moves but not a projection.
void Transform(const zulMatrix& m, f32 x, f32 y, f32 z, f32 out[3])
{
    for (int c = 0; c < 3; c++)
        out[c] = x * m.m[c] + y * m.m[4 + c] + z * m.m[8 + c] + m.m[12 + c];
}

u32 ToRgba(const u8 c[4])
{
    return (u32)c[0] | ((u32)c[1] << 8) | ((u32)c[2] << 16) | ((u32)c[3] << 24);
}

u32 LightTableColour(int index, int light)
{
    u8 c[4] = {};
    vd::cPalette->GetShadedColor(c, index, light);
    return ToRgba(c);
}

// Colour of the first pass of a see-through shape, drawn under blend index 1. Callers negate their
// colour code first, so the slot arrives positive.
u32 FilterColour(int slot, int light)
{
    u8 c[4] = {};
    vd::cPalette->GetLitColorAlt(c, slot, light);
    return ToRgba(c);
}

// Colour of the second pass over the same shape, drawn under blend index 2 after FilterColour's
// pass.
u32 AddColour(int slot, int light)
{
    u8 c[4] = {};
    vd::cPalette->GetLitColor(c, slot, light);
    return ToRgba(c);
}

u8 LightCode(int light)
{
    // Keeps bits 8 to 11 of the light value and spreads the 16 levels over a byte: 0x0300 gives 3
    // * 16 + 7 = 55. Higher bits are dropped, so 0x1000 gives 7 again.
    return (u8)(((light >> 8) & 15) * 16 + 7);
}

// The outputs come in the order pitch, heading, bank, which is the order SetObjectMatrix takes
// them. The shift turns a quarter turn of 64 into 16384.
void ObjectAngles(const vdObjectPose& pose, i32* a, i32* b, i32* c)
{
    *a = pose.pitch << 8;
    *b = pose.heading << 8;
    *c = pose.bank << 8;
}

void Warn(const char* text)
{
    // The text goes through "%s" so that a percent sign in it is not read as a format. Without an
    // application object the warning is dropped.
    if (zulPlatform::cApp)
        zulPlatform::cApp->Warning("%s", text);
}

// The 8 box corners from a corner and the sizes, through the object matrix.
void BoxCorners(const zulMatrix& m, const i32 corner[3], i32 width, i32 depth, i32 height, f32 out[8][3])
{
    const f32 x0 = vd::FixToFloat(corner[0]), y0 = vd::FixToFloat(corner[1]), z0 = vd::FixToFloat(corner[2]);
    // Width runs along x, height along y and depth along z, although the parameters come as width,
    // depth, height.
    const f32 x1 = x0 + vd::FixToFloat(width), y1 = y0 + vd::FixToFloat(height),
              z1 = z0 + vd::FixToFloat(depth);
    // k & 3 walks round the rectangle and k < 4 picks the low y, so corner 6 is (x1, y1, z1).
    // kBoxTriangles and the face table of DrawTexturedBox depend on this order.
    const f32 xs[4] = {x0, x0, x1, x1}, zs[4] = {z0, z1, z1, z0};
    for (int k = 0; k < 8; k++)
        Transform(m, xs[k & 3], k < 4 ? y0 : y1, zs[k & 3], out[k]);
}

void ColouredBox(const f32 corners[8][3], u32 rgba, bool f16)
{
    vdSceneClusterLocal* c = vd::cSceneCluster;
    // The texture has to be set before the vertices: the indices passed to AddTriangle below count
    // from the first vertex added after it.
    c->SetTexture(nullptr, false, false, f16, TRIANGLES);
    for (int k = 0; k < 8; k++)
        c->AddColorVertexVec(corners[k], rgba);
    for (const auto& t : kBoxTriangles)
        c->AddTriangle(t[0], t[1], t[2], true);
}

// Tetrahedron corners of size s (16.16) through the object matrix.
void Tetrahedron(const zulMatrix& m, i32 s, f32 out[4][3])
{
    // The factor 56033 / 32768 is about 1.71. The product is taken in 64 bits because a size of
    // 1.0 (65536) already overflows 32. That size gives the corners (0, -2, 0), (0, 1, 2), (-1.71,
    // 1, -1) and (1.71, 1, -1).
    const i32 e = (i32)(((i64)s * 56033) >> 15);
    const f32 fs = vd::FixToFloat(s), fe = vd::FixToFloat(e);
    Transform(m, 0.f, -2 * fs, 0.f, out[0]);
    Transform(m, 0.f, fs, 2 * fs, out[1]);
    Transform(m, -fe, fs, -fs, out[2]);
    Transform(m, fe, fs, -fs, out[3]);
}
// A model's or a voxel object's draw record at the object's place and pose
// (the pose's angles are 8-bit turns, the record's 16-bit).
template <class Draw> void PlaceDraw(Draw& r, const i32 position[3], const vdObjectPose& pose)
{
    r.x = position[0];
    r.y = position[1];
    r.z = position[2];
    r.angleY = pose.heading << 8;
    r.angleX = pose.pitch << 8;
    r.angleZ = pose.bank << 8;
}

} // namespace

// Draws the box in one pass for codes from -128 up and in two blended passes for codes below that.
// The corner is relative to the object, while the position and pose go into the object matrix.
void vdRendererLocal::DrawShadedBox(const i32 corner[3], const i32 position[3], const vdObjectPose& pose,
                                    int colour, i32 width, i32 depth, i32 height, int light)
{
    i32 a, b, c;
    ObjectAngles(pose, &a, &b, &c);
    // SetObjectMatrix must run before BoxCorners, which reads m_objectMatrix.
    SetObjectMatrix(position, a, b, c);
    const i32 fill = vd::ClassicView().ClassicCanvasFillType();
    // The light value counts only under canvas fill type 1; under any other type the box takes its
    // colour at light 0.
    if (fill != 1)
        light = 0;
    // Code 0 is turned into -255 before the range test, so it takes the two-pass path with slot
    // 255.
    if (colour == 0)
        colour = -255;
    f32 corners[8][3];
    BoxCorners(m_objectMatrix, corner, width, depth, height, corners);
    if (colour >= -128)
    {
        ColouredBox(corners, LightTableColour(colour, light), false);
        return;
    }
    vdSceneClusterLocal* cl = vd::cSceneCluster;
    // A code of -200 draws the box twice with slot 200, first with the filter colour and then with
    // the added colour. Both passes send the same corners, and index 0 is put back so that later
    // geometry does not inherit the blending.
    cl->SetBlendIndex(1);
    ColouredBox(corners, FilterColour(-colour, light), true);
    cl->SetBlendIndex(2);
    ColouredBox(corners, AddColour(-colour, light), true);
    cl->SetBlendIndex(0);
}

void vdRendererLocal::DrawTexturedBox(const vdAtlasEntry* textureA, const vdAtlasEntry* textureB,
                                      const i32 corner[3], const i32 position[3], const vdObjectPose& pose,
                                      i32 width, i32 depth, i32 height, int light, i32 heightOffset)
{
    i32 a, b, c;
    ObjectAngles(pose, &a, &b, &c);
    SetObjectMatrix(position, a, b, c);
    // The offset is added before the object matrix is applied, so it tilts with the pose.
    // DrawBillboard instead adds its offset to the world position.
    const i32 raised[3] = {corner[0], corner[1] + heightOffset, corner[2]};
    f32 k[8][3];
    BoxCorners(m_objectMatrix, raised, width, depth, height, k);
    // Faces of four corners: bottom and top (constant y) take texture B.
    static const i32 kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4},
                                     {3, 2, 6, 7}, {2, 1, 5, 6}, {1, 0, 4, 5}};
    static const f32 kU[4] = {0.f, 1.f, 1.f, 0.f}, kV[4] = {0.f, 0.f, 1.f, 1.f};
    const u8 code = LightCode(light);
    vdSceneClusterLocal* cl = vd::cSceneCluster;
    for (int f = 0; f < 6; f++)
    {
        // Setting the texture again for each face restarts the vertex count, which is why every
        // face can use the indices 0 to 3.
        cl->SetTexture(f < 2 ? textureB : textureA, false, false, false, TRIANGLES);
        for (int v = 0; v < 4; v++)
            cl->AddVertexVec(k[kFaces[f][v]], kU[v], kV[v], code);
        cl->AddTriangle(0, 1, 2, true);
        cl->AddTriangle(0, 2, 3, true);
    }
}

void vdRendererLocal::DrawModel(int model, const i32 position[3], const vdObjectPose& pose, int flag,
                                int value)
{
    vdModelDraw r = {};
    PlaceDraw(r, position, pose);
    r.model = model;
    r.palette = m_modelPalette;
    // The record is cleared first, so without the flag the value is 0 whatever the caller passed.
    r.value = flag ? value : 0;
    vdSceneDrawers& d = vd::cSceneCluster->drawers;
    // Without a count function the model is refused in the same way as one with a negative count.
    // A count of 0 is valid and leaves the parameters zero.
    const i32 n = d.modelParamCount ? d.modelParamCount(model) : -1;
    zulAssert(n >= 0 && "index < m_dwSize");
    if (n < 0)
        return;
    const u8* params = vd::ClassicView().ClassicObjectParams();
    // The copy stops at 32 bytes: a count of 40 copies 32, and a count of 10 leaves the rest at
    // zero.
    if (params && n > 0)
        std::memcpy(r.params, params, (size_t)(n < 32 ? n : 32));
    vd::cSceneCluster->AddModel(r);
}

void vdRendererLocal::DrawVoxelObject(const i32 position[3], const vdObjectPose& pose, int voxel, int p0,
                                      int p1, int p2)
{
    vdVoxelDraw r = {};
    PlaceDraw(r, position, pose);
    r.voxel = voxel;
    r.params[0] = p0;
    r.params[1] = p1;
    r.params[2] = p2;
    vd::cSceneCluster->AddVoxel(r);
}

// Builds the quad in the object's z = 0 plane, then lets the shading code choose: 255 draws the
// texture, 1 to 254 one flat colour, 0 and codes below -128 two blended passes, and -128 to -1
// nothing. The corners are used only for the light of the textured case.
void vdRendererLocal::DrawShadedBitmap(const vdAtlasEntry* entry, const i32 position[3], const i32 offset[2],
                                       const vdObjectPose& pose, i32 width, i32 height, int,
                                       const GfxBitmap* bitmap, int shading, Point3d* const corners[4],
                                       int light)
{
    i32 a, b, c;
    ObjectAngles(pose, &a, &b, &c);
    SetObjectMatrix(position, a, b, c);
    const f32 ox = vd::FixToFloat(offset[0]), oy = vd::FixToFloat(offset[1]);
    const f32 w = vd::FixToFloat(width), h = vd::FixToFloat(height);
    f32 q[4][3];
    Transform(m_objectMatrix, ox, oy, 0.f, q[0]);
    Transform(m_objectMatrix, ox + w, oy, 0.f, q[1]);
    Transform(m_objectMatrix, ox + w, oy + h, 0.f, q[2]);
    Transform(m_objectMatrix, ox, oy + h, 0.f, q[3]);
    const bool twoSided = pose.twoSided;
    vdSceneClusterLocal* cl = vd::cSceneCluster;
    if (shading == 255)
    {
        if (!entry)
            return;
        if (entry->kind == vdAtlasEntry::KIND_VIEW)
        {
            static const f32 kU[4] = {0.f, 1.f, 1.f, 0.f};
            static const f32 kV[4] = {0.f, 0.f, 1.f, 1.f}, kVUp[4] = {1.f, 1.f, 0.f, 0.f};
            // A rendered view is stored with its rows the other way up under OpenGL, so v is
            // flipped there and the picture stands upright on each back end.
            const f32* v = (zulRHI::cCtx && zulRHI::cCtx->IsOpenGL()) ? kVUp : kV;
            cl->SetTexture(entry, false, false, false, TRIANGLES);
            for (int k = 0; k < 4; k++)
                cl->AddVertexVec(q[k], kU[k], v[k], 0);
            cl->AddTriangle(0, 2, 1, true);
            cl->AddTriangle(0, 3, 2, true);
            return;
        }
        // Bit 0 of the bitmap's flags decides this argument; with no bitmap given it counts as
        // set.
        const bool f16 = bitmap ? (bitmap->flags & 1) != 0 : true;
        cl->SetTexture(entry, false, false, f16, TRIANGLES);
        static const f32 kU[4] = {0.f, 1.f, 1.f, 0.f}, kV[4] = {0.f, 0.f, 1.f, 1.f};
        for (int k = 0; k < 4; k++)
            cl->AddVertexVec(q[k], kU[k], kV[k],
                             corners && corners[k] ? LightCode(corners[k]->i) : LightCode(0));
        const i32* w3 = kWindings[3];
        // Index 4 in the fan is not one of the four corners added above. It may be used only after
        // CanSplitQuad has returned true; otherwise the quad is drawn as the two plain triangles
        // of the winding table.
        if (cl->CanSplitQuad(w3, false))
        {
            static const i32 kFan[4][3] = {{2, 1, 4}, {1, 0, 4}, {0, 3, 4}, {3, 2, 4}};
            for (const auto& t : kFan)
                cl->AddTriangle(t[0], t[1], t[2], !twoSided);
        }
        else
        {
            cl->AddTriangle(w3[0], w3[1], w3[2], !twoSided);
            cl->AddTriangle(w3[3], w3[4], w3[5], !twoSided);
        }
        return;
    }
    // This comes before the range test below, so code 0 becomes slot 255 of the two-pass path.
    if (shading == 0)
        shading = -255;
    if (shading >= -128 && shading < 0)
    {
        // These codes have no drawing of their own. Ending the whole game
        // over one odd quad would be out of all proportion: the quad is
        // skipped and the code reported once, and the rest of the frame
        // draws on.
        if (!m_warnedShading)
            Warn("Shading mode not implemented (-128 <= pc < 0)\n");
        m_warnedShading = 1;
        return;
    }
    // Draws the flat quad once in the given colour. It sets the texture itself, so the indices
    // start from 0 again in the second blended pass.
    auto pass = [&](u32 rgba)
    {
        cl->SetTexture(nullptr, false, false, true, TRIANGLES);
        for (int k = 0; k < 4; k++)
            cl->AddColorVertexVec(q[k], rgba);
        cl->AddTriangle(0, 2, 1, true);
        cl->AddTriangle(0, 3, 2, true);
        if (twoSided)
        {
            // The same two triangles with their corners reversed, 0 2 1 becoming 1 2 0, so the
            // quad shows from behind as well.
            cl->AddTriangle(1, 2, 0, true);
            cl->AddTriangle(2, 3, 0, true);
        }
    };
    if (shading > 0)
    {
        pass(LightTableColour(shading, light));
        return;
    }
    // The filter pass has to come before the add pass, and index 0 afterwards ends the blending
    // for whatever is drawn next.
    cl->SetBlendIndex(1);
    pass(FilterColour(-shading, light));
    cl->SetBlendIndex(2);
    pass(AddColour(-shading, light));
    cl->SetBlendIndex(0);
}

// Draws an upright picture that faces the view by starting from the current view's billboard
// matrix, so there must be a current view. The position is the point where the anchor pixel lands.
void vdRendererLocal::DrawBillboard(const vdAtlasEntry* entry, int, int translucent, const i32 position[3],
                                    int light, i32 heightOffset, int doubleSize, int anchorX, int anchorY)
{
    zulAssert(entry != nullptr && "pAtlasTex != nullptr");
    if (!entry || !m_current)
        return;
    const i32 g = entry->width, h = entry->height, m = entry->mip;
    if (g <= 0 || h <= 0)
        return;
    if (anchorX > 0 || anchorY > 0)
    {
        // Anchors arrive in source pixels, while width and height count atlas texels, of which 1
        // << m make one source pixel.
        anchorX <<= m;
        anchorY <<= m;
    }
    else
    {
        // With no anchor given the picture stands on the middle of its bottom row: a 64 by 64
        // entry with m = 1 gets the anchor (32, 62).
        anchorY = h - (1 << m);
        anchorX = ((g >> m) / 2) << m;
    }
    // World size of one atlas texel. A source pixel measures 341 / 32768, about 0.0104, at any
    // detail level, because the division by 1 << m cancels the extra texels; 64 source pixels span
    // about 0.67.
    const f32 j = (doubleSize ? 2.f : 1.f) / (f32)(1 << m) * 341.f / 32768.f;
    const f32 local[4][2] = {{-j * anchorX, -j * anchorY},
                             {j * (g - anchorX), -j * anchorY},
                             {j * (g - anchorX), j * (h - anchorY)},
                             {-j * anchorX, j * (h - anchorY)}};
    const i32 raised[3] = {position[0], position[1] + heightOffset, position[2]};
    const zulMatrix place = m_current->billboard * T(vd::FixToFloat(raised[0]), vd::FixToFloat(raised[1]),
                                                     vd::FixToFloat(raised[2]));
    f32 q[4][3];
    for (int k = 0; k < 4; k++)
        Transform(place, local[k][0], local[k][1], 0.f, q[k]);
    f32 umax = 1.f, vmax = 1.f;
    if (skip_last_pixels.GetBool())
    {
        // Leaves out one source pixel at the right and the bottom: width 64 with m = 1 ends at 62
        // / 64. The quad keeps its size, so the remaining texels stretch slightly.
        umax = (f32)(g - (1 << m)) / (f32)g;
        vmax = (f32)(h - (1 << m)) / (f32)h;
    }
    const f32 us[4] = {0.f, umax, umax, 0.f}, vs[4] = {0.f, 0.f, vmax, vmax};
    const u8 code = LightCode(light);
    vdSceneClusterLocal* cl = vd::cSceneCluster;
    auto quad = [&]
    {
        cl->SetTexture(entry, false, false, true, TRIANGLES);
        for (int k = 0; k < 4; k++)
            cl->AddVertexVec(q[k], us[k], vs[k], code);
        cl->AddTriangle(0, 2, 1, true);
        cl->AddTriangle(0, 3, 2, true);
    };
    if (!translucent)
    {
        quad();
        return;
    }
    // The see-through picture is drawn twice, with palette table 3 under blend index 1 and then
    // table 2 under index 2. Table 1 and index 0 are set at the end for the geometry that follows.
    cl->SetPaletteTable(3);
    cl->SetBlendIndex(1);
    quad();
    cl->SetPaletteTable(2);
    cl->SetBlendIndex(2);
    quad();
    cl->SetPaletteTable(1);
    cl->SetBlendIndex(0);
}

void vdRendererLocal::DrawTetrahedron(int index, i32 size, const i32 position[3], int heading)
{
    // The heading goes in unshifted, so it is expected in 16-bit turns and not in the 8-bit turns
    // of a pose.
    SetObjectMatrix(position, 0, heading, 0);
    f32 v[4][3];
    Tetrahedron(m_objectMatrix, size, v);
    u8 c[4] = {};
    vd::cPalette->GetShadedColorOfSet(c, 0, index, 0);
    vdSceneClusterLocal* cl = vd::cSceneCluster;
    cl->SetTexture(nullptr, false, false, false, LINES);
    for (int k = 0; k < 4; k++)
        cl->AddColorVertexVec(v[k], ToRgba(c));
    // Each pair of the four corners is joined once.
    static const i32 kEdges[6][2] = {{1, 0}, {2, 0}, {3, 0}, {1, 2}, {2, 3}, {3, 1}};
    for (const auto& e : kEdges)
        cl->AddLine(e[0], e[1]);
}

void vdRendererLocal::DrawTetrahedronPair(int colour, i32 size, const i32 position[3], const i32 angles[3])
{
    SetObjectMatrix(position, angles[0], angles[1], angles[2]);
    f32 v[8][3];
    Tetrahedron(m_objectMatrix, size, v);
    // The negative size mirrors the second tetrahedron through the centre and makes it four times
    // as large. Its corners take the indices 4 to 7.
    Tetrahedron(m_objectMatrix, -4 * size, v + 4);
    vdSceneClusterLocal* cl = vd::cSceneCluster;
    cl->SetTexture(nullptr, false, false, false, LINES);
    for (int k = 0; k < 8; k++)
    {
        const int code = k < 4 ? -colour : -colour - 4;
        // Colour 88 gives the first four corners a random index from 88 to 91 and the others one
        // from 92 to 95, rolled again on each call. A colour of -10 gives the fixed indices 10 and
        // 6.
        const int index = code < 1 ? -code + (std::rand() & 3) : code;
        cl->AddColorVertexVec(v[k], LightTableColour(index, 0));
    }
    // Each outer corner is joined to the three inner corners other than its own counterpart (4 to
    // 1, 2 and 3, for example). The tetrahedra's own edges are not drawn.
    static const i32 kEdges[12][2] = {{0, 6}, {1, 6}, {3, 6}, {0, 7}, {1, 7}, {2, 7},
                                      {0, 5}, {2, 5}, {3, 5}, {1, 4}, {2, 4}, {3, 4}};
    for (const auto& e : kEdges)
        cl->AddLine(e[0], e[1]);
}

void vdRendererLocal::DrawPlayerMarkers()
{
    i32 pos[3] = {}, angles[3] = {};
    if (!vd::ClassicView().PlayerPhysicsState(pos, angles))
        return;
    f32 half;
    // The bit pattern is a float just below 0.2, copied with memcpy because reading an integer
    // through a float pointer is undefined.
    const u32 bits = 0x3E4CCC00u;
    std::memcpy(&half, &bits, 4);
    const u32 rgba = LightTableColour(88, 0);
    const f32 x = vd::FixToFloat(pos[0]), y = vd::FixToFloat(pos[1]), z = vd::FixToFloat(pos[2]);
    // The cast to 16 bits wraps negative angles into one turn before the change to radians: 16384
    // gives about 1.571.
    const f32 heading = (f32)(u16)angles[0] / 65536.f * 6.28318530718f;
    vdSceneClusterLocal* cl = vd::cSceneCluster;
    cl->SetDepthTest(true);
    cl->SetTexture(nullptr, false, false, false, LINES);
    // The third physics coordinate becomes a negated y and the second becomes z. The cube sits 0.5
    // further along y than the pyramid.
    const zulMatrix cube = RY(heading) * T(x, 0.5f - z, y);
    f32 v[8][3];
    // Bits 0, 1 and 2 of k choose the sign of x, y and z, so the edges below join corners that
    // differ in one bit.
    for (int k = 0; k < 8; k++)
        Transform(cube, (k & 1) ? half : -half, (k & 2) ? half : -half, (k & 4) ? half : -half, v[k]);
    for (int k = 0; k < 8; k++)
        cl->AddColorVertexVec(v[k], rgba);
    static const i32 kCube[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                     {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : kCube)
        cl->AddLine(e[0], e[1]);
    // Setting the texture again starts a new vertex count, so the pyramid's edges can begin at 0,
    // its tip.
    cl->SetTexture(nullptr, false, false, false, LINES);
    const zulMatrix pyramid = RY(heading) * T(x, -z, y);
    f32 p[5][3];
    Transform(pyramid, 0.f, -half, 0.f, p[0]);
    Transform(pyramid, -half, half, -half, p[1]);
    Transform(pyramid, half, half, -half, p[2]);
    Transform(pyramid, half, half, half, p[3]);
    Transform(pyramid, -half, half, half, p[4]);
    for (int k = 0; k < 5; k++)
        cl->AddColorVertexVec(p[k], rgba);
    static const i32 kPyramid[8][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {2, 3}, {3, 4}, {4, 1}};
    for (const auto& e : kPyramid)
        cl->AddLine(e[0], e[1]);
    // The depth test was switched on for the markers alone, so every path past that call has to
    // end here.
    cl->SetDepthTest(false);
}
