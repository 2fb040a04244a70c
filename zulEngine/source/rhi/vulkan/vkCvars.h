// The Vulkan back end's settings.
#pragma once
#include "zulEngine/source/core/cvar.h"

// Validation layer and debug reports; read at start-up only.
extern zulCvar vk_enableDebugging;
// Wait for every command buffer when presenting (debugging).
extern zulCvar vk_waitOnCommandDuringPresentation;
// Compile SPIR-V shaders when the back end starts.
extern zulCvar vk_compileShaders;
