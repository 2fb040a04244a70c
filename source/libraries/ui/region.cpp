// Region trees, moving and hiding, and the back-to-front expose walk.
#include "source/libraries/ui/region.h"

#include "source/libraries/tw/twalloc.h"

// Nesting depth of expose batches. While it is above zero, expose_region_rect puts requests in the
// pending list instead of drawing them.
i32 ui_expose_batch_level;
UiPendingExpose ui_expose_pending[UI_EXPOSE_PENDING];
UiPendingExpose* ui_expose_pending_head;

static bool g_pending_ready;
static UiRegion* g_expose_target;

// A null region marks an entry as free, which is how expose_region_rect finds a place for a new
// request.
static void clear_pending()
{
    for (UiPendingExpose& e : ui_expose_pending)
    {
        e.next = nullptr;
        e.region = nullptr;
    }
    ui_expose_pending_head = nullptr;
}

// Keeps the sibling list ordered from highest z to lowest. The scan stops at an equal z, so a
// newcomer goes ahead of its equals and is drawn after them: 20 put into 30, 20, 10 becomes 30,
// new 20, old 20, 10.
static void link_by_z(UiRegion* region)
{
    UiRegion* parent = region->parent;
    UiRegion** at = &parent->first_child;
    while (*at && (*at)->z > region->z)
        at = &(*at)->next_sibling;
    region->next_sibling = *at;
    *at = region;
}

// Leaves the parent pointer set, so that move_region can relink the region under the same parent.
static void unlink(UiRegion* region)
{
    if (!region->parent)
        return;
    for (UiRegion** at = &region->parent->first_child; *at; at = &(*at)->next_sibling)
        if (*at == region)
        {
            *at = region->next_sibling;
            break;
        }
    region->next_sibling = nullptr;
}

// Turns a rectangle in the units of the region's parent into the region's own units: left 50
// against a region at left 40 becomes 10.
static UiRect relative(const UiRect* r, const UiRegion* to)
{
    UiRect o = *r;
    o.left = (i16)(o.left - to->rect.left);
    o.right = (i16)(o.right - to->rect.left);
    o.top = (i16)(o.top - to->rect.top);
    o.bottom = (i16)(o.bottom - to->rect.top);
    return o;
}

int create_region(UiRegion* parent, UiRegion* region, const UiRect* rect, i32 z, i32 flags, UiDrawFn draw)
{
    if (!g_pending_ready)
    {
        clear_pending();
        g_pending_ready = true;
    }
    *region = UiRegion{};
    region->rect = *rect;
    region->r = &region->rect;
    region->z = z;
    region->status_flags = flags;
    region->draw = draw;
    region->parent = parent;
    // The slice and the absolute position are copied from the parent here, so the parent must
    // already be set up.
    region->slice = parent ? parent->slice : -1;
    region->abs_x = rect->left + (parent ? parent->abs_x : 0);
    region->abs_y = rect->top + (parent ? parent->abs_y : 0);
    // The layout rectangle is absolute, like the pointer it is tested
    // against, so nested regions are hit where they are shown.
    i32 w = rect->right - rect->left, h = rect->bottom - rect->top;
    // Scales 320 x 200 units to 640 x 480: x doubles and y grows by 12/5, so y 50 becomes 120.
    // Multiplying before dividing keeps the precision.
    region->layout.left = (i16)(region->abs_x * 2);
    region->layout.right = (i16)((region->abs_x + w) * 2);
    region->layout.top = (i16)(region->abs_y * 12 / 5);
    region->layout.bottom = (i16)((region->abs_y + h) * 12 / 5);
    if (parent)
        link_by_z(region);
    if (flags & UI_REGION_EXPOSE_ON_CREATE)
    {
        if (parent)
            expose_region_child(region, UI_NOTIFY_EXPOSE, &region->rect);
        expose_region_rect(region, &region->rect);
    }
    return 0;
}

UiRegion* create_region_alloc(UiRegion* parent, const UiRect* rect, i32 z, i32 flags, UiDrawFn draw)
{
    UiRegion* r = (UiRegion*)TW_MALLOC(sizeof(UiRegion));
    if (!r)
        return nullptr;
    // The added flag is what makes destroy_region free this memory; a region set up through
    // create_region alone stays with its caller.
    create_region(parent, r, rect, z, flags | UI_REGION_LIBRARY_OWNED, draw);
    return r;
}

int destroy_region(UiRegion* region)
{
    hide_region(region, false);
    // Each call unlinks the child it destroys, so first_child advances until the list is empty.
    while (region->first_child)
        destroy_region(region->first_child);
    unlink(region);
    region->parent = nullptr;
    // Must come before the free, while the pointer is still valid.
    ui_forget_region(region);
    if (region->status_flags & UI_REGION_LIBRARY_OWNED)
        TW_FREE(region);
    return 0;
}

static void shift_absolute(UiRegion* region, i32 dx, i32 dy)
{
    region->abs_x += dx;
    region->abs_y += dy;
    for (UiRegion* c = region->first_child; c; c = c->next_sibling)
        shift_absolute(c, dx, dy);
}

int move_region(UiRegion* region, i32 x, i32 y, i32 z)
{
    // Hiding comes first because it redraws the area of the old rectangle, which the next lines
    // overwrite.
    hide_region(region, true);
    i32 dx = x - region->rect.left, dy = y - region->rect.top;
    region->rect.left = (i16)(region->rect.left + dx);
    region->rect.right = (i16)(region->rect.right + dx);
    region->rect.top = (i16)(region->rect.top + dy);
    region->rect.bottom = (i16)(region->rect.bottom + dy);
    // The whole subtree moves with it: every descendant's absolute position.
    shift_absolute(region, dx, dy);
    // An unchanged z skips relinking, so the region keeps its place among siblings of equal z.
    if (z != region->z)
    {
        region->z = z;
        if (region->parent)
        {
            unlink(region);
            link_by_z(region);
        }
    }
    if (region->parent)
        expose_region_child(region, UI_NOTIFY_EXPOSE, &region->rect);
    expose_region_rect(region, &region->rect);
    return 0;
}

int hide_region(UiRegion* region, bool redraw)
{
    if (region->parent && (region->status_flags & UI_REGION_NOTIFY_HIDE))
    {
        bool handled = false;
        if (region->hide_cb && !region->suspended)
            handled = region->hide_cb(region, &region->rect);
        // A hide callback that returns true answers for the whole subtree; otherwise the children
        // are told, with the rectangle in this region's units.
        if (!handled)
            for (UiRegion* c = region->first_child; c; c = c->next_sibling)
            {
                UiRect rel = relative(&region->rect, region);
                expose_region_child(c, UI_NOTIFY_HIDE, &rel);
            }
    }
    // Suspension lasts only for the redraw, so that what lies beneath is drawn without this
    // subtree. The region stays linked in the tree.
    set_region_suspended(region, 1);
    if (redraw && region->parent)
        expose_region_rect(region, &region->rect);
    set_region_suspended(region, 0);
    return 0;
}

void expose_region_child(UiRegion* region, i32 type, UiRect* rect)
{
    // The notification type doubles as the status flag bit that enables it. A callback returning
    // true stops the descent into the children.
    UiNotifyFn cb = type == UI_NOTIFY_EXPOSE ? region->expose_cb : region->hide_cb;
    if ((region->status_flags & type) && !region->suspended && cb && cb(region, rect))
        return;
    for (UiRegion* c = region->first_child; c; c = c->next_sibling)
    {
        UiRect rel = relative(rect, region);
        expose_region_child(c, type, &rel);
    }
}

void expose_region_rect(UiRegion* region, const UiRect* rect)
{
    // The rectangle arrives in the parent's units, and adding each ancestor's corner brings it to
    // root units: left 10 under a parent at 40 in a root at 0 becomes 50.
    UiRect root = *rect;
    for (UiRegion* a = region->parent; a; a = a->parent)
    {
        root.left = (i16)(root.left + a->rect.left);
        root.right = (i16)(root.right + a->rect.left);
        root.top = (i16)(root.top + a->rect.top);
        root.bottom = (i16)(root.bottom + a->rect.top);
    }
    if (ui_expose_batch_level == 0)
    {
        expose_region_now(region, &root);
        return;
    }
    for (UiPendingExpose& e : ui_expose_pending)
        if (!e.region)
        {
            e.region = region;
            e.rect = root;
            e.next = ui_expose_pending_head;
            ui_expose_pending_head = &e;
            return;
        }
    // Every entry in use: the request is dropped.
}

static void walk(UiRegion* region, const UiRect* rect, i32* flag);

// Children are kept highest z first; the lowest is drawn first.
static void walk_siblings(UiRegion* child, const UiRect* rect, i32* flag)
{
    if (!child)
        return;
    // Recursing before drawing reverses the singly linked list, at the cost of a stack frame per
    // sibling.
    walk_siblings(child->next_sibling, rect, flag);
    if (ui_region_active(child))
        walk(child, rect, flag);
}

static void walk(UiRegion* region, const UiRect* rect, i32* flag)
{
    const UiRect& r = region->rect;
    if (rect->left < r.right && rect->right > r.left && rect->top < r.bottom && rect->bottom > r.top)
    {
        UiRect isect = {rect->left > r.left ? rect->left : r.left, rect->top > r.top ? rect->top : r.top,
                        rect->right < r.right ? rect->right : r.right,
                        rect->bottom < r.bottom ? rect->bottom : r.bottom};
        bool skip = false;
        // A zero flag means the target has not been reached yet. Regions before it in drawing
        // order are skipped; from the target on, the flag is 1 and drawing resumes.
        if (*flag == 0 && g_expose_target && !g_expose_target->suspended)
        {
            if (region == g_expose_target)
                *flag = 1;
            else
                skip = true;
        }
        if (!skip && (region->status_flags & UI_REGION_DRAW_ON_EXPOSE) && region->draw && !region->suspended)
            region->draw(region, &isect, flag, 0);
    }
    // Children are visited even when this region was skipped or missed the rectangle, since the
    // target may be deeper and a child may reach outside its parent.
    if (region->first_child)
    {
        UiRect rel = relative(rect, region);
        walk_siblings(region->first_child, &rel, flag);
    }
}

void expose_region_now(UiRegion* region, const UiRect* rect)
{
    UiRegion* root = region;
    while (root->parent)
        root = root->parent;
    i32 flag = 1;
    g_expose_target = nullptr;
    i32 w = region->rect.right - region->rect.left, h = region->rect.bottom - region->rect.top;
    // When the region covers the whole rectangle, drawing can start at it. With a region spanning
    // x 40 to 140, a rectangle starting at 39 fails the test and everything beneath is drawn too.
    if (rect->left >= region->abs_x && rect->top >= region->abs_y && rect->right <= region->abs_x + w &&
        rect->bottom <= region->abs_y + h)
    {
        flag = 0;
        g_expose_target = region;
    }
    if (ui_region_active(root))
        walk(root, rect, &flag);
    g_expose_target = nullptr;
}

void begin_expose_batch()
{
    ui_expose_batch_level++;
}

void end_expose_batch()
{
    // An unmatched end is ignored, so the level does not go below zero here.
    if (ui_expose_batch_level <= 0)
        return;
    if (--ui_expose_batch_level == 0)
        clear_pending();
}

// The value goes to the whole subtree because the walk and the notifications test each region's
// own field, not its ancestors'.
void set_region_suspended(UiRegion* region, i32 value)
{
    region->suspended = value;
    for (UiRegion* c = region->first_child; c; c = c->next_sibling)
        set_region_suspended(c, value);
}
