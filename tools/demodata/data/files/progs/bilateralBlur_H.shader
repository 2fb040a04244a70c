// The horizontal pass of the bilateral blur.
#define BLUR_DIRECTION vec2(1.0, 0.0)
#include "bilateralBlur.inc"
