// The start-up wiring of zul_rhi_vulkan: the "vulkan" back end's adapter,
// settings and commands. bind_zul_rhi_vulkan() is called, lowest layer first,
// by the program's start-up (app/bindLayers.cpp) and by the tests that need
// it; calling it again changes nothing.
#pragma once

void bind_zul_rhi_vulkan();

// Each file's share of the bind, called only by bind_zul_rhi_vulkan.
namespace zulBind
{
void ContextVK();
void DeviceVK();
void ShaderArchiveVK();
} // namespace zulBind
