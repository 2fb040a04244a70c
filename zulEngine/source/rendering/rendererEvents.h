// The renderer's table of named events: "OnInit", "OnRestart",
// "OnPostRestart", "OnResize", "OnRHIRelease", "OnShutdown", "OnPostFrame".
// Subscribers add themselves from their library's bind (never from static
// constructors); the renderer, the engine's Shutdown and the main loop
// broadcast, all on the main thread.
//
// Usage: zulRenderer::Events().Add("OnRestart", this, &cCache::OnRestart);
#pragma once
#include "zulEngine/source/common/delegate.h"

namespace zulRenderer
{
// Created on first use.
zulDelegateMap& Events();
} // namespace zulRenderer
