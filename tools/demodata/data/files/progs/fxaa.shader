// Anti-aliasing filter with a long edge walk and sub-pixel blending.
#define FXAA_STEPS 12
#define FXAA_SUBPIXEL 1
#include "fxaa.inc"
