// The polygon-object interpreter and its validator.
#include "source/libraries/3d/polyobj.h"

#include <cstring>
#include <vector>

#include "source/libraries/tw/twmsg.h"

// Checks and runs the byte code of a model. polyobj_validate walks the reachable records with
// record_size, then lib3d_draw_polyobj resets the slots, applies the item's scale to the view
// position and calls run, which executes records until an end record. Points are created in
// numbered slots, and later records name those slots to shade, map or draw them. This one table of
// pointers holds the polygon list, the textures and the slots, so that a record can refer to an
// entry by its offset. The validator and the interpreter share g_item and g_size, so one item is
// handled at a time.
void* polyobj_refs[POLYOBJ_REFS];
Point3d** const polyobj_poly_list = (Point3d**)&polyobj_refs[POLYOBJ_REF_POLY_LIST];
GfxBitmap** const polyobj_textures = (GfxBitmap**)&polyobj_refs[POLYOBJ_REF_TEXTURES];
Point3d** const polyobj_slots = (Point3d**)&polyobj_refs[POLYOBJ_REF_SLOTS];
// Not cleared between draws, so values left by one object are visible to the next.
u8 polyobj_vars[POLYOBJ_VARS_SIZE];
i32 polyobj_params[2];
u8 polyobj_param_bytes[POLYOBJ_PARAM_BYTES];
// Light mode for the next POLYOBJ_POLY. The colour records set it to 0 and the shade records to 2,
// except the two colour lookups, which leave it alone. It carries over from one object to the
// next.
i8 polyobj_poly_mode;
u8 polyobj_face_check;

namespace
{
// The program being run: the item and its size.
const u8* g_item;
i32 g_size;
// Counts records over a whole draw, nested runs included, so it is reset in lib3d_draw_polyobj and
// not in run.
i32 g_steps;

// Copies the bytes because a record may start at an odd offset. There is no bounds check: the
// caller must know that the bytes lie inside the item.
i16 rd16(i32 at)
{
    i16 v;
    std::memcpy(&v, g_item + at, 2);
    return v;
}
u16 rdu16(i32 at)
{
    return (u16)rd16(at);
}
i32 rd32(i32 at)
{
    i32 v;
    std::memcpy(&v, g_item + at, 4);
    return v;
}

// The size of the record at `at`, or -1 when it is malformed; `ends` is set
// for the opcodes that end a (sub-)program.
i32 record_size(i32 at, bool* ends)
{
    *ends = false;
    // The sum is made in 64 bits so that a large record length cannot wrap past the comparison.
    auto have = [&](i32 bytes) { return bytes > 0 && (i64)at + bytes <= g_size; };
    if (!have(2))
        return -1;
    i16 op = rd16(at);
    auto slot_ok = [](i32 s) { return s >= 0 && s < POLYOBJ_SLOTS; };
    auto var_ok = [](i32 off, i32 bytes) { return off >= 0 && off + bytes <= POLYOBJ_VARS_SIZE; };
    i32 n;
    switch (op)
    {
        case POLYOBJ_END:
        case POLYOBJ_END_7:
        case POLYOBJ_END_33:
            *ends = true;
            return 2;
        case POLYOBJ_JUMP_IF_BACKFACING:
            return have(28) ? 28 : -1;
        case POLYOBJ_LINE:
            return have(6) && slot_ok(rdu16(at + 2)) && slot_ok(rdu16(at + 4)) ? 6 : -1;
        case POLYOBJ_DEFINE_POINTS:
            if (!have(6))
                return -1;
            n = rd16(at + 2);
            // The first slot and the count are checked together: first = 990 with n = 10 ends
            // exactly at slot 999, while n = 11 is refused. This also keeps 3 * n within g_vectors
            // and 12 * n far from overflow.
            if (n < 0 || !slot_ok(rd16(at + 4)) || rd16(at + 4) + n > POLYOBJ_SLOTS)
                return -1;
            return have(6 + 12 * n) ? 6 + 12 * n : -1;
        case POLYOBJ_POLY:
            if (!have(4))
                return -1;
            n = rdu16(at + 2);
            // The vertices are copied into polyobj_poly_list before drawing, so the count is
            // limited as well as the slots.
            if (n > LIB3D_MAX_VERTS || !have(4 + 2 * n))
                return -1;
            for (i32 k = 0; k < n; k++)
                if (!slot_ok(rdu16(at + 4 + 2 * k)))
                    return -1;
            return 4 + 2 * n;
        case POLYOBJ_SET_COLOR:
        case POLYOBJ_SET_SHADE:
        case POLYOBJ_SET_POLY_MODE:
            return have(4) ? 4 : -1;
        case POLYOBJ_SORT_BY_NORMAL:
            return have(30) ? 30 : -1;
        case POLYOBJ_SET_POINT_SHADES:
            if (!have(4))
                return -1;
            n = rdu16(at + 2);
            if (!have(4 + 4 * n))
                return -1;
            for (i32 k = 0; k < n; k++)
                if (!slot_ok(rdu16(at + 4 + 4 * k)))
                    return -1;
            return 4 + 4 * n;
        case POLYOBJ_ADD_POINT_X:
        case POLYOBJ_ADD_POINT_Y:
        case POLYOBJ_ADD_POINT_Z:
            return have(10) && slot_ok(rdu16(at + 2)) && slot_ok(rdu16(at + 4)) ? 10 : -1;
        case POLYOBJ_ADD_POINT_XY:
        case POLYOBJ_ADD_POINT_XZ:
        case POLYOBJ_ADD_POINT_YZ:
            return have(14) && slot_ok(rdu16(at + 2)) && slot_ok(rdu16(at + 4)) ? 14 : -1;
        case POLYOBJ_CALL:
            return have(4) ? 4 : -1;
        case POLYOBJ_DEFINE_POINT:
            return have(16) && slot_ok(rdu16(at + 2)) ? 16 : -1;
        case POLYOBJ_DEFINE_SHADED_POINT:
            return have(18) && slot_ok(rdu16(at + 2)) ? 18 : -1;
        case POLYOBJ_COPY_PARAMS_TO_VARS:
        case POLYOBJ_COPY_PARAMS_TO_VAR_PTR:
        {
            if (!have(8))
                return -1;
            i32 var = rdu16(at + 2), parm = rdu16(at + 4);
            n = rdu16(at + 6);
            // n counts 4-byte words, and the parameters are 8 bytes: from offset 0 two words fit,
            // from offset 4 only one.
            if (parm + 4 * n > POLYOBJ_PARAMS_SIZE)
                return -1;
            // The pointer form needs 8 readable bytes at var for the target. The target itself is
            // known only when the record runs, so its range is tested there.
            if (op == POLYOBJ_COPY_PARAMS_TO_VARS ? !var_ok(var, 4 * n) : !var_ok(var, 8))
                return -1;
            return 8;
        }
        case POLYOBJ_SHADE_FROM_VAR:
            return have(4) && var_ok(rd16(at + 2), 1) ? 4 : -1;
        case POLYOBJ_SHADE_FROM_PARAM:
        case POLYOBJ_COLOR_FROM_PARAM:
            return have(4) && rdu16(at + 2) < POLYOBJ_PARAM_BYTES ? 4 : -1;
        case POLYOBJ_COLOR_LOOKUP_PARAM:
            // A level below 128 keeps the table index of light_lookup at 127 * 256 + 255 = 32767
            // or less, which fits the i16 cast made there.
            return have(6) && rdu16(at + 2) < POLYOBJ_PARAM_BYTES && rdu16(at + 4) < POLYOBJ_LIGHT_LEVELS
                       ? 6
                       : -1;
        case POLYOBJ_SET_POINT_RGBS:
        case POLYOBJ_SET_POINT_UVS:
            if (!have(4))
                return -1;
            n = rdu16(at + 2);
            if (!have(4 + 10 * n))
                return -1;
            for (i32 k = 0; k < n; k++)
                if (!slot_ok(rdu16(at + 4 + 10 * k)))
                    return -1;
            return 4 + 10 * n;
        case POLYOBJ_COLOR_FROM_VAR:
            return have(4) && var_ok(rdu16(at + 2), 2) ? 4 : -1;
        case POLYOBJ_COLOR_LOOKUP_VAR:
            return have(6) && var_ok(rdu16(at + 2), 1) && rdu16(at + 4) < POLYOBJ_LIGHT_LEVELS ? 6 : -1;
        case POLYOBJ_COPY_POINT_REF:
        {
            if (!have(6))
                return -1;
            u16 src = rdu16(at + 2);
            i32 ref = src / 4;
            // Offsets count 4 bytes per entry whatever the pointer size: 128 is the first polygon
            // entry and 784 is slot 0. The textures between them are refused because their entries
            // are bitmaps, and the slot would later be used as a point.
            bool points = (ref >= POLYOBJ_REF_POLY_LIST && ref < POLYOBJ_REF_TEXTURES) ||
                          (ref >= POLYOBJ_REF_SLOTS && ref < POLYOBJ_REFS);
            return (src % 4) == 0 && points && slot_ok(rd16(at + 4)) ? 6 : -1;
        }
        case POLYOBJ_SET_POINT_UV:
            return have(12) && slot_ok(rdu16(at + 2)) ? 12 : -1;
        case POLYOBJ_TMAP_POLY:
            if (!have(6))
                return -1;
            n = rdu16(at + 4);
            if (rdu16(at + 2) >= POLYOBJ_TEXTURES || n > LIB3D_MAX_VERTS || !have(6 + 2 * n))
                return -1;
            for (i32 k = 0; k < n; k++)
                if (!slot_ok(rd16(at + 6 + 2 * k)))
                    return -1;
            return 6 + 2 * n;
        case POLYOBJ_SKIP8:
            return have(8) ? 8 : -1;
        default:
            // 16, 17, 18 and 34 are unimplemented; 19 and 40 and above have no handler.
            return -1;
    }
}

// A forward target inside the item.
bool target_ok(i32 at, i32 offset)
{
    // Requiring a positive offset rules out loops: control can only move towards the end of the
    // item.
    return offset > 0 && (i64)at + offset < g_size;
}
} // namespace

// Follows both outcomes of each branch with a work list instead of recursion, so deep nesting
// costs no stack. It leaves g_item and g_size set to this item. Nesting depth and step count are
// not judged here but limited in run.
bool polyobj_validate(const u8* item, i32 size)
{
    // Room for the header and one end record, which also makes the scale word readable later.
    if (!item || size < POLYOBJ_HEADER + 2)
        return false;
    g_item = item;
    g_size = size;
    std::vector<u8> seen((size_t)size, 0);
    std::vector<i32> work{POLYOBJ_HEADER};
    while (!work.empty())
    {
        i32 at = work.back();
        work.pop_back();
        // Offsets, not records, are marked, so code reached by several paths is checked once and a
        // jump into the middle of a record is checked as a record of its own.
        if (at < POLYOBJ_HEADER || at >= size || seen[(size_t)at])
            continue;
        seen[(size_t)at] = 1;
        bool ends;
        i32 len = record_size(at, &ends);
        if (len < 0)
        {
            // The opcode may itself lie past the end, so it is read only when both bytes exist.
            i16 op = (i16)((at + 2 <= size) ? rd16(at) : -1);
            if (op == 16 || op == 17 || op == 18 || op == 34)
                tw_warning("PolyObj opcode not implemented: %02X\n", op & 0xFF);
            return false;
        }
        // Tested before the run-off check below, because an end record may occupy the last two
        // bytes.
        if (ends)
            continue;
        i16 op = rd16(at);
        if (op == POLYOBJ_JUMP_IF_BACKFACING)
        {
            if (!target_ok(at, rd16(at + 2)))
                return false;
            work.push_back(at + rd16(at + 2));
        }
        else if (op == POLYOBJ_SORT_BY_NORMAL)
        {
            i32 a = rd16(at + 26), b = rd16(at + 28);
            if (!target_ok(at, a) || !target_ok(at, b))
                return false;
            work.push_back(at + a);
            work.push_back(at + b);
        }
        else if (op == POLYOBJ_CALL)
        {
            if (!target_ok(at, rdu16(at + 2)))
                return false;
            // The called part and the record after the call are both queued, since run continues
            // there once the call returns.
            work.push_back(at + rdu16(at + 2));
        }
        // A program must end with an end record, not run off the item.
        if (at + len >= size)
            return false;
        work.push_back(at + len);
    }
    return true;
}

namespace
{
// Null when the slot was never defined or its point could not be allocated, so callers that write
// to the point test it first.
Point3d* slot(i32 k)
{
    return polyobj_slots[k];
}

// The dot product of the normal at `at` with the vector from the viewer to the point stored after
// it. Negative means the viewer is on the side the normal points to: point 0, normal +1 and viewer
// at +5 give (0 - 5) * 1 = -5. It needs lib3d_view_pos in the object's own frame.
i64 face_distance(i32 at)
{
    fix n[3] = {rd32(at), rd32(at + 4), rd32(at + 8)};
    fix p[3] = {rd32(at + 12), rd32(at + 16), rd32(at + 20)};
    i64 d = 0;
    // Added as unsigned so that an overflow wraps instead of being undefined.
    for (int k = 0; k < 3; k++)
        d = (i64)((u64)d + (u64)((i64)lib3d_wrap_sub(p[k], lib3d_view_pos[k]) * n[k]));
    return d;
}

// Rows of 256 entries, one per level: level 2 and byte 5 read entry 517. Without a table the low
// byte of the current colour is returned.
u8 light_lookup(i32 level, u8 byte)
{
    if (!gfx_screen || !gfx_screen->light_table)
        return (u8)gfx_cur_canvas->colour;
    i32 index = (i16)(level << 8) + byte;
    return gfx_screen->light_table[index];
}

// Aligned scratch copy of the vectors of one POLYOBJ_DEFINE_POINTS. It is filled and used up
// within that record, so nested runs can share it.
fix g_vectors[3 * POLYOBJ_SLOTS];

// Runs from `at` until an end record; false when the run must stop.
bool run(i32 at, int depth)
{
    // Sub-programs recurse on the native stack, so the nesting is bounded.
    if (depth > POLYOBJ_DEPTH_LIMIT)
        return false;
    GfxCanvas* cv = gfx_cur_canvas;
    for (;;)
    {
        // Forward-only calls can still multiply the work: twenty sub-programs that each call the
        // next one twice make about a million runs. A false result unwinds all the nested runs.
        if (++g_steps > POLYOBJ_STEP_LIMIT)
            return false;
        bool ends;
        i32 len = record_size(at, &ends);
        if (len < 0)
            return false;
        if (ends)
            return true;
        i16 op = rd16(at);
        i32 next = at + len;
        switch (op)
        {
            case POLYOBJ_JUMP_IF_BACKFACING:
                // An edge-on face gives 0 and is skipped along with the back-facing ones.
                if (face_distance(at + 4) >= 0)
                    next = at + rd16(at + 2);
                break;
            case POLYOBJ_LINE:
                lib3d_light_mode = 0;
                lib3d_draw_colour = cv->colour;
                lib3d_draw_line(slot(rdu16(at + 2)), slot(rdu16(at + 4)));
                break;
            case POLYOBJ_DEFINE_POINTS:
            {
                i32 n = rd16(at + 2), first = rd16(at + 4);
                for (i32 k = 0; k < 3 * n; k++)
                    g_vectors[k] = rd32(at + 6 + 4 * k);
                lib3d_transform_points(n, &polyobj_slots[first], g_vectors);
                break;
            }
            case POLYOBJ_POLY:
            {
                i32 n = rdu16(at + 2);
                // The list is not cleared afterwards, so POLYOBJ_COPY_POINT_REF can still pick up
                // entries from it.
                for (i32 k = 0; k < n; k++)
                    polyobj_poly_list[k] = slot(rdu16(at + 4 + 2 * k));
                lib3d_light_mode = polyobj_poly_mode;
                if (polyobj_face_check & 1)
                    lib3d_check_draw_poly(cv->colour, n, polyobj_poly_list);
                else
                    lib3d_draw_poly(cv->colour, n, polyobj_poly_list);
                break;
            }
            case POLYOBJ_SET_COLOR:
                cv->colour = rdu16(at + 2);
                polyobj_poly_mode = 0;
                break;
            case POLYOBJ_SORT_BY_NORMAL:
            {
                i32 a = at + rd16(at + 26), b = at + rd16(at + 28);
                bool toward = face_distance(at + 2) < 0;
                // Draws the farther half first so that the nearer one paints over it: a then b
                // when the viewer is on the normal's side, otherwise b then a. Both are complete
                // sub-programs with their own end record, and execution then goes on after this
                // record.
                if (!run(toward ? a : b, depth + 1) || !run(toward ? b : a, depth + 1))
                    return false;
                break;
            }
            case POLYOBJ_SET_POINT_SHADES:
                for (i32 k = 0, n = rdu16(at + 2); k < n; k++)
                    if (Point3d* p = slot(rdu16(at + 4 + 4 * k)))
                    {
                        p->flags |= LIB3D_PF_I;
                        p->i = rd16(at + 6 + 4 * k);
                    }
                break;
            case POLYOBJ_SET_SHADE:
                // The shade goes in the high byte: 3 becomes 768.
                lib3d_shade_base = (i16)(rdu16(at + 2) << 8);
                polyobj_poly_mode = 2;
                break;
            case POLYOBJ_ADD_POINT_X:
            case POLYOBJ_ADD_POINT_Y:
            case POLYOBJ_ADD_POINT_Z:
            {
                Point3d* src = slot(rdu16(at + 4));
                fix d = rd32(at + 6);
                Point3d* p = nullptr;
                // A missing source makes the target slot null too. Points made here are not
                // projected yet, unlike those of the define records.
                if (src)
                    p = op == POLYOBJ_ADD_POINT_X   ? lib3d_point_add_x(src, d)
                        : op == POLYOBJ_ADD_POINT_Y ? lib3d_point_add_y(src, d)
                                                    : lib3d_point_add_z(src, d);
                polyobj_slots[rdu16(at + 2)] = p;
                break;
            }
            case POLYOBJ_ADD_POINT_XY:
            case POLYOBJ_ADD_POINT_XZ:
            case POLYOBJ_ADD_POINT_YZ:
            {
                Point3d* src = slot(rdu16(at + 4));
                fix a = rd32(at + 6), b = rd32(at + 10);
                Point3d* p = nullptr;
                if (src)
                    p = op == POLYOBJ_ADD_POINT_XY   ? lib3d_point_add_xy(src, a, b)
                        : op == POLYOBJ_ADD_POINT_XZ ? lib3d_point_add_xz(src, a, b)
                                                     : lib3d_point_add_yz(src, a, b);
                polyobj_slots[rdu16(at + 2)] = p;
                break;
            }
            case POLYOBJ_CALL:
                if (!run(at + rdu16(at + 2), depth + 1))
                    return false;
                break;
            case POLYOBJ_DEFINE_POINT:
            case POLYOBJ_DEFINE_SHADED_POINT:
            {
                fix v[3] = {rd32(at + 4), rd32(at + 8), rd32(at + 12)};
                Point3d* p = lib3d_transform_point(v);
                if (p)
                {
                    lib3d_project_point(p);
                    if (op == POLYOBJ_DEFINE_SHADED_POINT)
                    {
                        p->flags |= LIB3D_PF_I;
                        p->i = rd16(at + 16);
                    }
                }
                polyobj_slots[rdu16(at + 2)] = p;
                break;
            }
            case POLYOBJ_COPY_PARAMS_TO_VARS:
                std::memcpy(polyobj_vars + rdu16(at + 2), (u8*)polyobj_params + rdu16(at + 4),
                            4 * (size_t)rdu16(at + 6));
                break;
            case POLYOBJ_COPY_PARAMS_TO_VAR_PTR:
            {
                // The target is an offset into the variable area, never an address.
                u64 target;
                std::memcpy(&target, polyobj_vars + rdu16(at + 2), 8);
                u64 bytes = 4 * (u64)rdu16(at + 6);
                // The target is compared first so that the subtraction cannot wrap. For 8 bytes a
                // target of 392 is the last accepted; beyond it the copy is skipped and the
                // program goes on.
                if (target <= POLYOBJ_VARS_SIZE && bytes <= POLYOBJ_VARS_SIZE - target)
                    std::memcpy(polyobj_vars + target, (u8*)polyobj_params + rdu16(at + 4), (size_t)bytes);
                break;
            }
            case POLYOBJ_SHADE_FROM_VAR:
                // The byte is signed, so 0xFF gives -256; the shift is done unsigned because the
                // value may be negative.
                lib3d_shade_base = (i16)((u32)(i32)(i8)polyobj_vars[rd16(at + 2)] << 8);
                polyobj_poly_mode = 2;
                break;
            case POLYOBJ_SHADE_FROM_PARAM:
                lib3d_shade_base = (i16)(polyobj_param_bytes[rdu16(at + 2)] << 8);
                polyobj_poly_mode = 2;
                break;
            case POLYOBJ_COLOR_FROM_PARAM:
                cv->colour = polyobj_param_bytes[rdu16(at + 2)];
                polyobj_poly_mode = 0;
                break;
            case POLYOBJ_COLOR_LOOKUP_PARAM:
                cv->colour = light_lookup(rdu16(at + 4), polyobj_param_bytes[rdu16(at + 2)]);
                break;
            case POLYOBJ_SET_POINT_RGBS:
                // Entries are 10 bytes: a slot, four colour bytes and four bytes that are not
                // read.
                for (i32 k = 0, n = rdu16(at + 2); k < n; k++)
                    if (Point3d* p = slot(rdu16(at + 4 + 10 * k)))
                    {
                        p->flags |= LIB3D_PF_RGB;
                        lib3d_point_set_rgb(p, (u32)rd32(at + 6 + 10 * k));
                    }
                break;
            case POLYOBJ_SET_POLY_MODE:
            {
                u16 m = rdu16(at + 2);
                polyobj_face_check = (u8)((m >> 7) & 1);
                // Only the low five bits of m survive the cast: 0 gives -1 and 1 gives 7. Bit 7
                // therefore switches the face check without changing the mode, so 0x80 also gives
                // -1.
                polyobj_poly_mode = (i8)(u8)(m * 8 - 1);
                break;
            }
            case POLYOBJ_COLOR_FROM_VAR:
            {
                u16 v;
                std::memcpy(&v, polyobj_vars + rdu16(at + 2), 2);
                cv->colour = v;
                polyobj_poly_mode = 0;
                break;
            }
            case POLYOBJ_COLOR_LOOKUP_VAR:
                cv->colour = light_lookup(rdu16(at + 4), polyobj_vars[rdu16(at + 2)]);
                break;
            case POLYOBJ_COPY_POINT_REF:
                // Copies the pointer, not the point, so two slots can then share one point and a
                // change through one shows in the other.
                polyobj_slots[rd16(at + 4)] = (Point3d*)polyobj_refs[rdu16(at + 2) / 4];
                break;
            case POLYOBJ_SET_POINT_UV:
            case POLYOBJ_SET_POINT_UVS:
            {
                i32 n = op == POLYOBJ_SET_POINT_UV ? 1 : rdu16(at + 2);
                // The single form has no count word, so its entry starts two bytes earlier; the
                // 10-byte entries are otherwise alike.
                i32 base = op == POLYOBJ_SET_POINT_UV ? at + 2 : at + 4;
                for (i32 k = 0; k < n; k++)
                {
                    i32 e = base + 10 * k;
                    if (Point3d* p = slot(rdu16(e)))
                    {
                        // Turns 16.16 into 8.8: 1.0 is 0x10000 and becomes 256. The cast restores
                        // the sign, so -1.0 becomes -256.
                        p->u = (i16)((u32)rd32(e + 2) >> 8);
                        p->v = (i16)((u32)rd32(e + 6) >> 8);
                        p->flags |= LIB3D_PF_U | LIB3D_PF_V;
                    }
                }
                break;
            }
            case POLYOBJ_TMAP_POLY:
            {
                i32 n = rdu16(at + 4);
                for (i32 k = 0; k < n; k++)
                    polyobj_poly_list[k] = slot(rd16(at + 6 + 2 * k));
                // With no texture mapper installed the polygon is left out and the program
                // continues.
                if (lib3d_tmap_func)
                    lib3d_tmap_func(n, polyobj_poly_list, polyobj_textures[rdu16(at + 2)]);
                break;
            }
            // POLYOBJ_SKIP8 ends up here: it has a length but no effect.
            default:
                break;
        }
        at = next;
    }
}
} // namespace

// Call this inside a pushed frame: the scale changes lib3d_view_pos, and it is the caller's
// lib3d_pop_frame that brings the old position back.
bool lib3d_draw_polyobj(const u8* item, i32 size, i32 parameter)
{
    if (!polyobj_validate(item, size))
        return false;
    g_item = item;
    g_size = size;
    g_steps = 0;
    // The program is never written to (the variable area takes every
    // write), so the copy the length word asks for is not needed.
    polyobj_params[0] = parameter;
    polyobj_params[1] = 0x4000;
    for (i32 k = 0; k < POLYOBJ_SLOTS; k++)
        polyobj_slots[k] = nullptr;
    for (i32 k = 0; k < LIB3D_MAX_VERTS; k++)
        polyobj_poly_list[k] = nullptr;
    i16 s = rd16(2);
    // Scaling the viewer instead of the points gives the same picture, because projection divides
    // out a common factor. With s = 1 a viewer at 10 moves to 5, and a point at 3 is then -2 away,
    // half of 6 - 10 = -4.
    if (s > 0)
        for (int k = 0; k < 3; k++)
            lib3d_view_pos[k] >>= (s & 31);
    else if (s < 0)
    {
        i32 k = -s;
        for (int j = 0; j < 3; j++)
        {
            u64 hi = (u32)lib3d_view_pos[j] >> 16;
            // Refuses a shift that would push bits out at the top: with k = 4 a high half of
            // 0x0FFF passes and 0x1000 does not. The three coordinates are tested before the first
            // is changed, so the position is intact on this return. The result is still true,
            // since the item passed validation.
            if (hi && (k >= 16 || (hi << k) >= 0x10000))
                return true;
        }
        for (int j = 0; j < 3; j++)
            lib3d_view_pos[j] = (fix)((u32)lib3d_view_pos[j] << (k & 31));
    }
    // A run stopped by a limit is not reported: what it drew stays, and the points are still
    // returned below.
    run(POLYOBJ_HEADER, 0);
    // Every point goes back to the pool once, slot 0's point ending first.
    const u8 returned = 0x40;
    for (i32 k = POLYOBJ_SLOTS - 1; k >= 0; k--)
    {
        Point3d* p = polyobj_slots[k];
        if (p && !(p->flags & returned))
        {
            p->flags |= returned;
            lib3d_free_point(p);
        }
    }
    return true;
}
