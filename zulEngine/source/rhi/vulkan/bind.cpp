/*
 * Binds the context, device and shader archive, then registers the back end's factory as "vulkan".
 */
#include "zulEngine/source/rhi/vulkan/bind.h"

#include "zulEngine/source/rhi/rhiAdapter.h"
#include "zulEngine/source/rhi/vulkan/rhiContextVK.h"

void bind_zul_rhi_vulkan()
{
    zulBind::ContextVK();
    zulBind::DeviceVK();
    zulBind::ShaderArchiveVK();
    zulRHI::AddBackEnd("vulkan", &zulRHIVK::CreateBackEnd);
}
