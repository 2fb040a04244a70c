// Creation, parameter read-back and rewrite, and the control operations of
// the three body models.
#include <algorithm>
#include <cstdint>

#include "source/tarvo/physics/physMath.h"

#define FIX_0_3 0x4CCC
#define FIX_0_4 0x6666
#define FIX_1_5 0x18000
#define FIX_HALF_PI 0x19219
#define FIX_PI 0x3243F

void phys_quat_axes(const fix q[4], fix r[3][3])
{
    fix w = q[0], x = q[1], y = q[2], z = q[3];
    fix xx = pmul(x, x), yy = pmul(y, y), zz = pmul(z, z);
    fix xy = pmul(x, y), xz = pmul(x, z), yz = pmul(y, z);
    fix wx = pmul(w, x), wy = pmul(w, y), wz = pmul(w, z);
    r[0][0] = PF(1) - 2 * (yy + zz);
    r[0][1] = 2 * (xy + wz);
    r[0][2] = 2 * (xz - wy);
    r[1][0] = 2 * (xy - wz);
    r[1][1] = PF(1) - 2 * (xx + zz);
    r[1][2] = 2 * (yz + wx);
    r[2][0] = 2 * (xz + wy);
    r[2][1] = 2 * (yz - wx);
    r[2][2] = PF(1) - 2 * (xx + yy);
}

void phys_to_body(const fix r[3][3], const fix v[3], fix out[3])
{
    fix t[3];
    for (int i = 0; i < 3; i++)
        t[i] = pdot3(r[i], v);
    out[0] = t[0];
    out[1] = t[1];
    out[2] = t[2];
}

void phys_to_world(const fix r[3][3], const fix v[3], fix out[3])
{
    fix t[3];
    for (int i = 0; i < 3; i++)
        t[i] = pmul(r[0][i], v[0]) + pmul(r[1][i], v[1]) + pmul(r[2][i], v[2]);
    out[0] = t[0];
    out[1] = t[1];
    out[2] = t[2];
}

void phys_walker_head_point(i32 row, PhysDof (*table)[PHYS_MAX_DOF], fix out[3])
{
    fix sh, ch, s4, c4, s5, c5;
    psincos(table[row][3].pos, &sh, &ch);
    psincos(table[row][4].pos, &s4, &c4);
    psincos(table[row][5].pos, &s5, &c5);
    fix h = phys_params[row].w[0];
    fix fwd = pmul(s4, h);
    fix side = pmul(s5, pmul(-FIX_1_5, h));
    out[0] = table[row][0].pos + pmul(fwd, ch) - pmul(side, sh);
    out[1] = table[row][1].pos + pmul(fwd, sh) + pmul(side, ch);
    out[2] = table[row][2].pos + pmul(h, pmul(c4, c5));
}

// The first free row, or -1 when the table is full.
static i32 free_row()
{
    for (i32 row = 0; row < PHYS_MAX_BODIES; row++)
        if (!phys_row_used(row))
            return row;
    return -1;
}

static i32 free_handle()
{
    for (i32 h = phys_first_handle < 0 ? 0 : phys_first_handle; h < PHYS_MAX_BODIES; h++)
        if (phys_handle_row[h] < 0)
            return h;
    return -1;
}

// The shared part of creation: the degrees, constants and bookkeeping of a
// new row, after the caller checked that a row and a handle are free.
static i32 add_row(i32 row, i32 handle, const PhysDof* dofs, i32 ndof, const fix* consts, fix tag,
                   PhysDerivFn fn, fix radius)
{
    for (int d = 0; d < PHYS_MAX_DOF; d++)
    {
        PhysDof v = d < ndof ? dofs[d] : PhysDof{PHYS_NONE, PHYS_NONE, PHYS_NONE};
        if (d < ndof)
            v.acc = 0;
        phys_state[row][d] = v;
        phys_scratch[row][d] = v;
        phys_k1[row][d] = phys_k2[row][d] = phys_k3[row][d] = phys_k4[row][d] = 0;
    }
    fix* w = phys_params[row].w;
    // Model words and controls start at zero: a leftover empty value would
    // read as a contact-disable word or a drive.
    for (int i = 0; i < PHYS_W_CONST; i++)
        w[i] = 0;
    for (int i = 0; i < 10; i++)
        w[PHYS_W_CONST + i] = consts[i];
    w[PHYS_W_TAG] = tag;
    w[PHYS_W_RADIUS] = radius;
    for (int i = 0; i < 4; i++)
        w[PHYS_W_IMPULSE + i] = 0;
    w[PHYS_W_PARTNER] = PHYS_NO_PARTNER;
    w[PHYS_W_REMOVE] = 0;
    phys_deriv_fn[row] = fn;
    phys_awake[row] = 1;
    phys_pending_wake[row] = 0;
    phys_rk4_flag[row] = 0;
    phys_row_handle[row] = handle;
    phys_handle_row[handle] = row;
    return handle;
}

// A new body's row with its degrees and constants, or -1 when the table or
// the handles are full.
static i32 add_body(const PhysDof* dofs, i32 ndof, const fix* consts, fix tag, PhysDerivFn fn, fix radius)
{
    const i32 row = free_row();
    const i32 handle = free_handle();
    if (row < 0 || handle < 0)
        return -1;
    add_row(row, handle, dofs, ndof, consts, tag, fn, radius);
    return row;
}

// The first n degrees of a new body as the state gives them, at rest.
static void state_dofs(const PhysState* s, PhysDof* dofs, int n)
{
    for (int d = 0; d < n; d++)
        dofs[d] = {s->pos[d], s->vel[d], 0};
}

static fix inverse(fix v)
{
    return pdiv(PF(1), v);
}

// Sphere constants 20..29 from mass, radius, spring and friction factors
// and gravity; inv_i_zero is what 1/I becomes when I is 0.
static void sphere_consts(const fix* in, fix* c, bool creating)
{
    fix m = in[0];
    if (m < PF(1))
        m = PF(1);
    if (m > PF(30))
        m = PF(30);
    fix r = in[1];
    fix k = pmul(pdiv(10 * m, r), in[2]);
    if (k > PF(4000))
        k = PF(4000);
    fix inertia = pmul(pmul(pmul(FIX_0_4, m), r), r);
    c[0] = k;
    c[1] = pmul(pmul(FIX_1_5, psqrt(k)), psqrt(m));
    c[2] = r;
    c[3] = pmul(pmul(FIX_1_5, in[3]), m);
    c[4] = inverse(m);
    c[5] = in[4];
    c[6] = m;
    if (creating)
    {
        c[7] = inertia == 0 ? 0 : inverse(inertia);
        c[8] = 5 * inertia;
    }
    else
    {
        c[7] = inverse(inertia);
        c[8] = 5 * inverse(c[7]);
    }
    c[9] = inertia;
}

i32 phys_create_body_k1(const fix* in, const PhysState* s)
{
    fix c[10];
    sphere_consts(in, c, true);
    PhysDof dofs[4];
    state_dofs(s, dofs, 4);
    const i32 row = add_body(dofs, 4, c, PHYS_TAG_SPHERE, phys_deriv_sphere, c[2]);
    if (row < 0)
        return -1;
    phys_params[row].w[PHYS_W_MODE] = ((const i32*)in)[5] > 0 ? PF(1) : 0;
    phys_params[row].w[PHYS_W_RAY_INV_MASS] = c[4];
    return phys_row_handle[row];
}

static void walker_consts(const fix* in, fix* c)
{
    fix m = in[0];
    fix r = in[1];
    fix k = pmul(pdiv(6 * m, r), in[2]);
    fix inertia = pmul(pmul(pmul(FIX_0_4, m), r), r);
    c[0] = k;
    c[1] = 3 * psqrt(pmul(k, m));
    c[2] = r;
    c[3] = pmul(in[3], m);
    c[4] = inverse(m);
    c[5] = in[4];
    c[6] = m;
    c[7] = inverse(inertia);
    c[8] = 5 * inverse(c[7]);
    c[9] = inertia;
}

static u64 isqrt64(u64 v)
{
    u64 root = 0, bit = 1ull << 62;
    while (bit > v)
        bit >>= 2;
    for (; bit; bit >>= 2)
    {
        if (v >= root + bit)
        {
            v -= root + bit;
            root = (root >> 1) + bit;
        }
        else
            root >>= 1;
    }
    return root;
}

// The lean spring 20 I and the lean damping 4 sqrt(20 I I). In 16.16 the
// product 20 I I leaves the range once I passes about 40 (a walker of mass
// 650 and radius 0.5; the demo's player and critters are heavier), the
// damping wraps to nothing and the leans swing for ever. The product is
// taken in 64 bits instead, the results saturate; within the range they are
// the 16.16 ones bit for bit.
static void walker_lean_constants(fix inertia, fix* spring, fix* damping)
{
    if (inertia <= 0)
    {
        *spring = 20 * inertia;
        *damping = 4 * psqrt(pmul(*spring, inertia));
        return;
    }
    const i64 twenty = 20 * (i64)inertia;
    *spring = (fix)std::min<i64>(twenty, INT32_MAX);
    if (inertia >= (1 << 27)) // 4 sqrt(20) I is past the range too
    {
        *damping = INT32_MAX;
        return;
    }
    const i64 product = (twenty * inertia) >> 16;
    if (product <= INT32_MAX)
        *damping = 4 * psqrt((fix)product);
    else
        *damping = (fix)std::min<u64>(4 * (isqrt64((u64)product) << 8), INT32_MAX);
}

static fix walker_mode(i32 mode)
{
    return (mode >= 0 && mode <= 2) ? mode << 16 : 0;
}

i32 phys_create_body_k2(const fix* in, const PhysState* s)
{
    fix c[10];
    walker_consts(in, c);
    PhysDof dofs[6];
    state_dofs(s, dofs, 6);
    const i32 row = add_body(dofs, 6, c, PHYS_TAG_WALKER, phys_deriv_walker, c[2]);
    if (row < 0)
        return -1;
    fix* w = phys_params[row].w;
    walker_lean_constants(c[9], &w[1], &w[2]);
    fix stand = 3 * c[2];
    if (in[5] < stand)
        stand = in[5];
    w[6] = stand - c[2];
    w[0] = w[6];
    w[PHYS_W_MODE] = walker_mode(((const i32*)in)[6]);
    w[PHYS_W_RAY_INV_MASS] = c[4];
    return phys_row_handle[row];
}

static void flyer_consts(const fix* in, fix* c)
{
    fix m = in[0];
    fix k = pmul(pdiv(10 * m, FIX_0_3), in[1]);
    fix inertia = pmul(pmul(pmul(FIX_0_4, m), FIX_0_3), FIX_0_3);
    c[0] = m;
    c[1] = inverse(m);
    c[2] = inverse(inertia);
    c[3] = k;
    c[4] = pmul(psqrt(k), psqrt(m));
    c[5] = in[2];
    c[6] = 0x3333;
    c[7] = 0;
    c[8] = 0;
    c[9] = 0;
}

i32 phys_create_body_k4(const fix* in, const PhysState* s)
{
    fix c[10];
    flyer_consts(in, c);
    PhysDof dofs[7];
    state_dofs(s, dofs, 3);
    fix sa, ca, sb, cb, sc, cc;
    psincos(s->pos[3] / 2, &sa, &ca);
    psincos(s->pos[4] / 2, &sb, &cb);
    psincos(s->pos[5] / 2, &sc, &cc);
    fix w = pmul(pmul(ca, cb), cc) + pmul(pmul(sa, sb), sc);
    fix x = pmul(pmul(ca, sb), cc) - pmul(pmul(sa, cb), sc);
    fix y = pmul(pmul(sa, cb), cc) + pmul(pmul(ca, sb), sc);
    fix z = pmul(pmul(ca, cb), sc) - pmul(pmul(sa, sb), cc);
    fix p = s->vel[3], q = s->vel[4], r = s->vel[5];
    fix dw = pmul(-0x8000, pmul(p, y) + pmul(q, x) + pmul(r, z));
    fix dx = pmul(0x8000, pmul(r, y) + pmul(q, w) - pmul(p, z));
    fix dy = pmul(0x8000, pmul(p, w) + pmul(q, z) - pmul(r, x));
    fix dz = pmul(0x8000, pmul(p, x) + pmul(r, w) - pmul(q, y));
    dofs[3] = {w, dw, 0};
    dofs[4] = {x, dx, 0};
    dofs[5] = {y, dy, 0};
    dofs[6] = {z, dz, 0};
    const i32 row = add_body(dofs, 7, c, PHYS_TAG_FLYER, phys_deriv_flyer, 0x3333);
    if (row < 0)
        return -1;
    phys_params[row].w[PHYS_W_RAY_INV_MASS] = 0x3333;
    return phys_row_handle[row];
}

static i32 row_with_tag(i32 handle, fix tag)
{
    i32 row = phys_row_of(handle);
    return (row >= 0 && phys_tag(row) == tag) ? row : -1;
}

// The model words of a body of the tag's model, null for any other handle.
static fix* words_with_tag(i32 handle, fix tag)
{
    const i32 row = row_with_tag(handle, tag);
    return row >= 0 ? phys_params[row].w : nullptr;
}

// Mass, radius, spring and friction factors and gravity read back from a
// sphere's or a walker's constants: the spring constant is the factor times
// spring_mass * m / r, the damping the friction factor times friction_mass.
static void get_mass_params(const fix* w, fix* out, i32 spring_mass, fix friction_mass)
{
    const fix m = w[26], r = w[22];
    out[0] = m;
    out[1] = r;
    out[2] = pdiv(pmul(w[20], r), spring_mass * m);
    out[3] = pdiv(w[23], friction_mass);
    out[4] = w[25];
}

void phys_get_params_k1(i32 handle, fix* out)
{
    const fix* w = words_with_tag(handle, PHYS_TAG_SPHERE);
    if (!w)
        return;
    get_mass_params(w, out, 10, pmul(FIX_1_5, w[26]));
    ((i32*)out)[5] = w[PHYS_W_MODE] >> 16;
}

void phys_set_params_k1(i32 handle, const fix* in)
{
    fix* w = words_with_tag(handle, PHYS_TAG_SPHERE);
    if (!w)
        return;
    sphere_consts(in, w + PHYS_W_CONST, false);
    w[PHYS_W_MODE] = ((const i32*)in)[5] > 0 ? PF(1) : 0;
    w[PHYS_W_RADIUS] = w[22];
    w[PHYS_W_RAY_INV_MASS] = w[24];
}

void phys_get_params_k2(i32 handle, fix* out)
{
    const fix* w = words_with_tag(handle, PHYS_TAG_WALKER);
    if (!w)
        return;
    get_mass_params(w, out, 6, w[26]);
    out[5] = w[6] + w[22];
    ((i32*)out)[6] = w[PHYS_W_MODE] >> 16;
}

void phys_set_params_k2(i32 handle, const fix* in)
{
    fix* w = words_with_tag(handle, PHYS_TAG_WALKER);
    if (!w)
        return;
    walker_consts(in, w + PHYS_W_CONST);
    w[PHYS_W_SIDE_LEAN] = 0;
    w[7] = 0;
    w[PHYS_W_MODE] = walker_mode(((const i32*)in)[6]);
}

// Read back so that a rewrite with the same block keeps the body as it is:
// mass, spring factor, drag and the vertical pull.
void phys_get_params_k4(i32 handle, fix* out)
{
    const fix* w = words_with_tag(handle, PHYS_TAG_FLYER);
    if (!w)
        return;
    out[0] = w[20];
    out[1] = pmul(pdiv(w[23], 10 * w[20]), FIX_0_3);
    out[2] = w[25];
    out[3] = w[27];
}

void phys_set_params_k4(i32 handle, const fix* in)
{
    fix* w = words_with_tag(handle, PHYS_TAG_FLYER);
    if (!w)
        return;
    fix c[10];
    flyer_consts(in, c);
    for (int i = 0; i < 6; i++)
        w[PHYS_W_CONST + i] = c[i];
    w[PHYS_W_RADIUS] = 0x3333;
    w[27] = w[28] = w[29] = 0;
}

void phys_control_walker_row(i32 row, const fix* forward, const fix* turn, const fix* side,
                             const fix* side_lean, const fix* vertical, const i32* posture_lean)
{
    if (!phys_row_used(row))
        return;
    fix* w = phys_params[row].w;
    fix h = phys_state[row][3].pos;
    fix m = w[26];
    fix sh, ch, ss, cs;
    psincos(h, &sh, &ch);
    psincos(h - FIX_HALF_PI, &ss, &cs);
    fix f = pmul(*forward, m);
    fix sd = pmul(*side, m);
    w[PHYS_W_DRIVE_X] = pmul(f, ch) + pmul(sd, cs);
    w[PHYS_W_DRIVE_Y] = pmul(f, sh) + pmul(sd, ss);
    w[PHYS_W_TURN] = pmul(w[29], *turn);
    w[PHYS_W_VERTICAL] = 0;
    if (*vertical > 0)
        w[PHYS_W_VERTICAL] = pmul(pmul(0xC4, m), *vertical);
    else if (*vertical < 0)
        w[PHYS_W_VERTICAL] = pmul(pmul(0x27, m), *vertical);
    w[PHYS_W_SIDE_LEAN] = pmul(pmul(0xA3D, *side_lean), w[1]);
    w[7] = 0;
    if (*posture_lean > 0)
        w[7] = (fix)(*posture_lean * 0.2 * w[1]);
    if (w[PHYS_W_SIDE_LEAN] || w[PHYS_W_TURN] || w[PHYS_W_VERTICAL] || w[PHYS_W_DRIVE_X] || w[PHYS_W_DRIVE_Y])
        phys_awake[row] = 1;
}

void phys_control_walker(i32 handle, fix forward, fix turn, fix side, fix side_lean, fix vertical,
                         i32 posture_lean)
{
    i32 row = row_with_tag(handle, PHYS_TAG_WALKER);
    if (row >= 0)
        phys_control_walker_row(row, &forward, &turn, &side, &side_lean, &vertical, &posture_lean);
}

void phys_steer_sphere(i32 row, const fix* target_heading, const fix* target_speed, const fix* side_speed,
                       const fix* gain, fix* off_target, const fix* speed_factor)
{
    if (!phys_row_used(row))
        return;
    fix* w = phys_params[row].w;
    fix target = *target_heading;
    if (target >= PHYS_TWO_PI)
        target -= PHYS_TWO_PI;
    else if (target < 0)
        target += PHYS_TWO_PI;
    fix vx = phys_state[row][0].vel, vy = phys_state[row][1].vel;
    fix speed = psqrt(pmul(vx, vx) + pmul(vy, vy));
    fix h = phys_state[row][3].pos;
    // The way left to turn, the short way round (-pi..pi]: the committed
    // heading lies anywhere in (-2pi, 2pi], so the raw difference may be a
    // turn or two off. Folding it as pi - d instead would mirror it: a body
    // facing almost away from its target would drive on at full thrust, and
    // one almost facing it would spin hard and stall.
    fix d = target - h;
    while (d > FIX_PI)
        d -= PHYS_TWO_PI;
    while (d <= -FIX_PI)
        d += PHYS_TWO_PI;
    fix frac = pabs(pmul(d, 0x517C));
    *off_target = frac;
    w[PHYS_W_TURN] = pmul(pmul(pmul(*gain, 0x1999), d), w[29]);
    fix thrust = pmul(pdiv(*gain, 10 * frac + PF(5)), *target_speed - speed);
    if (thrust < 0)
        thrust = 0;
    if (*speed_factor < PF(1))
        thrust = pmul(thrust, *speed_factor);
    fix sh, ch;
    psincos(h, &sh, &ch);
    w[PHYS_W_DRIVE_X] = pmul(thrust, ch) + pmul(*side_speed, sh);
    w[PHYS_W_DRIVE_Y] = pmul(thrust, sh) - pmul(*side_speed, ch);
    w[PHYS_W_VERTICAL] = 0;
    if (w[PHYS_W_DRIVE_X] || w[PHYS_W_DRIVE_Y] || w[PHYS_W_TURN])
        phys_awake[row] = 1;
}
