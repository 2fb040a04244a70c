// The main view's pick at a pointer position. Alone in its file: the player
// interface's tests link a definition of their own in its place.
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/render/picking.h"
#include "source/tarvo/render/viewSetup.h"

ObjID pick_at_screen_point(i32 x, i32 y, i32 layer)
{
    ViewRecord* v = pickup_view ? pickup_view : render_context.default_view;
    fix u, w;
    if (!v || !view_point_fraction(x, y, &u, &w))
        return 0;
    return (ObjID)pick_at_view_point(v, (i32)(((i64)u * v->w) >> 16), (i32)(((i64)w * v->h) >> 16), layer);
}
