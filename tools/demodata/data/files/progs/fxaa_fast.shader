// The cheaper anti-aliasing filter: a short edge walk, no sub-pixel blend.
#define FXAA_STEPS 4
#define FXAA_SUBPIXEL 0
#include "fxaa.inc"
