// The Vulkan back end's shader manager. Shaders (SPIR-V from the engine's
// GLSL or the archive) come with the Vulkan shader work; until then it
// builds nothing and has no default shader, so nothing is drawn.
#pragma once
#include "zulEngine/source/rhi/rhiResources.h"

class zulRHIShaderManagerVK : public zulRHIShaderManager
{
public:
    void Init() override {}
    void Shutdown() override {}
    zulRHIShader* LoadShader(const char*) override { return nullptr; }
    void BindDefaultShader() override {}
};
