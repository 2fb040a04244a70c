// The root of the "opengl" back end: its adapter (priority 0), the factory
// that makes the context, state and shader manager once per process, and
// zulRHIContextGL: entry points through the window system's lookup, driver
// texts and version check, limits, extensions, capability flags and vendor
// tests. The window and its current OpenGL context come from the platform
// application before the back end starts.
//
// Usage: zulRHIContextGL* gl = zulRHIGL::Context();   // null until the factory ran
//        if (gl->m_bTimerQueries) ...
#pragma once
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/rhi/rhi.h"

class zulCvar;
extern zulCvar gl_useUniformBuffers;
extern zulCvar gl_useBindlessTextures;

class zulRHIContextGL : public zulRHIContext
{
public:
    ~zulRHIContextGL() override;
    void Init() override;
    void Shutdown() override {}
    bool HasOcclusionQueries() override { return m_bOcclusionQueries; }
    bool HasBlitFramebuffer() override { return m_bBlitFramebuffer; }
    bool HasAnisotropicFiltering() override { return m_bAnisotropic; }
    bool HasUniformBuffers() override { return m_bUniformBuffers; }
    bool HasBaseInstance() override { return m_bBaseInstance; }
    bool IsOpenGL() override { return true; }
    bool IsATI() override;
    bool IsNVIDIA() override;
    bool IsIntel() override;
    bool IsMesa() override;
    bool IsLimitedDriver() override;
    void GetVideoMemoryInfo(u64& first, u64& second, u64& third) override;
    i32 GetMaxTextureSize() override { return (i32)m_maxTextureSize; }
    i32 GetMaxSamples() override { return m_maxSamples; }

    // Fills names with the current context's extensions, appending.
    static void GetExtensions(zulArray<zulStr>& names);
    bool HasExtension(const char* name) const;

    u32 m_maxTextureUnits = 0;
    u32 m_maxTextureSize = 0;
    u32 m_maxColorAttachments = 0;
    i32 m_maxSamples = 0;
    f32 m_maxAnisotropy = 0.0f;
    i32 m_versionMajor = 0;
    i32 m_versionMinor = 0;

    bool m_bOcclusionQueries = false;
    bool m_bBlitFramebuffer = false;
    bool m_bAnisotropic = false;
    bool m_bUniformBuffers = false;
    bool m_bTimerQueries = false;
    bool m_bVertexArrayObjects = false;
    bool m_bNVXMemoryInfo = false;
    bool m_bATIMemoryInfo = false;
    bool m_bBaseInstance = false;
    bool m_bBindlessTextures = false;
    bool m_bDebugMarkers = false;

    zulArray<zulStr> m_extensions{64};

private:
    // The window title before our suffix, so a restart does not append twice.
    zulStr m_baseTitle;
};

// Vendor rules on a vendor text, shared with the shader manager's filters.
namespace zulGLVendor
{
bool IsATI(const char* vendor);
bool IsNVIDIA(const char* vendor);
bool IsIntel(const char* vendor);
bool IsMesa(const char* vendor);
bool IsLimited(const char* vendor);
} // namespace zulGLVendor

class zulRHIStateGL;
class zulRHIShaderManagerGL;

namespace zulRHIGL
{
// The adapter's factory.
void CreateBackEnd();
zulRHIContextGL* Context();
zulRHIStateGL* State();
zulRHIShaderManagerGL* Shaders();
} // namespace zulRHIGL
