// A Gaussian blur of the texture on unit 0 in one pass over a square of
// taps. uParams: the texture's width and height, the radius in texels (up
// to 8) and the distance between taps in texels.
#include "postprocess.inc"

#ifdef SHADER_PIXEL
#ifdef HLSL
float4 uParams;
#else
uniform vec4 uParams;
#endif

vec4 PixelMain(vec2 uv, vec2 texel, vec2 fragCoord)
{
    float radius = clamp(uParams.z, 0.0, 8.0);
    vec2 tap = vec2(uParams.w, uParams.w) / uParams.xy;
    float sigma = max(radius * 0.5, 0.5);
    vec4 sum = vec4(0.0, 0.0, 0.0, 0.0);
    float total = 0.0;
    for (int y = -8; y <= 8; ++y)
    {
        for (int x = -8; x <= 8; ++x)
        {
            float inside = step(abs(float(x)), radius) * step(abs(float(y)), radius);
            float w = inside * exp(-float(x * x + y * y) / (2.0 * sigma * sigma));
            sum += TEX0(uv + vec2(float(x), float(y)) * tap) * w;
            total += w;
        }
    }
    return sum / total;
}
#endif

#include "postprocessmain.inc"
