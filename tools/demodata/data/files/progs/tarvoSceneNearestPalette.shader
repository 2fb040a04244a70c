// Clustered scene faces that are all looked up in the light tables, nearest texel
// (body in tarvoScene.inc).
#define SCENE_LINEAR 0
#define SCENE_PALETTE_ONLY 1
#include "tarvoScene.inc"
