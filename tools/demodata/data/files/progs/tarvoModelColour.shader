// Polygon models without textured polygons (body in tarvoModel.inc).
#define MODEL_LINEAR 0
#define MODEL_COLOUR 1
#include "tarvoModel.inc"
