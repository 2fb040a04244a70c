// Polygon models, nearest texel (body in tarvoModel.inc).
#define MODEL_LINEAR 0
#include "tarvoModel.inc"
