// The ray cast: a march through the terrain that collects the grid words it
// passes, a test of the bodies of those words against the segment, and the
// impulse on the nearest body hit.
#include "source/tarvo/physics/physMath.h"

#define PHYS_RAY_MAX_WORDS 96

namespace
{
struct RayHit
{
    i32 row;
    fix best;
    fix t;
    fix seg_sq; // |seg|^2, the same for every body
    // Rows already tested: a row sits in several cell words, and a second
    // test of it can only give the same answer.
    u32 tested[3];
};

void test_sphere(i32 row, const fix start[3], const fix seg[3], const fix c[3], fix line_radius, fix reach,
                 RayHit* hit)
{
    // Distance of c from the line through start along seg, then from start.
    fix rel[3] = {c[0] - start[0], c[1] - start[1], c[2] - start[2]};
    fix cr[3] = {pmul(seg[1], rel[2]) - pmul(seg[2], rel[1]), pmul(seg[2], rel[0]) - pmul(seg[0], rel[2]),
                 pmul(seg[0], rel[1]) - pmul(seg[1], rel[0])};
    fix q = pdiv(pdot3(cr, cr), hit->seg_sq);
    // The square root rounds to the nearest integer, so from m * m on it is
    // at least m and the distance at least m << 8, beyond the radius: the
    // root need not be taken.
    i32 m = (line_radius >> 8) + 1;
    if (line_radius <= 0 || (i64)q >= (i64)m * m)
        return;
    fix line = psqrt(q);
    if (line >= line_radius)
        return;
    fix d = psqrt(pdot3(rel, rel));
    if (d < reach && d < hit->best)
    {
        hit->best = d;
        hit->row = row;
        hit->t = d - phys_params[row].w[PHYS_W_RADIUS];
    }
}

void ray_test_cell(u32 word, i32 skip_row, const fix start[3], const fix seg[3], fix step, fix reach,
                   RayHit* hit)
{
    for (int b = 0; b < 32; b++)
    {
        if (!(word & (1u << b)))
            continue;
        for (i32 r = b; r < PHYS_MAX_BODIES && phys_row_used(r); r += 32)
        {
            if (r == skip_row || (hit->tested[r >> 5] & (1u << (r & 31))))
                continue;
            hit->tested[r >> 5] |= 1u << (r & 31);
            fix c[3] = {phys_state[r][0].pos, phys_state[r][1].pos, phys_state[r][2].pos};
            test_sphere(r, start, seg, c, phys_params[r].w[PHYS_W_RADIUS] + step, reach, hit);
            if (phys_tag(r) == PHYS_TAG_WALKER)
            {
                fix head[3];
                phys_walker_head_point(r, phys_state, head);
                test_sphere(r, start, seg, head, pmul(0xC000, phys_params[r].w[22]) + step, reach, hit);
            }
        }
    }
}

bool inside_march(fix x, fix y)
{
    return x >= 0 && x <= PF(99) && y >= 0 && y <= PF(99);
}
} // namespace

void phys_give_impulse(i32 row, const fix dir[3], fix* impact)
{
    if (!phys_row_used(row))
        return;
    fix* w = phys_params[row].w;
    fix inv_m = phys_tag(row) == PHYS_TAG_SPHERE ? w[24] : w[PHYS_W_RAY_INV_MASS];
    if (inv_m > 0xCCC && pdiv(PF(10), inv_m) < pmul(*impact, inv_m))
        *impact = pdiv(PF(10), pmul(inv_m, inv_m));
    fix scale = pmul(pmul(pmul(inv_m, PF(200)), inv_m), *impact);
    for (int i = 0; i < 3; i++)
        w[PHYS_W_IMPULSE + i] = pmul(dir[i], scale);
    w[PHYS_W_IMPULSE_FLAG] = PF(1);
    if (!phys_awake[row])
    {
        if (phys_defer_wake)
            phys_pending_wake[row] = 1;
        else
            phys_awake[row] = 1;
    }
}

i32 phys_cast_ray(fix* start, fix* dir, const fix* recoil, fix* impact, const fix* step, fix* range,
                  i32 skip_row, i32 shooter)
{
    fix steps_fix = pdiv(2 * *range, *step);
    i32 steps = steps_fix >> 16;
    fix origin[3] = {start[0], start[1], start[2]};

    if (psqrt(pdot3(dir, dir)) < 0xCCCC)
    {
        dir[0] = dir[1] = 0;
        dir[2] = PF(1);
        *range = 0x4000;
        return -1;
    }
    if (*range < 0x4000)
        *range = 0x4000;

    // The hit point lies t along the ray as given; the march step the
    // direction is scaled to below would put it next to the start.
    const fix along[3] = {dir[0], dir[1], dir[2]};
    fix half = pmul(*step, 0x8000);
    for (int i = 0; i < 3; i++)
        dir[i] = pmul(dir[i], half);

    if (!inside_march(origin[0], origin[1]))
        return -1;

    u32 words[PHYS_RAY_MAX_WORDS];
    i32 nwords = 0;
    u32 last = 0;
    fix p[3] = {origin[0], origin[1], origin[2]};
    bool blocked = false;
    i32 marched = 0;
    i32 saved_mode = phys_query_mode;
    phys_query_mode = 1;
    for (i32 i = 0; i < steps && !blocked; i++)
    {
        fix radius = *step;
        blocked = phys_terrain_probe(&p[0], &p[1], &p[2], &radius, -1) != 0;
        u32 word = phys_cell_word(p[0], p[1]);
        if (word && word != last && nwords < PHYS_RAY_MAX_WORDS)
        {
            words[nwords++] = word;
            last = word;
        }
        for (int k = 0; k < 3; k++)
            p[k] += dir[k];
        marched++;
        if (!inside_march(p[0], p[1]))
            blocked = true;
    }
    phys_query_mode = saved_mode;

    fix seg[3] = {origin[0] - p[0], origin[1] - p[1], origin[2] - p[2]};
    RayHit hit = {-1, PF(10000), 0, pdot3(seg, seg), {0, 0, 0}};
    fix reach = half * marched;
    for (i32 i = 0; i < nwords && hit.row < 0; i++)
        ray_test_cell(words[i], skip_row, origin, seg, *step, reach, &hit);

    i32 result = -1;
    if (hit.row >= 0)
    {
        phys_give_impulse(hit.row, dir, impact);
        result = phys_row_handle[hit.row];
        for (int i = 0; i < 3; i++)
            start[i] = origin[i] + pmul(along[i], hit.t);
    }
    else if (blocked)
    {
        for (int i = 0; i < 3; i++)
            start[i] = p[i] - 2 * dir[i];
    }
    else
    {
        start[0] = start[1] = start[2] = PHYS_NONE;
    }

    i32 srow = phys_row_of(shooter);
    if (srow >= 0 && phys_tag(srow) == PHYS_TAG_WALKER)
    {
        fix push = pmul(phys_params[srow].w[29], *recoil);
        phys_params[srow].w[8] = pmul(dir[0], push);
        phys_params[srow].w[9] = pmul(dir[1], push);
    }
    return result;
}
