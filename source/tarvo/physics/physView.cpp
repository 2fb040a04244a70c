// The viewpoints the renderer and the frame interpolation read: the walker's
// eye with its head lean, and the flyer's eye, angles and view matrix.
#include "source/tarvo/physics/physMath.h"
#include "source/tarvo/physics/physOptions.h"

// Column-like view matrix for the flyer, rewritten by each phys_get_state_k4 call that finds a
// flyer; on a bad handle it keeps its last contents.
fix phys_flyer_view[9];

namespace
{
// Sum of squared raw differences, stopping once it reaches limit.
bool changed_less_than(const fix* a, const fix* b, int n, i64 limit)
{
    // With a limit of 2, one value off by a raw unit sums to 1 and passes, while two such values
    // sum to 2 and fail. The early exit on a large d also keeps d * d from overflowing 64 bits.
    i64 sum = 0;
    for (int i = 0; i < n; i++)
    {
        i64 d = (i64)a[i] - (i64)b[i];
        if (d > limit || -d > limit)
            return false;
        sum += d * d;
        if (sum >= limit)
            return false;
    }
    return true;
}

PhysState last_walker_view;
fix last_flyer_words[7];
fix last_flyer_pos[3];
} // namespace

void phys_get_state_k2(i32 handle, PhysState* out)
{
    // A handle without a walker leaves *out as the caller had it.
    i32 row = phys_row_of(handle);
    if (row < 0 || phys_tag(row) != PHYS_TAG_WALKER)
        return;
    const PhysDof* s = phys_state[row];
    PhysState v = {};
    for (int d = 0; d < 6; d++)
        v.vel[d] = s[d].vel;
    v.pos[3] = s[3].pos;
    // With a rigid neck the angles pos[4] and pos[5] stay at the zero they were cleared to.
    if (phys_option_rigid_neck())
    {
        v.pos[0] = s[0].pos;
        v.pos[1] = s[1].pos;
        v.pos[2] = s[2].pos + phys_params[row].w[0];
    }
    else
    {
        fix eye[3];
        phys_walker_head_point(row, phys_state, eye);
        v.pos[0] = eye[0];
        v.pos[1] = eye[1];
        v.pos[2] = eye[2];
        // Outside mode 2 the two leans are cut to about 0.1 and 0.03 of their raw values.
        bool unscaled = phys_params[row].w[PHYS_W_MODE] == PF(2);
        v.pos[4] = unscaled ? s[4].pos : pmul(s[4].pos, 0x1999);
        v.pos[5] = unscaled ? s[5].pos : pmul(s[5].pos, 0x7AE);
    }
    // Without smoothing a change of a raw unit or so is noise: the eye
    // keeps still instead of jittering.
    if (!phys_option_smooth_viewpoint() && changed_less_than(v.pos, last_walker_view.pos, 6, 2))
    {
        *out = last_walker_view;
        // The stored view is not refreshed here, so a slow drift adds up against it until it
        // passes the limit.
        return;
    }
    last_walker_view = v;
    *out = v;
}

void phys_get_state_k4(i32 handle, PhysState* out)
{
    i32 row = phys_row_of(handle);
    if (row < 0 || phys_tag(row) != PHYS_TAG_FLYER)
        return;
    const PhysDof* s = phys_state[row];
    fix words[7];
    for (int d = 0; d < 7; d++)
        words[d] = s[d].pos;
    PhysState v = {};
    // Only the position is held still; velocities, angles and matrix come from the current state.
    if (!phys_option_smooth_viewpoint() && changed_less_than(words, last_flyer_words, 7, 2))
    {
        for (int i = 0; i < 3; i++)
            v.pos[i] = last_flyer_pos[i];
    }
    else
    {
        for (int i = 0; i < 3; i++)
            v.pos[i] = last_flyer_pos[i] = s[i].pos;
        for (int d = 0; d < 7; d++)
            last_flyer_words[d] = words[d];
    }
    for (int i = 0; i < 3; i++)
        v.vel[i] = s[i].vel;

    fix q[4] = {s[3].pos, s[4].pos, s[5].pos, s[6].pos};
    fix w = q[0], x = q[1], y = q[2], z = q[3];
    fix ww = pmul(w, w), xx = pmul(x, x), yy = pmul(y, y), zz = pmul(z, z);
    fix p = pasin(2 * (pmul(w, y) - pmul(x, z)));
    fix sp, c;
    psincos(p, &sp, &c);
    if (c >= 1 && c <= 5)
        c = 6;
    else if (c >= -5 && c <= -1)
        c = -6;
    // pacos gives 0 to pi, so the sign has to come from the matching sine term.
    fix a = pacos(pdiv(ww + xx - yy - zz, c));
    if (pmul(x, y) + pmul(z, w) < 0)
        a = -a;
    fix b = pacos(pdiv(ww - xx - yy + zz, c));
    if (pmul(z, y) + pmul(x, w) < 0)
        b = -b;
    v.pos[3] = -a;
    v.pos[4] = -p;
    v.pos[5] = -b;

    fix r[3][3];
    phys_quat_axes(q, r);
    fix* m = phys_flyer_view;
    // Each triple takes one component of axes 1, 2 and 0: component 0, then 2, then 1, the middle
    // triple with opposite signs.
    m[0] = -r[1][0];
    m[1] = -r[2][0];
    m[2] = r[0][0];
    m[3] = r[1][2];
    m[4] = r[2][2];
    m[5] = -r[0][2];
    m[6] = -r[1][1];
    m[7] = -r[2][1];
    m[8] = r[0][1];
    *out = v;
}
