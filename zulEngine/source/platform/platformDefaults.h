// Settings whose default depends on the target: each OS folder (posix/,
// windows/) gives its own answer, so a first start uses services that exist
// on the machine (no Direct3D or Windows MIDI device on Linux).
//
// Usage: zulCvar r_family("r_family", zulPlatform::DefaultRenderFamily(), ...);
#pragma once

namespace zulPlatform
{
// The RHI adapter a first start tries ("d3d11", "opengl", "vulkan").
const char* DefaultRenderFamily();
// The classic music driver a first start uses (a name of the music output's table).
const char* DefaultMusicDriver();
} // namespace zulPlatform
