// The animation list, the script interpreter and frame display.
#include "source/libraries/anim/anim.h"

#include <cstring>

#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/tw/twmsg.h"

// Plays byte-coded scripts, one ResAnim node for each running script. AnimPlay links a node and
// rewinds it; AnimUpdateAll walks the list and, once a node is due, either shows the next frame of
// its current run or lets AnimRunScript read on to the next wait. Frames, motion and signals
// gather in the node's event and pending fields until the end of its turn, when the callbacks get
// them together. Nodes that ended are only marked during the walk and unlinked after it.
u32 classic_timer_ticks;
LList res_anim_list;
i16 res_anim_remove_count;

int anim_init()
{
    // A nonzero node_size marks the list as set up, so a second call leaves running animations
    // alone.
    if (res_anim_list.node_size)
        return 0;
    return llist_init(&res_anim_list, (u16)sizeof(ResAnim), 4);
}

void anim_shutdown()
{
    // Freeing the blocks also zeroes node_size, which lets anim_init run again. Every ResAnim
    // pointer dies here and no callback is told.
    if (res_anim_list.node_size)
        llist_free_all_blocks(&res_anim_list);
    res_anim_remove_count = 0;
}

static u16 item_u16(const ResAnim* a, i32 at)
{
    // Copied bytewise because operands can sit at odd offsets. There is no bounds check here:
    // callers compare with item_size first.
    u16 v;
    std::memcpy(&v, a->item + at, 2);
    return v;
}

i32 anim_item_size(ResRef ref)
{
    const ResId id = (ResId)(ref >> 16);
    // Frame ids come from scripts: a resource that is not loaded has no item.
    const u8* block = (const u8*)ResFindPtr(id);
    if (!block || !(res_desc_table[id].flags & RES_FLAG_COMPOUND))
        return -1; // no item table
    u16 index = (u16)ref, count;
    std::memcpy(&count, block, 2);
    if (index >= count)
        return -1;
    // An item ends where the next one starts, so the table holds one more offset than items:
    // offsets 16, 40, 40 give sizes 24 and 0.
    i32 a, b;
    std::memcpy(&a, block + 4 + 4 * index, 4);
    std::memcpy(&b, block + 4 + 4 * (index + 1), 4);
    return b >= a ? b - a : -1;
}

// An item table that lacks the index named is a fault of the data that
// names it: fatal, as for every other reference to an item.
static void require_index(ResRef ref)
{
    const ResId id = (ResId)(ref >> 16);
    const u8* block = (const u8*)ResFindPtr(id);
    // An absent or non-compound resource passes; the -1 from anim_item_size then makes the callers
    // give up without a fatal error.
    if (!block || !(res_desc_table[id].flags & RES_FLAG_COMPOUND))
        return;
    u16 count;
    std::memcpy(&count, block, 2);
    if ((u16)ref >= count)
        tw_fatal("Resource %04X doesn't have index %04X", id, (u16)ref);
}

ResAnim* AnimPlay(ResRef ref, const void* user, GfxCanvas* canvas, ResAnimCallback owner)
{
    if (anim_init() != 0)
        return nullptr;
    require_index(ref);
    ResAnim* a = (ResAnim*)llist_add(&res_anim_list);
    if (!a)
        return nullptr;
    // llist_add has already linked the node, so its links must survive the clearing. The rest
    // starts at zero, so event_cb stays silent until both it and event_mask are set.
    LListNode link = a->link;
    std::memset(a, 0, sizeof(*a));
    a->link = link;
    a->ref = ref;
    // Kept for the node's whole life and not looked up again, so the script's resource has to stay
    // in place while it plays.
    a->item = (const u8*)ResFindRefPtr(ref);
    a->item_size = anim_item_size(ref);
    if (a->item && a->item_size >= ANIM_ITEM_HEADER && item_u16(a, 0) && item_u16(a, 2))
    {
        a->canvas = canvas;
        if (user)
            std::memcpy(a->user, user, sizeof(a->user));
        a->owner = owner;
        a->loop_pos = -1;
        AnimRewind(a);
        return a;
    }
    llist_remove(&res_anim_list, &a->link);
    return nullptr;
}

// Operand bytes after each opcode (-1: unknown, one byte).
static i32 operand_bytes(u8 op)
{
    // The counts leave out the opcode byte, so callers add 1: opcode 8 carries three 4-byte rates
    // and takes 13 bytes.
    static const i8 sizes[13] = {4, 2, 1, 2, 4, 2, 0, 3, 12, 4, 3, 2, 1};
    return op < 13 ? sizes[op] : 0;
}

void AnimRewind(ResAnim* a)
{
    a->pos = ANIM_ITEM_HEADER;
    a->loop_pos = -1;
    a->loop_count = 0;
    a->speed = 0;
    a->run_frame = -1;
    a->last_update = a->due = classic_timer_ticks;
    a->flags = (u16)((a->flags & 0xFFF0) | ANIM_F_REWOUND | ((item_u16(a, 12) & 2) ? ANIM_F_RELATIVE : 0));
    u16 id = item_u16(a, 4);
    a->frame = RES_REF(id, 0);
    // Looks ahead, without drawing, for the first frame the script names, so that frame is valid
    // before the first update. Opcode 1 with 0x501 followed by opcode 2 with 3 gives
    // RES_REF(0x501, 3).
    for (i32 at = ANIM_ITEM_HEADER; at < a->item_size;)
    {
        u8 op = a->item[at];
        i32 len = 1 + operand_bytes(op);
        if (at + len > a->item_size)
            break;
        if (op == 0)
        {
            std::memcpy(&a->frame, a->item + at + 1, 4);
            break;
        }
        if (op == 1)
            id = item_u16(a, at + 1);
        else if (op == 2 || op == 4)
        {
            a->frame = RES_REF(id, a->item[at + 1]);
            break;
        }
        else if (op == 12)
        {
            a->frame = RES_REF(id, 0);
            break;
        }
        at += len;
    }
}

static u32 scaled_delay(const ResAnim* a, u16 delay)
{
    if (a->speed == 0)
        return delay;
    // Multiplies in 16.16 and rounds to the nearest tick: a delay of 5 at speed 0x8000 gives 2.5
    // and becomes 3. A higher speed means a longer wait.
    i64 d = (i64)((u32)delay << 16) * a->speed >> 16;
    return (u32)((d + 0x8000) >> 16);
}

static void set_due(ResAnim* a, u32 now, u32 delay)
{
    // Counting from the old due time keeps late updates from adding up: with due 100, now 103 and
    // delay 10 it gives 110 instead of 113.
    a->due = (a->flags & ANIM_F_RELATIVE) ? a->due + delay : now + delay;
}

static void stop_script(ResAnim* a)
{
    // The node stays linked and any motion goes on. ANIM_EV_STOPPED is outside ANIM_EV_OWNER_MASK,
    // so alone it can reach event_cb but not owner.
    a->flags |= ANIM_F_STOPPED;
    a->pending |= ANIM_EV_STOPPED;
}

void AnimRunScript(ResAnim* a, u32 now)
{
    const u8* s = a->item;
    // The position is saved only by the waits (and when the step limit
    // hands the frame back).
    i32 pos = a->pos;
    for (i32 steps = 0; steps < ANIM_STEP_LIMIT; steps++)
    {
        i32 at = pos;
        if (at < ANIM_ITEM_HEADER || at >= a->item_size)
        {
            stop_script(a);
            return;
        }
        u8 op = s[at];
        i32 len = 1 + operand_bytes(op);
        if (at + len > a->item_size)
        {
            stop_script(a);
            return;
        }
        pos = at + len;
        switch (op)
        {
            case 0:
            case 10:
                break;
            case 1:
                a->frame = RES_REF(item_u16(a, at + 1), (u16)a->frame);
                break;
            case 2:
                a->frame = (a->frame & 0xFFFF0000u) | s[at + 1];
                AnimNewFrame(a);
                break;
            case 3:
                set_due(a, now, scaled_delay(a, item_u16(a, at + 1)));
                a->pos = pos;
                return;
            case 4:
            {
                u32 delay = scaled_delay(a, item_u16(a, at + 3));
                // Only the first frame is shown here. A run from 3 to 5 shows 3 now, then
                // AnimUpdateAll shows 4 and 5 as they fall due and resumes the script after the
                // delay of 5.
                a->run_frame = s[at + 1];
                a->run_last = s[at + 2];
                a->run_delay = (i16)delay;
                a->frame = (a->frame & 0xFFFF0000u) | s[at + 1];
                AnimNewFrame(a);
                set_due(a, now, delay);
                a->pos = pos;
                return;
            }
            case 5:
                // There is one loop slot: an inner opcode 5 replaces the outer loop's start and
                // count.
                a->loop_pos = pos;
                a->loop_count = (i16)item_u16(a, at + 1);
                break;
            case 6:
                if (a->loop_pos < 0)
                    break;
                // A count of 0 repeats without end. A count of 3 plays the body three times: it
                // drops to 2 and 1, jumping back each time, then to 0 and carries on.
                if (a->loop_count == 0)
                    pos = a->loop_pos;
                else if (--a->loop_count > 0)
                    pos = a->loop_pos;
                break;
            case 7:
                a->event.dx = (i16)(a->event.dx + (i8)s[at + 1]);
                a->event.dy = (i16)(a->event.dy + (i8)s[at + 2]);
                a->event.dz = (i16)(a->event.dz + (i8)s[at + 3]);
                a->pending |= ANIM_EV_MOTION;
                if (item_u16(a, 10) && s[at + 3])
                    a->pending |= ANIM_EV_DEPTH;
                break;
            case 8:
            {
                bool any = false;
                for (int k = 0; k < 3; k++)
                {
                    i32 v;
                    std::memcpy(&v, s + at + 1 + 4 * k, 4);
                    // The script gives a thousand times the 16.16 rate per tick: 32768000 becomes
                    // 32768, half a unit per tick. Values under 1000 in size become 0.
                    a->rate[k] = v / 1000;
                    any |= a->rate[k] != 0;
                }
                if (any)
                    a->flags |= ANIM_F_MOTION;
                else
                    a->flags &= (u16)~ANIM_F_MOTION;
                break;
            }
            case 9:
                palette_set_entries(s[at + 1], 1, s + at + 2);
                break;
            case 11:
                if (a->event_mask & ANIM_EV_SIGNAL)
                {
                    a->event.signal = (i16)item_u16(a, at + 1);
                    a->pending |= ANIM_EV_SIGNAL;
                }
                break;
            case 12:
                switch (s[at + 1])
                {
                    case 0:
                        stop_script(a);
                        return;
                    case 1:
                        // Unlinking here would derail the walk in AnimUpdateAll, so the node is
                        // only marked, and ANIM_EV_ENDED can still be delivered before it goes.
                        a->pending |= ANIM_EV_ENDED;
                        a->flags &= (u16)~ANIM_F_MOTION;
                        a->flags |= ANIM_F_STOPPED | ANIM_F_REMOVE;
                        res_anim_remove_count++;
                        return;
                    case 2:
                        pos = ANIM_ITEM_HEADER;
                        break;
                    default:
                        break;
                }
                break;
            default:
                break; // 13 and above: skipped
        }
    }
    // A script that loops without waiting gives the frame back here and
    // carries on at the next update.
    a->pos = pos;
}

void AnimUpdateMotion(ResAnim* a, u32 t)
{
    bool moved = false;
    for (int k = 0; k < 3; k++)
        if (a->rate[k])
        {
            a->acc[k] = (i32)((u32)a->acc[k] + (u32)(((i64)a->rate[k] * (i32)(t << 16)) >> 16));
            moved |= (i16)(a->acc[k] >> 16) != 0;
        }
    if (!moved)
        return;
    i16 whole[3];
    // Whole units are reported and the fraction stays in acc: 0x18000 gives 1 and keeps 0x8000.
    // The shift rounds down, so -0x4000 gives -1 and keeps 0xC000.
    for (int k = 0; k < 3; k++)
        whole[k] = (i16)(a->acc[k] >> 16);
    if (item_u16(a, 10) && whole[2])
        a->pending |= ANIM_EV_DEPTH;
    a->event.dx = (i16)(a->event.dx + whole[0]);
    a->event.dy = (i16)(a->event.dy + whole[1]);
    a->event.dz = (i16)(a->event.dz + whole[2]);
    a->pending |= ANIM_EV_MOTION;
    for (int k = 0; k < 3; k++)
        a->acc[k] = (i32)((u32)a->acc[k] - ((u32)(i32)whole[k] << 16));
}

void AnimNewFrame(ResAnim* a)
{
    require_index(a->frame);
    // A frame is a bitmap item holding at least its header.
    const i32 size = anim_item_size(a->frame);
    const void* p =
        size >= (i32)sizeof(ResBitmapItem) && res_desc_table[(ResId)(a->frame >> 16)].type == RES_TYPE_BITMAP
            ? ResFindRefPtr(a->frame)
            : nullptr;
    if (!p)
    {
        lib_warning("AnimNewFrame: unable to load frame for anim: $%x!\n", a->ref);
        return;
    }
    // Items are only 4-aligned in memory: work on a copy of the header.
    ResBitmapItem f;
    std::memcpy(&f, p, sizeof(f));
    // Without a canvas, or with another bitmap type, nothing is drawn, yet the bounds are still
    // reported.
    if (a->canvas && f.bm.type == GFX_BMT_RLE8)
    {
        canvas_select(a->canvas);
        GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * GFX_BMT_RLE8, GfxBitmapFn)(&f.bm, 0, 0);
    }
    i16 l = (i16)f.extra[0], t = (i16)f.extra[1], r = (i16)f.extra[2], b = (i16)f.extra[3];
    ResAnimEvent& e = a->event;
    // A right edge of 0 means no bounds yet. Later frames widen the box: 10,10,20,20 joined with
    // 5,15,30,18 gives 5,10,30,20.
    if (e.right == 0)
    {
        e.left = l, e.top = t, e.right = r, e.bottom = b;
    }
    else
    {
        e.left = l < e.left ? l : e.left;
        e.top = t < e.top ? t : e.top;
        e.right = r > e.right ? r : e.right;
        e.bottom = b > e.bottom ? b : e.bottom;
    }
    a->pending |= ANIM_EV_FRAME;
}

void AnimUpdateAll()
{
    if (!res_anim_list.node_size || res_anim_list.head.next == &res_anim_list.tail)
        return;
    u32 now = classic_timer_ticks;
    for (LListNode* n = res_anim_list.head.next; n != &res_anim_list.tail; n = n->next)
    {
        ResAnim* a = (ResAnim*)n;
        if (!(a->flags & ANIM_F_STOPPED) && a->due <= now)
        {
            if (a->run_frame >= 0)
            {
                a->run_frame++;
                if (a->run_frame <= a->run_last)
                {
                    a->frame = (a->frame & 0xFFFF0000u) | (u16)a->run_frame;
                    AnimNewFrame(a);
                    set_due(a, now, (u32)(u16)a->run_delay);
                }
                else
                {
                    a->run_frame = -1;
                    AnimRunScript(a, now);
                }
            }
            else
                AnimRunScript(a, now);
        }
        if (a->flags & ANIM_F_MOTION)
            AnimUpdateMotion(a, now - a->last_update);
        a->last_update = now;
        if (a->pending)
        {
            // Copied and cleared before the callbacks run, so whatever a callback raises on this
            // node is kept for the next update.
            ResAnimEvent record = a->event;
            u8 events = a->pending;
            a->pending = 0;
            std::memset(&a->event, 0, sizeof(a->event));
            if ((events & ANIM_EV_OWNER_MASK) && a->owner)
                a->owner(a, events, &record);
            if ((events & a->event_mask) && a->event_cb)
                a->event_cb(a, events, &record);
        }
    }
    if (res_anim_remove_count)
    {
        for (LListNode* n = res_anim_list.head.next; n != &res_anim_list.tail;)
        {
            // Read first, because llist_remove reuses next for the free chain.
            LListNode* next = n->next;
            if (((ResAnim*)n)->flags & ANIM_F_REMOVE)
                llist_remove(&res_anim_list, n);
            n = next;
        }
        res_anim_remove_count = 0;
    }
}
