// Back-end selection. Each back end's bind adds its adapter (AddBackEnd: its
// row of the back-end table, platform/renderBackEnds.h, and its factory); at
// start-up and at an RHI restart zulRHI::Initialize runs the adapter named by
// r_rhirenderfamily and, when it fails, the others by descending priority,
// re-creating the window for each.
//
// Usage (in a back end's bind):
//   zulRHI::AddBackEnd("opengl", &zulRHIGL::CreateBackEnd);
// The factory builds the back end's three objects and stores them in
// zulRHI::cCtx, zulRHI::cState and zulRHI::cShaders.
#pragma once
#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"

class zulRHIContext;
class zulCvar;

// The back-end family to start ("d3d11", "opengl", "vulkan"), the
// anisotropy level of the samplers and the occlusion-query threshold.
extern zulCvar r_rhirenderfamily;
extern zulCvar r_rhimaxanisotropic;
extern zulCvar r_maxocclusionunit;

class zulRHIAdapterBase
{
public:
    // Inserts the adapter into the adapter map under its name (tests make
    // their own; the program's come from AddBackEnd).
    zulRHIAdapterBase(const char* name, i32 priority);
    virtual ~zulRHIAdapterBase() {}
    zulRHIAdapterBase(const zulRHIAdapterBase&) = delete;
    zulRHIAdapterBase& operator=(const zulRHIAdapterBase&) = delete;

    virtual i32 GetPriority() { return m_priority; }
    // Runs the factory, then Init of the context, the state and the shader
    // manager. A zulException from any of them is printed in red and gives
    // false.
    virtual bool Initialize();

    const zulStr& GetName() const { return m_name; }

protected:
    virtual void RunFactory() = 0;

    zulStr m_name;
    i32 m_priority;
};

template <class F> class zulRHIAdapter : public zulRHIAdapterBase
{
public:
    zulRHIAdapter(const char* name, i32 priority, F factory)
        : zulRHIAdapterBase(name, priority), m_factory(factory)
    {
    }

protected:
    void RunFactory() override;

private:
    F m_factory;
};

namespace zulRHI
{
typedef zulTMap<zulRHIAdapterBase*, zulStr> AdapterMap;
AdapterMap& Adapters();
// Sets the factory of the back-end table's row of that name and adds an
// adapter for it at the row's priority; a back end added before is left as
// it is. False when the table has no such row.
bool AddBackEnd(const char* name, void (*factory)());
bool HasAdapter(const char* name);
void RemoveAdapter(const char* name);

// Picks and starts a back end (see the file comment); fatal when none starts.
void Initialize();

// The GPU preset the OpenGL context runs at its Init when the user has no
// configuration yet: "gpu_high.cfg" (NVIDIA, ATI), "gpu_low.cfg" (Intel),
// else "gpu_safemode.cfg". True without running anything when
// "zulengine.cfg" exists.
bool ExecGPUPresetConfig(zulRHIContext* context);

// The front end's wiring into the engine (its hook slots) is installed once
// an adapter exists: a program without any back end has no RHI to wire. The
// installer runs at once when an adapter is already registered, else when the
// first one registers.
void SetWiringInstaller(void (*install)());

// Thrown into zulRHIAdapter::Initialize by an adapter without a factory.
[[noreturn]] void ThrowNoFactory(const char* adapterName);
} // namespace zulRHI

// Whether a factory is empty: a null function pointer or an empty function
// object; other callables are never empty.
template <class F> auto zulRHIFactoryEmpty(const F& f, int) -> decltype(!f, bool())
{
    return !f;
}
template <class F> bool zulRHIFactoryEmpty(const F&, long)
{
    return false;
}

template <class F> void zulRHIAdapter<F>::RunFactory()
{
    if (zulRHIFactoryEmpty(m_factory, 0))
        zulRHI::ThrowNoFactory(m_name.CStr());
    m_factory();
}
