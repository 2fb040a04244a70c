// Clustered scene faces that are all looked up in the light tables, four texels blended
// (body in tarvoScene.inc).
#define SCENE_LINEAR 1
#define SCENE_PALETTE_ONLY 1
#include "tarvoScene.inc"
