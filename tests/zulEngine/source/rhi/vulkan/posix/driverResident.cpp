// The test program keeps the Vulkan loader and lavapipe mapped to its end:
// the back end unloads the loader at every shutdown, and what the driver
// keeps until the process ends would otherwise be reported against a module
// that is gone, past the leak checker's list of system libraries.
#include <dlfcn.h>

#include <initializer_list>

namespace
{
struct DriverResident
{
    DriverResident()
    {
        for (const char* name : {"libvulkan.so.1", "libvulkan_lvp.so"})
            dlopen(name, RTLD_NOW | RTLD_NODELETE);
    }
} s_resident;
} // namespace
