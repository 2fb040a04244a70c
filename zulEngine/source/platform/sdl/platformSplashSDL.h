// The SDL splash: splash/splash.bmp from the executable's folder in a
// borderless, centred window of the picture's size.
#pragma once
#include "zulEngine/source/platform/platformSplash.h"

struct SDL_Window;
struct SDL_Surface;

class zulPlatformSplashSDL : public zulPlatformSplash
{
public:
    void Show() override;
    void Hide() override;
    bool IsShown() override { return m_window != nullptr; }

private:
    SDL_Window* m_window = nullptr;
    SDL_Surface* m_surface = nullptr;
    SDL_Surface* m_picture = nullptr;
};
