// Clustered scene faces, four texels blended (body in tarvoScene.inc).
#define SCENE_LINEAR 1
#include "tarvoScene.inc"
