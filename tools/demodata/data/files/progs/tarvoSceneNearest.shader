// Clustered scene faces, nearest texel (body in tarvoScene.inc).
#define SCENE_LINEAR 0
#include "tarvoScene.inc"
