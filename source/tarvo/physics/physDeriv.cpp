// The derivative functions of the three body models: accelerations of every
// degree of freedom from the scratch state, terrain and body contacts and
// the control words.
#include "source/tarvo/physics/physMath.h"
#include "source/tarvo/physics/physOptions.h"

// Turns a body's trial position and velocity in phys_scratch into accelerations in phys_state,
// which the integrator reads back after the call. A derivative takes tuning and control words from
// phys_params, probes the terrain, asks phys_collide_bodies for pushes from other bodies, and sums
// springs, damping, friction and drive into forces. Probe results arrive in the shared
// phys_terrain, so they must be used or copied before the next probe. The walker passes one Walker
// record through a fixed chain of steps. Impulse and recoil words are zeroed once used, so a
// repeated call does not give the same result.
i32 phys_climbing;

// The constants are 16.16 fixed point, rounded down: 0x28F is 655 / 65536, just under 0.01.
#define FIX_0_01 0x28F
#define FIX_0_05 0xCCC
#define FIX_0_1 0x1999
#define FIX_0_2 0x3333
#define FIX_0_3 0x4CCC
#define FIX_0_6 0x9999
#define FIX_0_75 0xC000
#define FIX_0_8 0xCCCC
#define FIX_1_5 0x18000

// Holds one probe's result beyond the next probe. The three parts play different roles per axis: a
// nonzero c blocks sideways drive into it, a nonzero a[2] stops vertical drive, and the walker's
// upward drive needs a nonzero b[2].
struct Contact
{
    fix a[3], b[3], c[3];
    u32 effect;
    fix ref;
};

static void take_terrain(Contact* out)
{
    for (int i = 0; i < 3; i++)
    {
        out->a[i] = phys_terrain.a[i];
        out->b[i] = phys_terrain.b[i];
        out->c[i] = phys_terrain.c[i];
    }
    out->effect = phys_terrain.effect;
    out->ref = phys_terrain.ref_height;
}

// The sum is not scaled to unit length. Its length acts as the contact depth in the spring force k
// * n; callers divide by pcontact_len where they need a direction.
static void contact_normal(const Contact& t, fix n[3])
{
    for (int i = 0; i < 3; i++)
        n[i] = t.a[i] + t.b[i] + t.c[i];
}

// The walker's vertical servo pulls its vertical speed toward a target with
// a gain of 800 per second. Integrated in 0.03 s steps that gain is far too
// stiff: one step overshoots the target many times over and the walker is
// thrown into the air or down through the floor. The gain is held to what
// reaches the target within one step (mass / 0.03 s).
static fix walker_servo(fix target, fix vz, fix m)
{
    // 33 is about 1 / 0.03. A mass of 10 gives a gain of 330; a mass of 30 would give 990 and is
    // cut to 800. A product of zero or less also falls back to 800.
    fix gain = pmul(m, PF(33));
    if (gain > PF(800) || gain <= 0)
        gain = PF(800);
    return pmul(target - vz, gain);
}

// The open range 1.0 to 64.0, the same one phys_terrain_probe accepts. Testing it first avoids
// that function's off-map path, which calls the out-of-map callback and puts the body to sleep.
static bool inside_map(fix x, fix y)
{
    return x > 0x10000 && x < 0x400000 && y > 0x10000 && y < 0x400000;
}

// Lift of a lift or current field in the effect word, 0 without one.
static bool lift_field(u32 effect, fix ref, fix z, fix* lift)
{
    if (!(effect & 0x700000))
        return false;
    // The base lift is 21 or 7; field value 2 turns it downward at half strength, to -10.5 or
    // -3.5.
    fix l = (effect & 0x800000) ? PF(21) : PF(7);
    if ((effect & 0x700000) == 0x200000)
        l = -l / 2;
    // Within a third of a unit of ref the lift fades in proportion to the distance, and it changes
    // sign above ref, so the body is drawn toward that height. With ref - z = 0.125 a lift of 21
    // becomes 21 * 0.375 = 7.875.
    if (pabs(ref - z) <= 0x553F)
        l = pmul(l, 3 * (ref - z));
    *lift = l;
    return true;
}

// Sphere model: three positions and a heading. Reads the trial state from phys_scratch and writes
// the accelerations, the wrapped heading and the contact strength.
void phys_deriv_sphere(i32 row)
{
    PhysDof* s = phys_scratch[row];
    fix* w = phys_params[row].w;
    PhysDof* out = phys_state[row];
    fix k = w[20], damping = w[21], r = w[22], friction = w[23], inv_m = w[24], g = w[25], m = w[26];
    fix inv_i = w[27], turn_damping = w[28];

    fix vforce = 0;
    w[PHYS_W_VERTICAL] = 0;
    fix radius = r;
    phys_terrain_probe(&s[0].pos, &s[1].pos, &s[2].pos, &radius, phys_row_handle[row]);
    Contact t;
    take_terrain(&t);

    // An axis counts as free when no blocking contact lies along it. Drive, body pushes and
    // impulses on a blocked axis are dropped below, so they cannot press the sphere into a wall.
    bool free_x = t.c[0] == 0, free_y = t.c[1] == 0, free_z = t.b[2] == 0 && t.a[2] == 0;
    fix n[3];
    contact_normal(t, n);
    fix len = pcontact_len(n);
    fix u[3] = {0, 0, 0};
    if (len)
    {
        fix inv = pdiv(PF(1), len);
        for (int i = 0; i < 3; i++)
            u[i] = pmul(n[i], inv);
    }
    fix v[3] = {s[0].vel, s[1].vel, s[2].vel};
    // Damping acts along the contact normal alone, in proportion to the speed along it. Without
    // contact u stays zero and so does d.
    fix vu = pmul(pdot3(v, u), pmul(damping, FIX_0_75));
    fix d[3] = {pmul(u[0], vu), pmul(u[1], vu), pmul(u[2], vu)};
    // Support gates both drive and friction: a sphere with a contact length under about 0.001 and
    // a mode word of zero or less gets neither while it is in the air.
    fix support = (len < 0x42 && w[PHYS_W_MODE] <= 0) ? 0 : PF(1);

    fix dx = free_x ? w[PHYS_W_DRIVE_X] : 0;
    fix dy = free_y ? w[PHYS_W_DRIVE_Y] : 0;

    fix cx = 0, cy = 0, cz = 0;
    if (w[5] == 0)
    {
        phys_collide_bodies(row, &cx, &cy, &cz);
        cx = free_x ? pmul(cx, k) : 0;
        cy = free_y ? pmul(cy, k) : 0;
    }

    fix lift;
    if (lift_field(t.effect, t.ref, s[2].pos, &lift))
    {
        // The g here cancels the gravity subtracted from the vertical acceleration further down.
        // What remains is lift - v[2], which pulls the vertical speed toward the lift value.
        vforce = pmul((g - v[2]) + lift, m);
        support = PF(1);
    }

    // The drive must exceed about 0.01 in total, and len must be nonzero because the push below
    // divides by it.
    if ((t.effect & TERRAIN_EFFECT_SLIDE) && len > 0 && pabs(dx) + pabs(dy) > 0x28F)
    {
        // A value of zero or less means speed plus drive heads into the surface. The spring is
        // then weakened by 0.3 * r * k along the normal and the vertical speed is pulled toward
        // 0.5; otherwise it is pulled toward 0. In both cases a tenth of the drive remains.
        fix tt = pmul(v[1] + dy, n[1]) + pmul(v[0] + dx, n[0]);
        fix ax = 0, ay = 0, hh = 0;
        if (tt <= 0)
        {
            ax = n[0];
            ay = n[1];
            hh = 0x8000;
        }
        fix c = pmul(-FIX_0_3, r);
        dx = pdiv(pmul(pmul(ax, c), k), len) + pmul(FIX_0_1, dx);
        dy = pdiv(pmul(pmul(ay, c), k), len) + pmul(FIX_0_1, dy);
        vforce = pmul(hh - v[2], PF(800));
    }

    // The wrap is applied to the committed heading, not to the scratch copy that this evaluation
    // reads.
    phys_wrap_heading(&out[3].pos);

    fix f = pmul(friction, -support);
    out[0].acc = pmul(pmul(support, dx) + pmul(v[0], f) - d[0] + pmul(k, n[0]) + cx, inv_m);
    out[1].acc = pmul(pmul(support, dy) + pmul(v[1], f) - d[1] + pmul(k, n[1]) + cy, inv_m);
    out[2].acc = pmul(pmul(v[2], f) - d[2] + vforce + pmul(k, n[2]) + cz, inv_m) - g;
    out[3].acc = pmul(w[PHYS_W_TURN] - pmul(turn_damping, s[3].vel), inv_i);
    w[PHYS_W_CONTACT] =
        pmul(pabs(pmul(k, n[2]) - d[2]) + pabs(pmul(k, n[0]) - d[0]) + pabs(pmul(k, n[1]) - d[1]), inv_m);

    // Impulses are added straight to the acceleration, without the mass. The words are zeroed
    // after one use, so an impulse set before a step enters its first evaluation and is not
    // repeated by the later stages.
    if (w[PHYS_W_IMPULSE_FLAG] > 0)
    {
        if (free_x)
            out[0].acc += w[PHYS_W_IMPULSE];
        if (free_y)
            out[1].acc += w[PHYS_W_IMPULSE + 1];
        if (free_z)
            out[2].acc += w[PHYS_W_IMPULSE + 2];
        for (int i = 0; i < 4; i++)
            w[PHYS_W_IMPULSE + i] = 0;
    }
}

// A probe at a point of the walker's body other than its feet: the contact
// normal's damping and spring terms.
struct BodyProbe
{
    bool touched;
    Contact t;
    fix damp[3];
    fix spring[3];
};

// Springs and damping for one extra contact point. A point outside the map leaves the result
// zeroed. A probe without contact still fills out->t, so the effect word can be read even when
// touched is false.
static void probe_part(i32 row, const fix p[3], fix radius, const fix v[3], fix damping, fix k,
                       BodyProbe* out)
{
    *out = {};
    if (!inside_map(p[0], p[1]))
        return;
    phys_terrain_probe(&p[0], &p[1], &p[2], &radius, phys_row_handle[row]);
    take_terrain(&out->t);
    fix n[3];
    contact_normal(out->t, n);
    fix len = pcontact_len(n);
    if (!len)
        return;
    out->touched = true;
    fix u[3];
    for (int i = 0; i < 3; i++)
        u[i] = pdiv(n[i], len);
    fix vn = pmul(pdot3(v, u), damping);
    for (int i = 0; i < 3; i++)
    {
        out->damp[i] = pmul(vn, u[i]);
        out->spring[i] = pmul(k, n[i]);
    }
}

// The walker's working values, carried from one step of its derivative to
// the next.
struct Walker
{
    // s points at the trial state being evaluated, cs at the committed state that receives the
    // accelerations. Mixing them up would feed half-finished results back into the model.
    i32 row;
    PhysDof* s;
    PhysDof* cs;
    fix* w;
    // k is not constant through the chain: walker_normal doubles it for an assisted walker, and
    // the later steps use the doubled value.
    fix k, damping, r, friction, inv_m, g, m, inv_i, turn_damping;
    fix mode;
    bool assisted;
    // The drive as requested by the control words. dx, dy and vd below are the same drive after
    // walls, air, climbing and sliding have changed it; later steps compare or restore from these.
    fix pdx, pdy, pvd, turn;
    fix v[3];
    Contact t;
    fix n[3], len, u[3], support, d[3];
    fix dx, dy, vd;
    fix cx, cy, cz;
    fix sh, ch, s4, c4, s5, c5;
    fix hp[3];
    BodyProbe head, mid;
    fix vforce;
    fix force[3];
    fix tau4, tau5;
};

// Runs first because the later steps read a.t. It also clears phys_climbing, so that flag
// describes the walker evaluated last.
static void walker_feet(Walker& a)
{
    phys_climbing = 0;
    fix radius = a.r;
    phys_terrain_probe(&a.s[0].pos, &a.s[1].pos, &a.s[2].pos, &radius, phys_row_handle[a.row]);
    take_terrain(&a.t);
    // With almost no drive (squared length under 0.1) small sideways parts of b are dropped.
    // Otherwise the spring would keep pushing a standing walker slowly sideways.
    fix small_b = pmul(FIX_0_05, a.r);
    if (pmul(a.pdx, a.pdx) + pmul(a.pdy, a.pdy) < FIX_0_1 && pabs(a.t.b[0]) < small_b &&
        pabs(a.t.b[1]) < small_b)
        a.t.b[0] = a.t.b[1] = 0;
}

// Normal, support and damping.
static void walker_normal(Walker& a)
{
    contact_normal(a.t, a.n);
    a.len = pcontact_len(a.n);
    if (a.len)
        for (int i = 0; i < 3; i++)
            a.u[i] = pdiv(a.n[i], a.len);
    // Mode 2 counts as supported even without contact, which keeps friction and vertical drive
    // working in the air.
    a.support = (a.len > 0 || a.mode == PF(2)) ? PF(1) : 0;
    fix vn = pmul(pdot3(a.v, a.u), a.damping);
    if (a.assisted)
    {
        vn *= 2;
        a.k *= 2;
    }
    for (int i = 0; i < 3; i++)
        a.d[i] = pmul(vn, a.u[i]);
}

// Stride and drive efficiency.
static void walker_stride(Walker& a)
{
    // The distance between the trial and committed positions advances the stride phase. It is zero
    // in an evaluation made at the committed position, so that one leaves the phase where it was.
    fix mx = a.s[0].pos - a.cs[0].pos, my = a.s[1].pos - a.cs[1].pos;
    fix moved = psqrt(pmul(mx, mx) + pmul(my, my));
    fix speed = psqrt(pmul(a.v[0], a.v[0]) + pmul(a.v[1], a.v[1]));
    fix phase = a.w[11] + pdiv(5 * moved, speed + PF(1));
    if (phase >= PHYS_TWO_PI)
        phase -= PHYS_TWO_PI;
    a.w[11] = phase;
    // Without head bob the mean of |sin|, 2 / pi, replaces the swinging value, so the average
    // drive stays about the same with either option.
    fix bob = phys_option_head_bob() ? pmul(pabs(psin(phase)), speed) : pdiv(4 * speed, PHYS_TWO_PI);
    if (bob > PF(2))
        bob = PF(2);
    // The bob is capped at 2, so efficiency runs from 2 at rest down to 0.8. At speed 3 with |sin|
    // = 0.5 the bob is 1.5 and the drive is multiplied by 1.1.
    fix eff = a.assisted ? PF(1) : PF(2) - pmul(FIX_0_6, bob);
    a.dx = pmul(a.pdx, eff);
    a.dy = pmul(a.pdy, eff);
    if ((a.t.c[0] > 0 && a.dx < 0) || (a.t.c[0] < 0 && a.dx > 0))
        a.dx = 0;
    if ((a.t.c[1] > 0 && a.dy < 0) || (a.t.c[1] < 0 && a.dy > 0))
        a.dy = 0;
}

// Upward drive needs a floor contact in b[2]. An unsupported walker with gravity above 0.5 loses
// its whole drive, unless the vertical drive is negative.
static void walker_vertical_drive(Walker& a)
{
    a.vd = a.t.a[2] == 0 ? a.pvd : 0;
    if (a.vd > 0 && a.t.b[2] == 0)
        a.vd = 0;
    if (!a.support && a.vd >= 0 && a.g > 0x8000)
        a.vd = a.dx = a.dy = 0;
}

// Pushes from other bodies are dropped on an axis where a wall is touched, so a crowd cannot press
// the walker through it.
static void walker_body_contacts(Walker& a)
{
    phys_collide_bodies(a.row, &a.cx, &a.cy, &a.cz);
    a.cx = pmul(a.cx, a.k);
    a.cy = pmul(a.cy, a.k);
    a.cz = pmul(a.cz, a.k);
    if (pabs(a.t.c[0]) > 0x28E)
        a.cx = 0;
    if (pabs(a.t.c[1]) > 0x28E)
        a.cy = 0;
}

// Also computes the sines and cosines that walker_lean uses later. Vertical contact at the head
// cancels the upward drive and clears its control word, but a.pvd keeps the request for the climb
// and lift tests.
static void walker_head(Walker& a)
{
    psincos(a.s[3].pos, &a.sh, &a.ch);
    psincos(a.s[4].pos, &a.s4, &a.c4);
    psincos(a.s[5].pos, &a.s5, &a.c5);
    phys_walker_head_point(a.row, phys_scratch, a.hp);
    probe_part(a.row, a.hp, pmul(FIX_0_75, a.r), a.v, a.damping, a.k, &a.head);
    if (a.head.touched && (a.head.t.a[2] != 0 || a.head.spring[2] != 0))
    {
        a.vd = 0;
        a.w[PHYS_W_VERTICAL] = 0;
    }
}

// Probes halfway between feet and head, which catches obstacles that both end points miss. It
// needs a.hp from walker_head.
static void walker_mid_body(Walker& a)
{
    const PhysDof* s = a.s;
    fix mp[3] = {s[0].pos + (a.hp[0] - s[0].pos) / 2, s[1].pos + (a.hp[1] - s[1].pos) / 2,
                 s[2].pos + (a.hp[2] - s[2].pos) / 2};
    probe_part(a.row, mp, pmul(FIX_0_75, a.r), a.v, a.damping, a.k, &a.mid);
    if (a.mid.touched)
    {
        if (a.mid.spring[0])
            a.dx = 0;
        if (a.mid.spring[1])
            a.dy = 0;
    }
}

// Replaces the drive worked out so far, so it must follow the wall and head checks and come before
// the vertical force. Climbing needs a positive vertical request and a climb effect at the feet or
// the head.
static void walker_climb_or_slide(Walker& a)
{
    a.vforce = 0;
    if (a.pvd > 0 && ((a.t.effect | a.head.t.effect) & TERRAIN_EFFECT_CLIMB))
    {
        phys_climbing = 1;
        if (a.len > 0)
        {
            fix e = 0;
            // Climb speed depends on drive that does not point away from the surface. A drive of
            // length 100 gives e of about 22.4 and a vertical target of about 0.45.
            if (pmul(a.pdx, a.n[0]) + pmul(a.pdy, a.n[1]) < 1)
                e = psqrt(pmul(FIX_0_05, pmul(a.pdx, a.pdx)) + pmul(FIX_0_05, pmul(a.pdy, a.pdy)));
            a.vd = a.t.a[2] != 0 ? 0 : pmul(0x51E, e);
            // This term takes 0.4 * r * k off the spring's outward push, which holds the climber
            // close to the surface while half of the drive still applies.
            fix c = pmul(pmul(-0x6666, a.r), a.k);
            a.dx = pdiv(pmul(c, a.n[0]), a.len) + a.pdx / 2;
            a.dy = pdiv(pmul(c, a.n[1]), a.len) + a.pdy / 2;
            a.turn /= 2;
            a.vforce = a.vd > 0 ? walker_servo(a.vd, a.v[2], a.m) : 0;
        }
    }
    else if ((a.t.effect & TERRAIN_EFFECT_SLIDE) && a.len > 0 && pabs(a.pdx) + pabs(a.pdy) > 0x28F)
    {
        a.dx = a.pdx;
        a.dy = a.pdy;
        if (pmul(a.v[0] + a.pdx, a.n[0]) + pmul(a.v[1] + a.pdy, a.n[1]) < 1)
        {
            a.vd = 0x8000;
            fix c = pmul(pmul(-FIX_0_3, a.r), a.k);
            a.dx = pdiv(pmul(c, a.n[0]), a.len) + pmul(FIX_0_2, a.pdx);
            a.dy = pdiv(pmul(c, a.n[1]), a.len) + pmul(FIX_0_2, a.pdy);
            a.vforce = walker_servo(0x8000, a.v[2], a.m);
        }
    }
}

// Vertical force and lifts.
static void walker_vertical_force(Walker& a)
{
    if (a.vd > 0 && a.support)
        a.vforce = walker_servo(a.vd, a.v[2], a.m);
    else if (a.vd < 0 && a.t.a[2] == 0)
        a.vforce = walker_servo(-a.vd, a.v[2], a.m);
    fix lift;
    if (lift_field(a.t.effect, a.t.ref, a.s[2].pos, &lift))
    {
        fix target = (a.g - a.v[2]) + lift;
        // Within a lift a vertical request adds a strong boost until the speed comes near it. For
        // a request of 1, a speed of 0.2 is boosted and a speed of 0.5 is not.
        if (pabs(a.v[2] - a.pvd) > pmul(FIX_0_6, a.pvd) && a.t.a[2] == 0 && lift >= 0)
            target += pmul(PF(50), a.pvd);
        a.vforce = pmul(target, a.m);
        if (pabs(a.dx) < FIX_0_01 && a.t.c[0] == 0)
            a.dx = a.pdx;
        if (pabs(a.dy) < FIX_0_01 && a.t.c[1] == 0)
            a.dy = a.pdy;
        a.support = PF(1);
    }
}

// Head height follows the forward lean.
static void walker_head_height(Walker& a)
{
    fix* w = a.w;
    // w[6] is the full height, w[0] the current one. Once lowered, the height keeps following the
    // lean until it is full again. A lean of 0.5 gives about 0.68 of w[6].
    if (w[7] > 0 || w[0] < w[6])
        w[0] = pmul(PF(1) - pmul(0xA2D0, pabs(a.cs[4].pos)), w[6]);
    else
        w[0] = w[6];
}

static void walker_forces(Walker& a)
{
    fix fx = a.friction, fy = a.friction;
    // An assisted walker has a fifth of the friction on an axis without drive, so it glides on
    // instead of stopping short.
    if (a.assisted)
    {
        if (a.dx == 0)
            fx = pmul(a.friction, FIX_0_2);
        if (a.dy == 0)
            fy = pmul(a.friction, FIX_0_2);
    }
    const BodyProbe& head = a.head;
    const BodyProbe& mid = a.mid;
    fix k = a.k;
    a.force[0] = -pmul(pmul(fx, a.v[0]), a.support) + pmul(k, a.n[0]) - a.d[0] - mid.damp[0] - head.damp[0] +
                 a.cx + a.dx + head.spring[0] + mid.spring[0];
    a.force[1] = -pmul(pmul(fy, a.v[1]), a.support) + pmul(k, a.n[1]) - a.d[1] - mid.damp[1] - head.damp[1] +
                 a.cy + a.dy + head.spring[1] + mid.spring[1];
    // Normal damping is left out while a vertical force is set, since it would work against the
    // servo.
    a.force[2] = pmul(k, a.n[2]) - (a.vforce == 0 ? a.d[2] : 0) - mid.damp[2] - head.damp[2] -
                 pmul(pmul(a.friction, a.v[2]), a.support) + a.vforce + a.cz + mid.spring[2] + head.spring[2];
}

// Contact beyond twice the weight counts as a hard landing, so ordinary standing reports zero.
// With a weight of 100 and a sum of 350, 150 is left and is divided by the mass. A vertical drive
// of 0.5 or more reports zero.
static void walker_landing(Walker& a)
{
    fix land = 0;
    for (int i = 0; i < 3; i++)
        land += pabs(pmul(a.k, a.n[i]) - a.d[i] + a.head.spring[i] - a.head.damp[i]);
    land -= 2 * pmul(a.m, a.g);
    a.w[PHYS_W_CONTACT] = land <= 0 ? 0 : pmul(a.vd < 0x8000 ? a.inv_m : 0, land);
}

// The impulse joins the force, so unlike the sphere's it is scaled by the mass. Running before
// walker_lean lets it tilt the body as well.
static void walker_impulse(Walker& a)
{
    fix* w = a.w;
    if (w[PHYS_W_IMPULSE_FLAG] > 0)
    {
        if (pabs(a.t.c[0]) <= FIX_0_01)
            a.force[0] += w[PHYS_W_IMPULSE];
        if (pabs(a.t.c[1]) <= FIX_0_01)
            a.force[1] += w[PHYS_W_IMPULSE + 1];
        if (pabs(a.t.a[2]) <= FIX_0_01)
            a.force[2] += w[PHYS_W_IMPULSE + 2];
        for (int i = 0; i < 4; i++)
            w[PHYS_W_IMPULSE + i] = 0;
    }
}

// Lean torques and the recoil kick.
static void walker_lean(Walker& a)
{
    fix* w = a.w;
    fix sh = a.sh, ch = a.ch;
    // ff is the force along the heading and fs the force across it; they drive the forward and
    // sideways lean.
    fix ff = pmul(sh, a.force[1]) + pmul(ch, a.force[0]);
    fix fs = pmul(ch, a.force[1]) - pmul(sh, a.force[0]);
    fix h = w[0];
    fix kl = pmul(-FIX_0_1, h);
    fix base = pmul(pmul(a.c4, kl), a.c5);
    fix dh = a.head.spring[2] - a.head.damp[2];
    a.tau4 = pmul(pmul(a.s4, kl), dh) - pmul(ff, base) + w[7];
    a.tau5 = pmul(pmul(0xA3D, a.turn), pmul(pmul(a.s5, kl), dh)) + pmul(fs, base);
    if ((a.t.c[0] != 0 && a.head.t.c[0] != 0) || (a.t.c[1] != 0 && a.head.t.c[1] != 0))
        w[PHYS_W_SIDE_LEAN] = 0;
    if (pabs(w[8]) > 0)
    {
        a.force[0] -= w[8];
        a.force[1] -= w[9];
        a.tau4 -= pmul(ch, w[8]) + pmul(sh, w[9]);
        a.tau5 = -pmul(sh, w[8]) + pmul(ch, w[9]);
        w[8] = w[9] = 0;
    }
}

static void walker_accelerations(Walker& a)
{
    PhysDof* s = a.s;
    PhysDof* cs = a.cs;
    fix* w = a.w;
    phys_wrap_heading(&cs[3].pos);
    // Without turn input the damping is 2.2 times as strong, so the heading stops soon after the
    // control is released.
    fix c = (fix)((1.0 + (a.turn == 0 ? 1.2 : 0.0)) * a.turn_damping);
    fix ls = w[1], ld = w[2];
    cs[0].acc = pmul(a.force[0], a.inv_m);
    cs[1].acc = pmul(a.force[1], a.inv_m);
    cs[2].acc = pmul(a.force[2], a.inv_m) - a.g;
    cs[3].acc = pmul(a.turn - pmul(s[3].vel, c), a.inv_i);
    // Both lean angles are damped springs pulling back to upright. The forward one is half again
    // as stiff as the sideways one.
    cs[4].acc = pmul(a.tau4 - pmul(pmul(FIX_1_5, ls), s[4].pos) - pmul(pmul(FIX_0_8, ld), s[4].vel), a.inv_i);
    cs[5].acc =
        pmul(a.tau5 + w[PHYS_W_SIDE_LEAN] - pmul(ls, s[5].pos) - pmul(pmul(FIX_0_8, ld), s[5].vel), a.inv_i);
}

void phys_deriv_walker(i32 row)
{
    // The record starts zeroed: u, the probes and the forces rely on that when there is no
    // contact.
    Walker a{};
    a.row = row;
    a.s = phys_scratch[row];
    a.cs = phys_state[row];
    a.w = phys_params[row].w;
    fix* w = a.w;
    a.k = w[20];
    a.damping = w[21];
    a.r = w[22];
    a.friction = w[23];
    a.inv_m = w[24];
    a.g = w[25];
    a.m = w[26];
    a.inv_i = w[27];
    a.turn_damping = w[28];
    a.mode = w[PHYS_W_MODE];
    a.assisted = a.mode == PF(1) || a.mode == PF(2);
    a.pdx = w[PHYS_W_DRIVE_X];
    a.pdy = w[PHYS_W_DRIVE_Y];
    a.pvd = w[PHYS_W_VERTICAL];
    a.turn = w[PHYS_W_TURN];
    for (int i = 0; i < 3; i++)
        a.v[i] = a.s[i].vel;

    // The order matters: contacts come first, then the drive is cut down or replaced, then forces
    // are summed, and the lean torques use the finished force.
    walker_feet(a);
    walker_normal(a);
    walker_stride(a);
    walker_vertical_drive(a);
    walker_body_contacts(a);
    walker_head(a);
    walker_mid_body(a);
    walker_climb_or_slide(a);
    walker_vertical_force(a);
    walker_head_height(a);
    walker_forces(a);
    walker_landing(a);
    walker_impulse(a);
    walker_lean(a);
    walker_accelerations(a);
}

// Flyer model: a position plus an orientation quaternion with its scalar part first. Forces are
// gathered in the body frame and turned to the world at the end.
void phys_deriv_flyer(i32 row)
{
    PhysDof* s = phys_scratch[row];
    PhysDof* out = phys_state[row];
    fix* w = phys_params[row].w;
    fix inv_m = w[21], inv_i = w[22], k = w[23], damping = w[24], drag = w[25], pull = w[27];
    fix q[4] = {s[3].pos, s[4].pos, s[5].pos, s[6].pos};
    fix qw = q[0], qx = q[1], qy = q[2], qz = q[3];
    fix dw = s[3].vel, dx = s[4].vel, dy = s[5].vel, dz = s[6].vel;
    fix v[3] = {s[0].vel, s[1].vel, s[2].vel};

    // 1. Body rates.
    fix om[3];
    // Twice the conjugate quaternion times its rate. For an unrotated body (1, 0, 0, 0) this is
    // simply 2 * (dx, dy, dz).
    om[0] = 2 * (pmul(qw, dx) - pmul(qx, dw) - pmul(qy, dz) + pmul(dy, qz));
    om[1] = 2 * (-pmul(qz, dx) - pmul(dw, qy) + pmul(qx, dz) + pmul(qw, dy));
    om[2] = 2 * (pmul(dx, qy) - pmul(qx, dy) - pmul(dw, qz) + pmul(qw, dz));

    fix axes[3][3];
    phys_quat_axes(q, axes);

    // 2. Body contacts, pushed in the world, carried in the body frame so
    // that the final rotation brings them back to the world.
    fix cw[3];
    phys_collide_bodies(row, &cw[0], &cw[1], &cw[2]);
    for (int i = 0; i < 3; i++)
        cw[i] = pmul(cw[i], k);
    fix force[3];
    phys_to_body(axes, cw, force);
    fix torque[3] = {0, 0, 0};

    // The probes below read this shared mode, so it is restored afterwards; otherwise the next
    // body's probes would run in the flyer's mode.
    i32 saved_mode = phys_query_mode;
    phys_query_mode = 1;

    // 3, 4. Currents.
    if (inside_map(s[0].pos, s[1].pos))
    {
        fix radius = w[PHYS_W_RADIUS];
        phys_terrain_probe(&s[0].pos, &s[1].pos, &s[2].pos, &radius, phys_row_handle[row]);
        u32 e = phys_terrain.effect;
        if (e & 0xC0000)
        {
            fix strength = (e & 0xC0000) == 0x80000 ? PF(200) : (e & 0xC0000) == 0xC0000 ? PF(270) : PF(100);
            fix push[3] = {0, 0, 0};
            // Values 1 and 2 push up and down; anything else takes the horizontal direction from
            // bits 16 and 17. Effect 0x90000 pushes along +x with 200.
            u32 m = (e >> 20) & 7;
            if (m == 1)
                push[2] = strength;
            else if (m == 2)
                push[2] = -strength;
            else
                switch ((e >> 16) & 3)
                {
                    case 0:
                        push[1] = strength;
                        break;
                    case 1:
                        push[0] = strength;
                        break;
                    case 2:
                        push[1] = -strength;
                        break;
                    default:
                        push[0] = -strength;
                        break;
                }
            fix p[3];
            phys_to_body(axes, push, p);
            // The current moves the flyer along its own forward axis. The sideways and vertical
            // parts merely turn it, and each is skipped while its control word is in use.
            force[0] += p[0];
            if (w[2] == 0)
                torque[2] = pmul(0xF5C, p[1]);
            if (w[1] == 0)
                torque[0] = pmul(0xF5C, p[2]);
        }
    }

    // 5. Terrain and controls.
    fix contact = 0;
    if (inside_map(s[0].pos, s[1].pos))
    {
        fix radius = 0x2666;
        phys_terrain_probe(&s[0].pos, &s[1].pos, &s[2].pos, &radius, phys_row_handle[row]);
        fix n[3] = {phys_terrain.a[0] + phys_terrain.b[0] + phys_terrain.c[0],
                    phys_terrain.a[1] + phys_terrain.b[1] + phys_terrain.c[1],
                    phys_terrain.a[2] + phys_terrain.b[2] + phys_terrain.c[2]};
        fix len = psqrt(pdot3(n, n));
        if (len >= 0x21)
        {
            contact = PF(1);
            fix u[3];
            for (int i = 0; i < 3; i++)
                u[i] = pdiv(n[i], len);
            fix vn = -pmul(pdot3(v, u), damping);
            fix tf[3], tb[3];
            for (int i = 0; i < 3; i++)
                tf[i] = pmul(u[i], vn) + pmul(k, n[i]);
            phys_to_body(axes, tf, tb);
            for (int i = 0; i < 3; i++)
                force[i] += tb[i];
        }
    }
    phys_query_mode = saved_mode;
    // Touching terrain switches the thrust off completely, while the turning controls go on
    // working.
    force[0] += pmul(w[0], PF(1) - contact);
    torque[1] += w[1];
    torque[0] += w[3] - pmul(FIX_1_5, om[2]);
    torque[2] -= pmul(FIX_0_8, w[2]);

    // 6, 7. Linear accelerations in the world.
    fix fw[3];
    phys_to_world(axes, force, fw);
    fix half_drag = pmul(drag, 0x8000);
    for (int i = 0; i < 3; i++)
        out[i].acc = pmul(fw[i], inv_m) - pmul(v[i], half_drag);
    out[2].acc -= pull;

    // 8. Quaternion accelerations.
    fix al[3];
    // The rate damping of 5 sits outside the inertia, so it is the same for heavy and light
    // flyers.
    for (int i = 0; i < 3; i++)
        al[i] = pmul(torque[i], inv_i) - 5 * om[i];
    // Half of q times the angular acceleration plus half of the quaternion rate times the body
    // rates. This does not hold the quaternion at unit length by itself; phys_run_step corrects
    // the drift when it commits.
    out[3].acc = pmul(-0x8000, pmul(al[0], qx) + pmul(al[1], qy) + pmul(al[2], qz) + pmul(om[0], dx) +
                                   pmul(om[1], dy) + pmul(om[2], dz));
    out[4].acc = pmul(0x8000, pmul(al[0], qw) + pmul(al[2], qy) - pmul(al[1], qz) + pmul(om[0], dw) +
                                  pmul(om[2], dy) - pmul(om[1], dz));
    out[5].acc = pmul(0x8000, pmul(al[1], qw) + pmul(al[0], qz) - pmul(al[2], qx) + pmul(om[1], dw) +
                                  pmul(om[0], dz) - pmul(om[2], dx));
    out[6].acc = pmul(0x8000, pmul(al[2], qw) + pmul(al[1], qx) - pmul(al[0], qy) + pmul(om[2], dw) +
                                  pmul(om[1], dx) - pmul(om[0], dy));
}
