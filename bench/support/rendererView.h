// View set-up shared by the benchmarks that draw through the game renderer:
// view 0 covering the window with its targets made, and the start of a
// frame's submissions to it with the camera at the origin, unturned.
//
// Usage: zulbench::SetUpView0(640, 480);               // once, after start-up
//        zulbench::BeginView0AtOrigin();  ...submit...  renderer.EndViewDraw();
#pragma once
#include "source/present/vdRenderer.h"

namespace zulbench
{
inline void SetUpView0(int width, int height)
{
    vdRendererLocal& r = *vd::cRenderer;
    r.SelectView(0);
    r.SetViewSize(0, 0, width, height, 74.f);
    r.CreateRenderTargets();
}

inline void BeginView0AtOrigin()
{
    vdRendererLocal& r = *vd::cRenderer;
    const i32 origin[3] = {0, 0, 0};
    const u16 angles[3] = {0, 0, 0};
    r.ResetClusters();
    r.SelectView(0);
    r.BeginViewDraw();
    r.SetCameraAngles(origin, angles);
}
} // namespace zulbench
