// The start-up wiring of zul_platform: the OS bodies of the platform API, the
// window, input, pad and configuration settings and commands, and the
// user data's start-up. bind_zul_platform() is called, lowest layer
// first, by the program's start-up (app/bindLayers.cpp) and by the tests that
// need it; calling it again changes nothing.
#pragma once

void bind_zul_platform();

// Each file's share of the bind, called only by bind_zul_platform.
namespace zulBind
{
void OSSettings();
void AppConfig();
void VideoSDL();
void Gamepads();
void UserData();
} // namespace zulBind
