// Scene captures for the benchmarks: with `test_scenecapture` N above 0, the
// Nth drawing of a renderer view that holds clusters writes what it drew to
// "scenecapture.bin" in the user folder (or `test_scenecapturefile`), once: the view's size and matrices,
// every texture its clusters bind (atlas pages, light and tint tables), the
// frame's vertex and index arrays and the clusters in draw order with their
// state, and the pixels the view's target holds afterwards. Models go in as
// draws of their own, their triangles placed and coloured as the model
// drawer does it, after the frame's vertices and indices. A minimal program
// replays it (bench/program). Off, it costs one cvar read per view drawn.
//
// File layout (little-endian, 32-bit fields):
//   "VSCENE1\0", view width, height, linear filter (0/1), engine pixels drawn,
//   models, voxel objects (draws left out), projection[16], model-view[16],
//   texture count, per texture: format (0 R8, 1 RGBA8), width, height, texels;
//   vertex count, vertices (36 bytes each); index count, indices;
//   draw count, per draw: primitive (0 triangles, 1 lines), culling,
//   depth test, blend entry (0 alpha, 1 multiply, 2 add, 3 none), palette
//   only, table texture, texture A, texture B, first index, index count;
//   byte count and the view's RGBA8 pixels as the back end read them back.
#pragma once
#include "zulEngine/source/math/matrix.h"

class vdContext;

namespace vdSceneCapture
{
// Game thread: whether the view drawing now is the one to capture (counts
// the drawings while armed).
bool Due();
// Main thread, after the view's draw list ran into its targets.
void Write(vdContext* view, int eye, const zulMatrix& projection, const zulMatrix& modelView, int first,
           int end, int filter);
} // namespace vdSceneCapture
