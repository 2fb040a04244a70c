/*
 * Calls each rendering bind function in a fixed order, from the render hooks to the geometry
 * batcher.
 */
#include "zulEngine/source/rendering/bind.h"

void bind_zul_rendering()
{
    zulBind::RenderHooks();
    zulBind::Renderer();
    zulBind::RenderView();
    zulBind::RenderCommandList();
    zulBind::PostProcessAO();
    zulBind::PostProcessAA();
    zulBind::PostProcessMotionBlur();
    zulBind::RTCache();
    zulBind::BatchedVertices();
}
