// The body table, the occupancy grid, removal and compaction, and the
// fixed-step integrator.
#include <cstring>
#include <utility>

#include "source/tarvo/physics/physMath.h"
#include "zulEngine/source/common/platformApp.h"

// Keeps the bodies as a gapless table of rows, finds neighbours through a grid of row bits, and
// advances the awake bodies by a fixed time step. Derivatives read trial values from phys_scratch
// and put accelerations into phys_state, whose positions and velocities change at commit. Rows
// move when a body is removed or woken, so outside code holds handles, and the two handle maps
// must follow each move. Grid marks depend on row and position, so a body is unmarked before
// either changes and marked again after. Call phys_init before adding bodies.
PhysDof phys_state[PHYS_MAX_BODIES][PHYS_MAX_DOF];
PhysDof phys_scratch[PHYS_MAX_BODIES][PHYS_MAX_DOF];
PhysBodyParams phys_params[PHYS_MAX_BODIES];
PhysDerivFn phys_deriv_fn[PHYS_MAX_BODIES];
// k1 to k4 hold velocity increments, acceleration times the step, one array for each stage. Bodies
// on the two-stage path use the first two.
fix phys_k1[PHYS_MAX_BODIES][PHYS_MAX_DOF];
fix phys_k2[PHYS_MAX_BODIES][PHYS_MAX_DOF];
fix phys_k3[PHYS_MAX_BODIES][PHYS_MAX_DOF];
fix phys_k4[PHYS_MAX_BODIES][PHYS_MAX_DOF];
// Chosen anew in each step from the motion energy: 1 runs three further stages, 0 runs one.
u8 phys_rk4_flag[PHYS_MAX_BODIES];
u8 phys_awake[PHYS_MAX_BODIES];
// Set when an awake body touches a sleeper. The move to the end of the table waits until the
// toucher's evaluation is finished, because moving rows in the middle of it would shift the row
// being worked on.
u8 phys_pending_wake[PHYS_MAX_BODIES];
i32 phys_row_handle[PHYS_MAX_BODIES];
i32 phys_handle_row[PHYS_MAX_BODIES];
// A cell is a word of 32 bits and a row uses bit row & 31, so row 35 would share bit 3 with row 3.
// Readers must check the rows 32 apart.
u32 phys_grid[PHYS_GRID_SIZE * PHYS_GRID_SIZE];
fix phys_grid_scale;
i32 phys_first_handle;
// One threshold from the program's first step on: a higher one for the
// first step alone put a level's falling things to sleep in the air in the
// first game of a run only.
fix phys_sleep_threshold = 0x3333;
// Set during the later stages and the commit, when the grid marks of awake rows are taken from
// phys_scratch.
i32 phys_in_step;
i32 phys_defer_wake;
i32 phys_query_mode;
// Overwritten by each probe; copy whatever must outlive the next one.
TerrainResult phys_terrain;
PhysCollisionCb phys_collision_cb;
PhysHandleCb phys_out_of_map_cb;
PhysHandleCb phys_sleep_cb;

// Returns -1 for a handle out of range or without a body. Look the row up again after anything
// that can remove or wake bodies, since rows shift.
i32 phys_row_of(i32 handle)
{
    if (handle < 0 || handle >= PHYS_MAX_BODIES)
        return -1;
    i32 row = phys_handle_row[handle];
    return phys_row_used(row) ? row : -1;
}

// The list of degrees of freedom ends at the first PHYS_NONE position, so writing a value past the
// end would lengthen it.
i32 phys_dof_count(i32 row)
{
    i32 n = 0;
    while (n < PHYS_MAX_DOF && phys_state[row][n].pos != PHYS_NONE)
        n++;
    return n;
}

static void out_of_map(i32 row)
{
    if (phys_out_of_map_cb)
        phys_out_of_map_cb(phys_row_handle[row]);
}

// Leaves the handle maps alone; callers update those. The removal word must be 0 here because the
// commit treats a negative one as a request to remove the body.
static void clear_row(i32 row)
{
    for (int d = 0; d < PHYS_MAX_DOF; d++)
    {
        phys_state[row][d] = {PHYS_NONE, PHYS_NONE, PHYS_NONE};
        phys_scratch[row][d] = {PHYS_NONE, PHYS_NONE, PHYS_NONE};
    }
    for (int w = 0; w < PHYS_PARAM_WORDS; w++)
        phys_params[row].w[w] = PHYS_NONE;
    phys_params[row].w[PHYS_W_TAG] = 0;
    phys_params[row].w[PHYS_W_REMOVE] = 0;
    phys_awake[row] = 1;
    phys_pending_wake[row] = 0;
    phys_rk4_flag[row] = 0;
    phys_deriv_fn[row] = nullptr;
}

// Resets the table, the handles, the grid and the increments. Callbacks, the terrain query and the
// sleep threshold keep their values.
void phys_init(const PhysInitConfig* config)
{
    std::memset(phys_grid, 0, sizeof(phys_grid));
    for (int row = 0; row < PHYS_MAX_BODIES; row++)
    {
        clear_row(row);
        // The handle map belongs with the table it indexes: a cleared table
        // with live handles would name rows that hold nothing.
        phys_row_handle[row] = -1;
        phys_handle_row[row] = -1;
    }
    std::memset(phys_k1, 0, sizeof(phys_k1));
    std::memset(phys_k2, 0, sizeof(phys_k2));
    std::memset(phys_k3, 0, sizeof(phys_k3));
    std::memset(phys_k4, 0, sizeof(phys_k4));
    // The world is spread over 100 cells: a world size of 64 gives 1.5625 cells per unit.
    phys_grid_scale = pdiv(PF(100), config->world_size);
    phys_first_handle = config->first_handle;
    phys_in_step = 0;
}

// Marking sets or clears the body's bit class in the 2 x 2 cells nearest its
// point; a point whose cell lies outside 2..98 is off the map.
static void grid_apply(i32 row, PhysDof (*table)[PHYS_MAX_DOF], bool set)
{
    fix sx = pmul(table[row][0].pos, phys_grid_scale);
    fix sy = pmul(table[row][1].pos, phys_grid_scale);
    i32 cx = sx >> 16;
    i32 cy = sy >> 16;
    // These limits keep the 2 x 2 block within cells 1 to 99. Off the map the grid is left as it
    // is and the out-of-map callback is told.
    if (cx < 2 || cx > 98 || cy < 2 || cy > 98)
    {
        out_of_map(row);
        return;
    }
    // A point at 10.3 covers cells 9 and 10, one at 10.7 covers cells 10 and 11, so a body near a
    // cell border is found from both sides.
    i32 lx = (sx & 0xFFFF) < 0x8000 ? cx - 1 : cx;
    i32 ly = (sy & 0xFFFF) < 0x8000 ? cy - 1 : cy;
    u32 bit = 1u << (row & 31);
    for (i32 x = lx; x <= lx + 1; x++)
        for (i32 y = ly; y <= ly + 1; y++)
        {
            if (set)
                phys_grid[x * PHYS_GRID_SIZE + y] |= bit;
            else
                phys_grid[x * PHYS_GRID_SIZE + y] &= ~bit;
        }
}

void phys_grid_mark(i32 row, PhysDof (*table)[PHYS_MAX_DOF])
{
    grid_apply(row, table, true);
}

void phys_grid_unmark(i32 row, PhysDof (*table)[PHYS_MAX_DOF])
{
    grid_apply(row, table, false);
}

u32 phys_grid_cell_word(fix x, fix y)
{
    return phys_cell_word(x, y);
}

// Degrees of freedom the body lacks read as 0, and a row out of range leaves out untouched. For a
// flyer, entries 3 to 5 are quaternion parts, not angles.
void phys_get_state_generic(PhysState* out, i32 row)
{
    if (row < 0 || row >= PHYS_MAX_BODIES)
        return;
    i32 n = phys_dof_count(row);
    for (int d = 0; d < 6; d++)
    {
        out->pos[d] = d < n ? phys_state[row][d].pos : 0;
        out->vel[d] = d < n ? phys_state[row][d].vel : 0;
    }
}

// Moves a body directly, with its grid marks taken off at the old place and set at the new one.
// Velocities beyond the first three become 0, and a sleeping body stays asleep.
void phys_set_state(i32 handle, const PhysState* s)
{
    i32 row = phys_row_of(handle);
    if (row < 0)
        return;
    phys_grid_unmark(row, phys_state);
    for (int d = 0; d < 3; d++)
    {
        phys_state[row][d].pos = s->pos[d];
        phys_state[row][d].vel = s->vel[d];
    }
    if (phys_tag(row) == PHYS_TAG_FLYER)
    {
        fix sn, cs;
        // A heading becomes a rotation about the vertical axis, built from half the angle: a
        // heading of pi gives cs = 0 and sn = 1.
        psincos(s->pos[3] / 2, &sn, &cs);
        phys_state[row][3].pos = cs;
        phys_state[row][4].pos = 0;
        phys_state[row][5].pos = 0;
        phys_state[row][6].pos = sn;
        for (int d = 3; d < 7; d++)
            phys_state[row][d].vel = 0;
    }
    else
    {
        // Only the angles the model has: a sphere's list ends after its
        // heading, and writing past it would lengthen the list.
        i32 n = phys_dof_count(row);
        for (int d = 3; d < 6 && d < n; d++)
        {
            phys_state[row][d].pos = s->pos[d];
            phys_state[row][d].vel = 0;
        }
    }
    phys_grid_mark(row, phys_state);
}

// The link holds the partner's row in the integer part, so 5 << 16 means row 5. Row 0 is stored as
// 0, which works as long as PHYS_NO_PARTNER is negative.
static i32 partner_row(i32 row)
{
    fix p = phys_params[row].w[PHYS_W_PARTNER];
    if (p <= PHYS_NO_PARTNER)
        return -1;
    i32 r = p >> 16;
    return r < PHYS_MAX_BODIES ? r : -1;
}

// Clears both ends. A link left at the other end would later name whichever body had moved into
// this row.
static void drop_link(i32 row)
{
    i32 p = partner_row(row);
    if (p >= 0)
        phys_params[p].w[PHYS_W_PARTNER] = PHYS_NO_PARTNER;
    phys_params[row].w[PHYS_W_PARTNER] = PHYS_NO_PARTNER;
}

// Linked bodies do not collide with each other. Earlier links of either body are dropped first, so
// a body has at most one partner.
void phys_link_bodies(i32 a, i32 b)
{
    i32 ra = phys_row_of(a);
    i32 rb = phys_row_of(b);
    if (ra < 0 || rb < 0)
        return;
    drop_link(ra);
    drop_link(rb);
    phys_params[ra].w[PHYS_W_PARTNER] = rb << 16;
    phys_params[rb].w[PHYS_W_PARTNER] = ra << 16;
}

void phys_unlink_body(i32 handle)
{
    i32 row = phys_row_of(handle);
    if (row >= 0)
        drop_link(row);
}

// Picks the table whose positions the row's grid marks are taken to come from. Unmarking from the
// other table could clear the wrong cells.
static PhysDof (*mark_base(i32 row))[PHYS_MAX_DOF]
{
    return (phys_in_step && phys_awake[row]) ? phys_scratch : phys_state;
}

// Closes the gap by moving the later rows down: deleting row 2 of rows 0 to 4 moves 3 to 2 and 4
// to 3, then clears 4. Returns -1 for an unused row. The handle maps are not touched, so the
// caller must follow with shift_handles.
i32 phys_delete_row(i32 row)
{
    if (!phys_row_used(row))
        return -1;
    drop_link(row);
    i32 j = row + 1;
    for (; j < PHYS_MAX_BODIES && phys_row_used(j); j++)
    {
        i32 to = j - 1;
        // Must come before the copies: it needs the old position and the old awake flag of the row
        // being overwritten.
        phys_grid_unmark(to, mark_base(to));
        std::memcpy(phys_state[to], phys_state[j], sizeof(phys_state[0]));
        if (phys_in_step)
            std::memcpy(phys_scratch[to], phys_scratch[j], sizeof(phys_scratch[0]));
        std::memcpy(phys_k1[to], phys_k1[j], sizeof(phys_k1[0]));
        std::memcpy(phys_k2[to], phys_k2[j], sizeof(phys_k2[0]));
        std::memcpy(phys_k3[to], phys_k3[j], sizeof(phys_k3[0]));
        std::memcpy(phys_k4[to], phys_k4[j], sizeof(phys_k4[0]));
        phys_params[to] = phys_params[j];
        phys_deriv_fn[to] = phys_deriv_fn[j];
        phys_rk4_flag[to] = phys_rk4_flag[j];
        phys_pending_wake[to] = phys_pending_wake[j];
        phys_awake[to] = phys_awake[j];
        // The partner still names the old row, so its link is redirected. If the partner is moved
        // later in this loop, its updated link travels with it and the same lines then correct
        // this side.
        i32 p = partner_row(to);
        if (p >= 0)
            phys_params[p].w[PHYS_W_PARTNER] = to << 16;
        phys_grid_mark(to, mark_base(to));
    }
    i32 last = j - 1;
    phys_grid_unmark(last, mark_base(last));
    clear_row(last);
    return 0;
}

// The handle map after row has gone: later rows moved down by one.
static void shift_handles(i32 row)
{
    // Expects the slot at row to be freed already, since the next handle is written over it. A row
    // without a handle leaves -1 behind in its new slot.
    for (i32 j = row + 1; j < PHYS_MAX_BODIES; j++)
    {
        i32 h = phys_row_handle[j];
        if (h >= 0)
        {
            phys_row_handle[j - 1] = h;
            phys_row_handle[j] = -1;
            phys_handle_row[h] = j - 1;
        }
    }
}

// An unknown handle is ignored. The freed slots are set to -1 before the shift, so no stale handle
// remains when the last row is removed.
void phys_remove_body(i32 handle)
{
    i32 row = phys_row_of(handle);
    if (row < 0)
        return;
    phys_delete_row(row);
    phys_handle_row[handle] = -1;
    phys_row_handle[row] = -1;
    shift_handles(row);
}

// Used to wake a sleeper during a step: placed last, it is still reached by the stage loop that is
// running. The body keeps its handle and its partner but gets a new row.
void phys_move_row_to_end(i32 row)
{
    if (!phys_row_used(row))
        return;
    PhysDof state[PHYS_MAX_DOF], scratch[PHYS_MAX_DOF];
    std::memcpy(state, phys_state[row], sizeof(state));
    // A sleeper was not copied into the scratch in this step, so its scratch row is out of date;
    // its committed state is used instead. The two then agree, and the next unmark from the
    // scratch finds the right cells.
    std::memcpy(scratch, phys_awake[row] ? phys_scratch[row] : phys_state[row], sizeof(scratch));
    PhysBodyParams params = phys_params[row];
    PhysDerivFn fn = phys_deriv_fn[row];
    i32 handle = phys_row_handle[row];
    // The partner's row as it will be once this row has gone.
    i32 partner = partner_row(row);
    // A partner above the removed row moves down as well: for row 4 with partner 7 the link is
    // restored to 6. This is worked out first because phys_delete_row drops the link.
    if (partner > row)
        partner--;

    phys_delete_row(row);
    if (handle >= 0)
        phys_handle_row[handle] = -1;
    phys_row_handle[row] = -1;
    shift_handles(row);

    i32 n = 0;
    while (phys_row_used(n))
        n++;
    std::memcpy(phys_state[n], state, sizeof(state));
    std::memcpy(phys_scratch[n], scratch, sizeof(scratch));
    phys_params[n] = params;
    phys_deriv_fn[n] = fn;
    // The increments left in this row belong to whichever body held it
    // last; the woken body starts its stages from none.
    std::memset(phys_k1[n], 0, sizeof(phys_k1[0]));
    std::memset(phys_k2[n], 0, sizeof(phys_k2[0]));
    std::memset(phys_k3[n], 0, sizeof(phys_k3[0]));
    std::memset(phys_k4[n], 0, sizeof(phys_k4[0]));
    if (handle >= 0)
    {
        phys_row_handle[n] = handle;
        phys_handle_row[handle] = n;
    }
    phys_grid_mark(n, phys_state);
    phys_awake[n] = 1;
    // The energy pass is already over for this step, so the path is set here; the body runs the
    // three later stages with k1 at zero.
    phys_rk4_flag[n] = 1;
    phys_pending_wake[n] = 0;
    if (partner >= 0 && phys_row_used(partner))
    {
        phys_params[n].w[PHYS_W_PARTNER] = partner << 16;
        phys_params[partner].w[PHYS_W_PARTNER] = n << 16;
    }
    else
        phys_params[n].w[PHYS_W_PARTNER] = PHYS_NO_PARTNER;
}

namespace
{
PhysTerrainQueryFn s_terrainQuery;
} // namespace

// Returns the query that was installed before, so a caller can put it back.
PhysTerrainQueryFn phys_set_terrain_query(PhysTerrainQueryFn query)
{
    return std::exchange(s_terrainQuery, query);
}

// Without a query the world has no contacts: the result is zeroed and a warning is given at most
// once.
i32 phys_terrain_query(fix x, fix y, fix z, fix radius, i32 handle, i32 mode, TerrainResult* out)
{
    if (!s_terrainQuery)
    {
        static bool reported;
        if (!reported && zulPlatform::cApp)
            zulPlatform::cApp->Warning("phys_terrain_probe: check_terrain_collision is not installed\n");
        reported = true;
        std::memset(out, 0, sizeof(*out));
        return 0;
    }
    return s_terrainQuery(x, y, z, radius, handle, mode, out);
}

i32 phys_terrain_probe(const fix* x, const fix* y, const fix* z, const fix* radius, i32 handle)
{
    // Height is not checked; x and y must lie strictly between 1.0 and 64.0.
    if (*x > 0x10000 && *x < 0x400000 && *y > 0x10000 && *y < 0x400000)
    {
        return phys_terrain_query(*x, *y, *z, *radius, handle, phys_query_mode, &phys_terrain);
    }
    if (handle >= 0)
    {
        if (phys_out_of_map_cb)
            phys_out_of_map_cb(handle);
        // The row is looked up after the callback, which may have removed the body. If it is still
        // there it is put to sleep, so the step leaves it out from then on.
        i32 row = phys_row_of(handle);
        if (row >= 0)
            phys_awake[row] = 0;
    }
    // Off the map nothing is touched: the last query's contacts belong to
    // another place (and maybe another body).
    std::memset(&phys_terrain, 0, sizeof(phys_terrain));
    return 0;
}

// Adds the push on a to ox, oy and oz; b is not pushed here but gets its share when its own
// derivative runs. With radii of 0.5 and centres 0.5 apart along x, the overlap of 0.5 is added to
// ox and the callback receives a strength of 10.
i32 phys_sphere_contact(i32 a, i32 b, const fix* ra, const fix* rb, const fix pa[3], const fix pb[3], fix* ox,
                        fix* oy, fix* oz)
{
    fix s = *ra + *rb;
    fix d[3] = {pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
    // A cheap rejection before the square root. It catches positive differences; the distance test
    // below catches the rest.
    if (s <= d[0] || s <= d[1] || s <= d[2])
        return 0;
    fix dist = psqrt(pdot3(d, d));
    // Centres closer than about 0.0005 give no usable direction, so they count as no contact.
    if (dist >= s || dist < 0x21)
        return 0;
    // Distances under 0.03 are raised to 0.03, which keeps the divisions below within range.
    if (dist < 0x7AE)
        dist = 0x7AE;
    fix ratio = pdiv(dist, s);
    if (phys_collision_cb)
        phys_collision_cb(phys_row_handle[a], phys_row_handle[b], pmul(PF(1) - ratio, PF(20)) >> 16, 0, 0,
                          pa);
    *ox += pdiv(pmul(d[0], s - dist), dist);
    *oy += pdiv(pmul(d[1], s - dist), dist);
    *oz += pdiv(pmul(d[2], s - dist), dist);
    // Pushes from several bodies add up, so the horizontal sums are held to the radius of a.
    if (*ox > *ra)
        *ox = *ra;
    else if (*ox < -*ra)
        *ox = -*ra;
    if (*oy > *ra)
        *oy = *ra;
    else if (*oy < -*ra)
        *oy = -*ra;
    if (!phys_awake[b])
        phys_pending_wake[b] = 1;
    return 1;
}

// Sums the pushes from bodies marked in the cell under this one. The result is an overlap length,
// which the caller turns into a force with its spring constant.
void phys_collide_bodies(i32 row, fix* cx, fix* cy, fix* cz)
{
    *cx = *cy = *cz = 0;
    u32 word = phys_cell_word(phys_scratch[row][0].pos, phys_scratch[row][1].pos);
    if (!word)
        return;
    i32 partner = partner_row(row);
    bool self_walker = phys_tag(row) == PHYS_TAG_WALKER;
    fix p[3] = {phys_scratch[row][0].pos, phys_scratch[row][1].pos, phys_scratch[row][2].pos};
    fix rad = phys_params[row].w[PHYS_W_RADIUS];
    fix head[3];
    fix head_rad = 0;
    if (self_walker)
    {
        phys_walker_head_point(row, phys_scratch, head);
        head_rad = pmul(0xC000, phys_params[row].w[22]);
    }
    for (int b = 0; b < 32; b++)
    {
        if (!(word & (1u << b)))
            continue;
        // One bit stands for rows b, b + 32 and so on. The walk may stop at the first unused row
        // because the table has no gaps.
        for (i32 r = b; r < PHYS_MAX_BODIES && phys_row_used(r); r += 32)
        {
            if (r == row || r == partner)
                continue;
            // Awake bodies are taken at their trial positions. Sleepers have no current scratch
            // values, so their committed state is used.
            PhysDof(*table)[PHYS_MAX_DOF] = phys_awake[r] ? phys_scratch : phys_state;
            fix q[3] = {table[r][0].pos, table[r][1].pos, table[r][2].pos};
            fix rr = phys_params[r].w[PHYS_W_RADIUS];
            phys_sphere_contact(row, r, &rad, &rr, p, q, cx, cy, cz);
            // A walker is two spheres, body and head, the head with 0.75 of w[22] as its radius.
            // Body against body, body against head and head against body are tested, but not head
            // against head.
            if (phys_tag(r) == PHYS_TAG_WALKER)
            {
                fix qh[3];
                phys_walker_head_point(r, table, qh);
                fix rh = pmul(0xC000, phys_params[r].w[22]);
                phys_sphere_contact(row, r, &rad, &rh, p, qh, cx, cy, cz);
            }
            if (self_walker)
                phys_sphere_contact(row, r, &head_rad, &rr, head, q, cx, cy, cz);
        }
    }
}

static void evaluate(i32 row)
{
    if (phys_deriv_fn[row])
        phys_deriv_fn[row](row);
}

// Energy of a body's motion, from its accelerations and velocities.
static fix motion_energy(i32 row, i32 n)
{
    fix e = 0;
    fix radius = phys_params[row].w[PHYS_W_RADIUS];
    for (int d = 0; d < n; d++)
    {
        fix acc = phys_state[row][d].acc;
        fix vel = phys_state[row][d].vel;
        // Values under about 0.001 are ignored as noise. Large ones count as a flat 1000, because
        // squares beyond 32767 do not fit in 16.16.
        if (pabs(acc) > 0x41)
            e += pabs(acc) >= PF(100) ? PF(1000) : pmul(acc, acc);
        if (pabs(vel) > 0x41)
            e += pabs(vel) >= PF(50) ? PF(1000) : pdiv(pmul(vel, vel), radius);
        // The extra weight keeps a sphere awake while its turning speeds up or slows down: a
        // heading acceleration of 0.1 adds 5, far above the sleep threshold of 0.2.
        if (d == 3 && phys_tag(row) == PHYS_TAG_SPHERE)
            e += pabs(pmul(acc, PF(50)));
    }
    return e;
}

// Advances the awake bodies by one step. Passes run over the whole table, so that bodies meet each
// other at comparable times: first evaluation at the old state, then prediction, then the later
// stages, and last the commit.
void phys_run_step(const fix* pdt)
{
    fix dt = *pdt;
    fix dt2 = pmul(dt, 0x8000);
    fix dt8 = pmul(dt, 0x2000);

    // 1. Copy the committed state into the scratch.
    for (i32 row = 0; row < PHYS_MAX_BODIES && phys_row_used(row); row++)
    {
        if (!phys_awake[row])
            continue;
        phys_grid_unmark(row, phys_state);
        for (int d = 0, n = phys_dof_count(row); d < n; d++)
        {
            phys_scratch[row][d].pos = phys_state[row][d].pos;
            phys_scratch[row][d].vel = phys_state[row][d].vel;
        }
        phys_grid_mark(row, phys_state);
    }

    // 2. First evaluation, energy class and sleep.
    for (i32 row = 0; row < PHYS_MAX_BODIES && phys_row_used(row); row++)
    {
        if (!phys_awake[row])
            continue;
        evaluate(row);
        i32 n = phys_dof_count(row);
        for (int d = 0; d < n; d++)
            phys_k1[row][d] = pmul(phys_state[row][d].acc, dt);
        fix e = motion_energy(row, n);
        // Energetic bodies get the costlier four-stage method, calmer ones the two-stage one.
        phys_rk4_flag[row] = e > PF(15) ? 1 : 0;
        if (e < phys_sleep_threshold)
        {
            // The callback is told about every body below the threshold, including walkers, quiet
            // bodies and flyers, which stay awake regardless.
            if (phys_sleep_cb)
                phys_sleep_cb(phys_row_handle[row]);
            fix tag = phys_tag(row);
            if (tag != PHYS_TAG_WALKER && tag != PHYS_TAG_QUIET && tag != PHYS_TAG_FLYER)
                phys_awake[row] = 0;
        }
    }

    // 3. Predict.
    for (i32 row = 0; row < PHYS_MAX_BODIES && phys_row_used(row); row++)
    {
        if (!phys_awake[row])
            continue;
        phys_grid_unmark(row, phys_state);
        for (int d = 0, n = phys_dof_count(row); d < n; d++)
        {
            phys_scratch[row][d].pos = phys_state[row][d].pos + pmul(phys_state[row][d].vel, dt);
            phys_scratch[row][d].vel = phys_state[row][d].vel + phys_k1[row][d];
        }
        // From here the row is marked at its predicted position, so the later unmarks must use the
        // scratch.
        phys_grid_mark(row, phys_scratch);
    }

    // 4. The remaining stages.
    phys_in_step = 1;
    // phys_in_step is set after the prediction pass has moved the marks of awake rows to the
    // scratch, since mark_base relies on that.
    for (i32 row = 0; row < PHYS_MAX_BODIES && phys_row_used(row); row++)
    {
        if (!phys_awake[row])
            continue;
        i32 n = phys_dof_count(row);
        if (phys_rk4_flag[row])
        {
            fix* kin[3] = {phys_k1[row], phys_k2[row], phys_k3[row]};
            fix* kout[3] = {phys_k2[row], phys_k3[row], phys_k4[row]};
            for (int stage = 0; stage < 3; stage++)
            {
                phys_grid_unmark(row, phys_scratch);
                for (int d = 0; d < n; d++)
                {
                    PhysDof& s = phys_state[row][d];
                    fix k = kin[stage][d];
                    // The first two stages look at the middle of the step, each with the previous
                    // stage's increment; the third looks at its end. The marks follow the trial
                    // position each time so other bodies find it.
                    if (stage < 2)
                    {
                        phys_scratch[row][d].pos = s.pos + pmul(s.vel, dt2) + pmul(k, dt8);
                        phys_scratch[row][d].vel = s.vel + pmul(k, 0x8000);
                    }
                    else
                    {
                        phys_scratch[row][d].pos = s.pos + pmul(s.vel, dt) + pmul(k, dt2);
                        phys_scratch[row][d].vel = s.vel + k;
                    }
                }
                phys_grid_mark(row, phys_scratch);
                evaluate(row);
                for (int d = 0; d < n; d++)
                    kout[stage][d] = pmul(phys_state[row][d].acc, dt);
            }
        }
        else
        {
            evaluate(row);
            for (int d = 0; d < n; d++)
                phys_k2[row][d] = pmul(phys_state[row][d].acc, dt);
        }
        // Sleepers touched by this body join the step at the end of the
        // table; a move from below this row shifts it down by one.
        for (i32 r = 0; r < PHYS_MAX_BODIES && phys_row_used(r);)
        {
            if (!phys_pending_wake[r])
            {
                r++;
                continue;
            }
            phys_pending_wake[r] = 0;
            // r is not advanced here because the next body has moved into this row.
            phys_move_row_to_end(r);
            // With row 5 current and sleeper 2 moved away, the current body is now in row 4; the
            // loop's increment then goes on to the former row 6. Without this a body would be
            // skipped.
            if (r < row)
                row--;
        }
    }

    // 5. Commit.
    for (i32 row = 0; row < PHYS_MAX_BODIES && phys_row_used(row);)
    {
        if (!phys_awake[row])
        {
            row++;
            continue;
        }
        i32 n = phys_dof_count(row);
        fix corr[PHYS_MAX_DOF] = {};
        if (phys_tag(row) == PHYS_TAG_FLYER && n == PHYS_MAX_DOF)
        {
            fix sq = 0;
            for (int d = 3; d < 7; d++)
                sq += pmul(phys_state[row][d].pos, phys_state[row][d].pos);
            // Draws the flyer's quaternion back to unit length. The division by dt cancels the
            // later multiplication, leaving half of (1 - sq) times q: for sq = 1.02 each part
            // shrinks by about 1 percent.
            fix c = pmul(PF(1) - sq, pdiv(0x8000, dt));
            for (int d = 3; d < 7; d++)
                corr[d] = pmul(c, phys_state[row][d].pos);
        }
        for (int d = 0; d < n; d++)
        {
            PhysDof& s = phys_state[row][d];
            fix k1 = phys_k1[row][d], k2 = phys_k2[row][d];
            if (phys_rk4_flag[row])
            {
                fix k3 = phys_k3[row][d], k4 = phys_k4[row][d];
                // 0x2AAA is one sixth. The position is updated first because it needs the velocity
                // from the start of the step.
                s.pos += pmul(dt, s.vel + pmul(k1 + k2 + k3, 0x2AAA) + corr[d]);
                s.vel += pmul(k1 + 2 * k2 + 2 * k3 + k4, 0x2AAA);
            }
            else
            {
                s.pos += pmul(dt, s.vel + corr[d]) + pmul(pmul(dt2, k1), dt);
                // The two-stage path uses the mean of the increments at the start and at the
                // predicted end.
                s.vel += pmul(k1 + k2, 0x8000);
            }
        }
        phys_grid_unmark(row, phys_scratch);
        phys_grid_mark(row, phys_state);
        // Removal waits until the body is committed and is checked for awake rows; a sleeper
        // marked for removal stays until it wakes.
        if (phys_params[row].w[PHYS_W_REMOVE] < 0)
        {
            // The next body moves into this row: look at it again.
            phys_remove_body(phys_row_handle[row]);
            continue;
        }
        row++;
    }
    phys_in_step = 0;
}

// Steps a single body by the two-stage method while the others stand still. It ignores the awake
// flag, and any sleepers it touches are left flagged for the next phys_run_step.
void phys_step_body(const fix* pdt, i32 row)
{
    if (!phys_row_used(row))
        return;
    fix dt = *pdt;
    i32 n = phys_dof_count(row);
    phys_grid_unmark(row, phys_state);
    for (int d = 0; d < n; d++)
    {
        phys_scratch[row][d].pos = phys_state[row][d].pos;
        phys_scratch[row][d].vel = phys_state[row][d].vel;
    }
    evaluate(row);
    for (int d = 0; d < n; d++)
    {
        phys_k1[row][d] = pmul(phys_state[row][d].acc, dt);
        phys_scratch[row][d].pos = phys_state[row][d].pos + pmul(phys_state[row][d].vel, dt);
        phys_scratch[row][d].vel = phys_state[row][d].vel + phys_k1[row][d];
    }
    evaluate(row);
    fix dtsq = pmul(dt, dt);
    for (int d = 0; d < n; d++)
    {
        PhysDof& s = phys_state[row][d];
        fix k1 = phys_k1[row][d];
        fix k2 = phys_k2[row][d] = pmul(s.acc, dt);
        s.pos += pmul(pmul(dtsq, k1), 0x8000) + pmul(s.vel, dt);
        s.vel += pmul(k1 + k2, 0x8000);
    }
    phys_grid_mark(row, phys_state);
}

// Runs one body forward until it is nearly at rest, for at most 1000 steps of about 0.01 s, or ten
// seconds. Returns 1 on success and -1 for an unknown or removed body or when the steps run out;
// coming to rest on step 1000 also gives -1.
i32 phys_settle_body(i32 handle)
{
    i32 row = phys_row_of(handle);
    if (row < 0)
        return -1;
    fix dt = 655;
    for (i32 steps = 1; steps <= 1000; steps++)
    {
        phys_step_body(&dt, row);
        // The step may have put the body off the map and the driver may
        // have removed it; the row is looked up again.
        row = phys_row_of(handle);
        if (row < 0)
            return -1;
        fix v2 = 0;
        for (int d = 0; d < 3; d++)
            v2 += pmul(phys_state[row][d].vel, phys_state[row][d].vel);
        // 6553 is about 0.1 and is compared with the squared speed, so a body counts as settled
        // below a speed of about 0.32.
        if (v2 <= 6553)
            return steps < 1000 ? 1 : -1;
    }
    return -1;
}
