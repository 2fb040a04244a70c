// The Vulkan adapter, registered by static initialisation when this library
// is linked. A program that links the library names Adapter() once so the
// registration is not dropped by the linker.
#pragma once

class zulRHIAdapterBase;

namespace zulRHIVK
{
zulRHIAdapterBase* Adapter();
}
