// Scene captures for the benchmarks: with `test_scenecapture` N above 0, the
// Nth drawing of a renderer view that holds clusters writes what it drew to
// "scenecapture.bin" in the user folder (or `test_scenecapturefile`), once: the view's size and matrices,
// every texture its clusters bind (atlas pages, light and tint tables), the
// frame's vertex and index arrays and the clusters in draw order with their
// state, and the pixels the view's target holds afterwards. Models go in as
// draws of their own, their triangles placed and coloured as the model
// drawer does it, after the frame's vertices and indices. While armed, the
// window's composite (the slices' quads over the window) is recorded each
// frame, and the capture holds the one drawn just before the captured view:
// its quads, their pictures and the palette. A minimal program replays it all
// (bench/program). Off, it costs one cvar read per view drawn and a flag test
// per composite quad.
//
// File layout (little-endian, 32-bit fields):
//   "VSCENE2\0", view width, height, linear filter (0/1), engine pixels drawn,
//   models, voxel objects (draws left out), projection[16], model-view[16],
//   texture count, per texture: format (0 R8, 1 RGBA8), width, height, texels;
//   vertex count, vertices (36 bytes each); index count, indices;
//   draw count, per draw: primitive (0 triangles, 1 lines), culling,
//   depth test, blend entry (0 alpha, 1 multiply, 2 add, 3 none), palette
//   only, table texture, texture A, texture B, first index, index count;
//   byte count and the view's RGBA8 pixels as the back end read them back;
//   the composite: window width, height, palette texture (256 x 1 RGBA8, -1
//   without one), quad count, per quad: texture (-1: the captured view's
//   image), palette picture (1: 8-bit indices through the palette, index 0
//   left out; 0: RGBA8), blend (0/1), colour (4 bytes RGBA), x, y, width,
//   height (window pixels from the top left), u0, v0, u1, v1 (floats),
//   scissor x, y, width, height (bottom-up; width -1: none). Beams and lines
//   drawn by slices are left out.
#pragma once
#include "zulEngine/source/math/matrix.h"
#include "zulEngine/source/rendering/texture.h"

class vdContext;
class vdDisplayTexture;

// One quad of the window's composite as drawn.
struct vdCaptureQuad
{
    zulTextureRef texture;                  // a slice bitmap's texture, or
    const vdDisplayTexture* view = nullptr; // a view's image
    i32 viewWidth = 0, viewHeight = 0;
    bool palette = false, blend = false;
    u8 colour[4] = {};
    float x = 0, y = 0, width = 0, height = 0;
    float u[2] = {}, v[2] = {};
    i32 scissor[4] = {0, 0, -1, 0};
};

namespace vdSceneCapture
{
// Game thread: whether the view drawing now is the one to capture (counts
// the drawings while armed).
bool Due();
// Main thread: whether the composite's quads are being recorded (armed,
// not yet written); a composite starting over the window (forgets the last
// one's quads); one of its quads; the quads forgotten (their textures are
// about to go).
bool Recording();
void BeginComposite(int width, int height);
void AddQuad(const vdCaptureQuad& quad);
void ForgetComposite();
// Main thread, after the view's draw list ran into its targets.
void Write(vdContext* view, int eye, const zulMatrix& projection, const zulMatrix& modelView, int first,
           int end, int filter);
} // namespace vdSceneCapture
