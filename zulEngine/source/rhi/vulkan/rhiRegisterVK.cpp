// The Vulkan back end's adapter: the family "vulkan" at priority 1.
#include "zulEngine/source/rhi/rhiAdapter.h"
#include "zulEngine/source/rhi/vulkan/rhiContextVK.h"
#include "zulEngine/source/rhi/vulkan/rhiRegisterVK.h"

namespace
{
zulRHIAdapter<void (*)()> s_adapter("vulkan", 1, &zulRHIVK::CreateBackEnd);
}

zulRHIAdapterBase* zulRHIVK::Adapter()
{
    return &s_adapter;
}
