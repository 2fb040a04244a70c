// Rebuilds the full image from two interleaved fields: rows (or columns,
// when only the width is halved) of parity f come from field f. Unit 0: the
// current field's newest texture, unit 1: the other field's newest, unit 2:
// the current field's one before. Where the current field changed since its
// previous frame, the other field's lines are stale and the pixel is
// interpolated from the current field's lines around it instead.
#include "postprocess.inc"

#ifdef SHADER_PIXEL
#define DEINTERLEAVE_MEMBERS(M) M(int, uEventAtFrameN) M(float, uWidthFrac) M(float, uHeightFrac)
UNIFORM_BLOCK_OF(PostProcess_Deinterleave, DEINTERLEAVE_MEMBERS)

POSTPROCESS_MAIN(uv, texel, fragCoord)
{
    // 1 when rows are interleaved, 0 for columns.
    float rows = step(uHeightFrac, 0.75);
    vec2 full = floor(uv / texel);
    float line = mix(full.x, full.y, rows);
    float parity = line - 2.0 * floor(line * 0.5);
    float own = 1.0 - abs(parity - float(uEventAtFrameN));
    vec2 fieldScale = vec2(uWidthFrac, uHeightFrac);
    // The field texel of this line (the neighbour lines for the others).
    vec2 fieldPixel = floor(full * fieldScale);
    vec2 fieldTexel = texel / fieldScale;
    vec2 fieldUv = (fieldPixel + vec2(0.5, 0.5)) * fieldTexel;
    vec2 lineStep = mix(vec2(fieldTexel.x, 0.0), vec2(0.0, fieldTexel.y), rows);
    vec4 current = TEX0(fieldUv);
    vec4 other = TEX1(fieldUv);
    // Lines of the current field around a line of the other one: the one
    // before has the same field index when the current field is 1.
    vec2 beforeUv = fieldUv - lineStep * float(uEventAtFrameN);
    vec2 afterUv = beforeUv + lineStep;
    vec4 interpolated = 0.5 * (TEX0(beforeUv) + TEX0(afterUv));
    vec4 change = abs(TEX0(beforeUv) - TEX2(beforeUv)) + abs(TEX0(afterUv) - TEX2(afterUv));
    float moving = step(0.1, max(max(change.r, change.g), change.b));
    vec4 filled = mix(other, interpolated, moving);
    return mix(filled, current, own);
}
#endif

#include "postprocessmain.inc"
