// Polygon models, four texels blended (body in tarvoModel.inc).
#define MODEL_LINEAR 1
#include "tarvoModel.inc"
