// The vertical pass of the bilateral blur.
#define BLUR_DIRECTION vec2(0.0, 1.0)
#include "bilateralBlur.inc"
