// The derivative functions of the three body models: accelerations of every
// degree of freedom from the scratch state, terrain and body contacts and
// the control words.
#include "source/tarvo/physics/physMath.h"
#include "source/tarvo/physics/physOptions.h"

i32 phys_climbing;

#define FIX_0_01 0x28F
#define FIX_0_05 0xCCC
#define FIX_0_1 0x1999
#define FIX_0_2 0x3333
#define FIX_0_3 0x4CCC
#define FIX_0_6 0x9999
#define FIX_0_75 0xC000
#define FIX_0_8 0xCCCC
#define FIX_1_5 0x18000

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
    fix gain = pmul(m, PF(33));
    if (gain > PF(800) || gain <= 0)
        gain = PF(800);
    return pmul(target - vz, gain);
}

static bool inside_map(fix x, fix y)
{
    return x > 0x10000 && x < 0x400000 && y > 0x10000 && y < 0x400000;
}

// Lift of a lift or current field in the effect word, 0 without one.
static bool lift_field(u32 effect, fix ref, fix z, fix* lift)
{
    if (!(effect & 0x700000))
        return false;
    fix l = (effect & 0x800000) ? PF(21) : PF(7);
    if ((effect & 0x700000) == 0x200000)
        l = -l / 2;
    if (pabs(ref - z) <= 0x553F)
        l = pmul(l, 3 * (ref - z));
    *lift = l;
    return true;
}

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
    fix vu = pmul(pdot3(v, u), pmul(damping, FIX_0_75));
    fix d[3] = {pmul(u[0], vu), pmul(u[1], vu), pmul(u[2], vu)};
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
        vforce = pmul((g - v[2]) + lift, m);
        support = PF(1);
    }

    if ((t.effect & TERRAIN_EFFECT_SLIDE) && len > 0 && pabs(dx) + pabs(dy) > 0x28F)
    {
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

    phys_wrap_heading(&out[3].pos);

    fix f = pmul(friction, -support);
    out[0].acc = pmul(pmul(support, dx) + pmul(v[0], f) - d[0] + pmul(k, n[0]) + cx, inv_m);
    out[1].acc = pmul(pmul(support, dy) + pmul(v[1], f) - d[1] + pmul(k, n[1]) + cy, inv_m);
    out[2].acc = pmul(pmul(v[2], f) - d[2] + vforce + pmul(k, n[2]) + cz, inv_m) - g;
    out[3].acc = pmul(w[PHYS_W_TURN] - pmul(turn_damping, s[3].vel), inv_i);
    w[PHYS_W_CONTACT] =
        pmul(pabs(pmul(k, n[2]) - d[2]) + pabs(pmul(k, n[0]) - d[0]) + pabs(pmul(k, n[1]) - d[1]), inv_m);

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

void phys_deriv_walker(i32 row)
{
    PhysDof* s = phys_scratch[row];
    PhysDof* cs = phys_state[row];
    fix* w = phys_params[row].w;
    fix k = w[20], damping = w[21], r = w[22], friction = w[23], inv_m = w[24], g = w[25], m = w[26];
    fix inv_i = w[27], turn_damping = w[28];
    fix mode = w[PHYS_W_MODE];
    bool assisted = mode == PF(1) || mode == PF(2);
    fix pdx = w[PHYS_W_DRIVE_X], pdy = w[PHYS_W_DRIVE_Y], pvd = w[PHYS_W_VERTICAL];
    fix turn = w[PHYS_W_TURN];
    fix v[3] = {s[0].vel, s[1].vel, s[2].vel};

    // 1. Feet.
    phys_climbing = 0;
    fix radius = r;
    phys_terrain_probe(&s[0].pos, &s[1].pos, &s[2].pos, &radius, phys_row_handle[row]);
    Contact t;
    take_terrain(&t);
    fix small_b = pmul(FIX_0_05, r);
    if (pmul(pdx, pdx) + pmul(pdy, pdy) < FIX_0_1 && pabs(t.b[0]) < small_b && pabs(t.b[1]) < small_b)
        t.b[0] = t.b[1] = 0;

    // 2. Normal, support and damping.
    fix n[3];
    contact_normal(t, n);
    fix len = pcontact_len(n);
    fix u[3] = {0, 0, 0};
    if (len)
        for (int i = 0; i < 3; i++)
            u[i] = pdiv(n[i], len);
    fix support = (len > 0 || mode == PF(2)) ? PF(1) : 0;
    fix vn = pmul(pdot3(v, u), damping);
    if (assisted)
    {
        vn *= 2;
        k *= 2;
    }
    fix d[3] = {pmul(vn, u[0]), pmul(vn, u[1]), pmul(vn, u[2])};

    // 3. Stride and drive efficiency.
    fix mx = s[0].pos - cs[0].pos, my = s[1].pos - cs[1].pos;
    fix moved = psqrt(pmul(mx, mx) + pmul(my, my));
    fix speed = psqrt(pmul(v[0], v[0]) + pmul(v[1], v[1]));
    fix phase = w[11] + pdiv(5 * moved, speed + PF(1));
    if (phase >= PHYS_TWO_PI)
        phase -= PHYS_TWO_PI;
    w[11] = phase;
    fix bob = phys_option_head_bob() ? pmul(pabs(psin(phase)), speed) : pdiv(4 * speed, PHYS_TWO_PI);
    if (bob > PF(2))
        bob = PF(2);
    fix eff = assisted ? PF(1) : PF(2) - pmul(FIX_0_6, bob);
    fix dx = pmul(pdx, eff), dy = pmul(pdy, eff);
    if ((t.c[0] > 0 && dx < 0) || (t.c[0] < 0 && dx > 0))
        dx = 0;
    if ((t.c[1] > 0 && dy < 0) || (t.c[1] < 0 && dy > 0))
        dy = 0;

    // 4. Vertical drive.
    fix vd = t.a[2] == 0 ? pvd : 0;
    if (vd > 0 && t.b[2] == 0)
        vd = 0;
    if (!support && vd >= 0 && g > 0x8000)
        vd = dx = dy = 0;

    // 5. Body contacts.
    fix cx, cy, cz;
    phys_collide_bodies(row, &cx, &cy, &cz);
    cx = pmul(cx, k);
    cy = pmul(cy, k);
    cz = pmul(cz, k);
    if (pabs(t.c[0]) > 0x28E)
        cx = 0;
    if (pabs(t.c[1]) > 0x28E)
        cy = 0;

    // 6, 7. Head.
    fix sh, ch, s4, c4, s5, c5;
    psincos(s[3].pos, &sh, &ch);
    psincos(s[4].pos, &s4, &c4);
    psincos(s[5].pos, &s5, &c5);
    fix hp[3];
    phys_walker_head_point(row, phys_scratch, hp);
    BodyProbe head;
    probe_part(row, hp, pmul(FIX_0_75, r), v, damping, k, &head);
    if (head.touched && (head.t.a[2] != 0 || head.spring[2] != 0))
    {
        vd = 0;
        w[PHYS_W_VERTICAL] = 0;
    }

    // 8. Mid body.
    fix mp[3] = {s[0].pos + (hp[0] - s[0].pos) / 2, s[1].pos + (hp[1] - s[1].pos) / 2,
                 s[2].pos + (hp[2] - s[2].pos) / 2};
    BodyProbe mid;
    probe_part(row, mp, pmul(FIX_0_75, r), v, damping, k, &mid);
    if (mid.touched)
    {
        if (mid.spring[0])
            dx = 0;
        if (mid.spring[1])
            dy = 0;
    }

    // 9. Climbing and sliding.
    fix vforce = 0;
    if (pvd > 0 && ((t.effect | head.t.effect) & TERRAIN_EFFECT_CLIMB))
    {
        phys_climbing = 1;
        if (len > 0)
        {
            fix e = 0;
            if (pmul(pdx, n[0]) + pmul(pdy, n[1]) < 1)
                e = psqrt(pmul(FIX_0_05, pmul(pdx, pdx)) + pmul(FIX_0_05, pmul(pdy, pdy)));
            vd = t.a[2] != 0 ? 0 : pmul(0x51E, e);
            fix c = pmul(pmul(-0x6666, r), k);
            dx = pdiv(pmul(c, n[0]), len) + pdx / 2;
            dy = pdiv(pmul(c, n[1]), len) + pdy / 2;
            turn /= 2;
            vforce = vd > 0 ? walker_servo(vd, v[2], m) : 0;
        }
    }
    else if ((t.effect & TERRAIN_EFFECT_SLIDE) && len > 0 && pabs(pdx) + pabs(pdy) > 0x28F)
    {
        dx = pdx;
        dy = pdy;
        if (pmul(v[0] + pdx, n[0]) + pmul(v[1] + pdy, n[1]) < 1)
        {
            vd = 0x8000;
            fix c = pmul(pmul(-FIX_0_3, r), k);
            dx = pdiv(pmul(c, n[0]), len) + pmul(FIX_0_2, pdx);
            dy = pdiv(pmul(c, n[1]), len) + pmul(FIX_0_2, pdy);
            vforce = walker_servo(0x8000, v[2], m);
        }
    }

    // 10. Vertical force and lifts.
    if (vd > 0 && support)
        vforce = walker_servo(vd, v[2], m);
    else if (vd < 0 && t.a[2] == 0)
        vforce = walker_servo(-vd, v[2], m);
    fix lift;
    if (lift_field(t.effect, t.ref, s[2].pos, &lift))
    {
        fix target = (g - v[2]) + lift;
        if (pabs(v[2] - pvd) > pmul(FIX_0_6, pvd) && t.a[2] == 0 && lift >= 0)
            target += pmul(PF(50), pvd);
        vforce = pmul(target, m);
        if (pabs(dx) < FIX_0_01 && t.c[0] == 0)
            dx = pdx;
        if (pabs(dy) < FIX_0_01 && t.c[1] == 0)
            dy = pdy;
        support = PF(1);
    }

    // 11. Head height follows the forward lean.
    if (w[7] > 0 || w[0] < w[6])
        w[0] = pmul(PF(1) - pmul(0xA2D0, pabs(cs[4].pos)), w[6]);
    else
        w[0] = w[6];

    // 12. Forces.
    fix fx = friction, fy = friction;
    if (assisted)
    {
        if (dx == 0)
            fx = pmul(friction, FIX_0_2);
        if (dy == 0)
            fy = pmul(friction, FIX_0_2);
    }
    fix force[3];
    force[0] = -pmul(pmul(fx, v[0]), support) + pmul(k, n[0]) - d[0] - mid.damp[0] - head.damp[0] + cx + dx +
               head.spring[0] + mid.spring[0];
    force[1] = -pmul(pmul(fy, v[1]), support) + pmul(k, n[1]) - d[1] - mid.damp[1] - head.damp[1] + cy + dy +
               head.spring[1] + mid.spring[1];
    force[2] = pmul(k, n[2]) - (vforce == 0 ? d[2] : 0) - mid.damp[2] - head.damp[2] -
               pmul(pmul(friction, v[2]), support) + vforce + cz + mid.spring[2] + head.spring[2];

    // 13. Landing measure.
    fix land = 0;
    for (int i = 0; i < 3; i++)
        land += pabs(pmul(k, n[i]) - d[i] + head.spring[i] - head.damp[i]);
    land -= 2 * pmul(m, g);
    w[PHYS_W_CONTACT] = land <= 0 ? 0 : pmul(vd < 0x8000 ? inv_m : 0, land);

    // 14. Impulse.
    if (w[PHYS_W_IMPULSE_FLAG] > 0)
    {
        if (pabs(t.c[0]) <= FIX_0_01)
            force[0] += w[PHYS_W_IMPULSE];
        if (pabs(t.c[1]) <= FIX_0_01)
            force[1] += w[PHYS_W_IMPULSE + 1];
        if (pabs(t.a[2]) <= FIX_0_01)
            force[2] += w[PHYS_W_IMPULSE + 2];
        for (int i = 0; i < 4; i++)
            w[PHYS_W_IMPULSE + i] = 0;
    }

    // 15. Lean torques and the recoil kick.
    fix ff = pmul(sh, force[1]) + pmul(ch, force[0]);
    fix fs = pmul(ch, force[1]) - pmul(sh, force[0]);
    fix h = w[0];
    fix kl = pmul(-FIX_0_1, h);
    fix base = pmul(pmul(c4, kl), c5);
    fix dh = head.spring[2] - head.damp[2];
    fix tau4 = pmul(pmul(s4, kl), dh) - pmul(ff, base) + w[7];
    fix tau5 = pmul(pmul(0xA3D, turn), pmul(pmul(s5, kl), dh)) + pmul(fs, base);
    if ((t.c[0] != 0 && head.t.c[0] != 0) || (t.c[1] != 0 && head.t.c[1] != 0))
        w[PHYS_W_SIDE_LEAN] = 0;
    if (pabs(w[8]) > 0)
    {
        force[0] -= w[8];
        force[1] -= w[9];
        tau4 -= pmul(ch, w[8]) + pmul(sh, w[9]);
        tau5 = -pmul(sh, w[8]) + pmul(ch, w[9]);
        w[8] = w[9] = 0;
    }

    // 16. Accelerations.
    phys_wrap_heading(&cs[3].pos);
    fix c = (fix)((1.0 + (turn == 0 ? 1.2 : 0.0)) * turn_damping);
    fix ls = w[1], ld = w[2];
    cs[0].acc = pmul(force[0], inv_m);
    cs[1].acc = pmul(force[1], inv_m);
    cs[2].acc = pmul(force[2], inv_m) - g;
    cs[3].acc = pmul(turn - pmul(s[3].vel, c), inv_i);
    cs[4].acc = pmul(tau4 - pmul(pmul(FIX_1_5, ls), s[4].pos) - pmul(pmul(FIX_0_8, ld), s[4].vel), inv_i);
    cs[5].acc =
        pmul(tau5 + w[PHYS_W_SIDE_LEAN] - pmul(ls, s[5].pos) - pmul(pmul(FIX_0_8, ld), s[5].vel), inv_i);
}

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
    for (int i = 0; i < 3; i++)
        al[i] = pmul(torque[i], inv_i) - 5 * om[i];
    out[3].acc = pmul(-0x8000, pmul(al[0], qx) + pmul(al[1], qy) + pmul(al[2], qz) + pmul(om[0], dx) +
                                   pmul(om[1], dy) + pmul(om[2], dz));
    out[4].acc = pmul(0x8000, pmul(al[0], qw) + pmul(al[2], qy) - pmul(al[1], qz) + pmul(om[0], dw) +
                                  pmul(om[2], dy) - pmul(om[1], dz));
    out[5].acc = pmul(0x8000, pmul(al[1], qw) + pmul(al[0], qz) - pmul(al[2], qx) + pmul(om[1], dw) +
                                  pmul(om[0], dz) - pmul(om[2], dx));
    out[6].acc = pmul(0x8000, pmul(al[2], qw) + pmul(al[1], qx) - pmul(al[0], qy) + pmul(om[2], dw) +
                                  pmul(om[1], dx) - pmul(om[0], dy));
}
