/*
 * Shows a bitmap in a window of its own until told to stop. Show loads the picture, starts SDL
 * video if needed, and converts and draws it once; a failed step before the window exists leaves
 * nothing shown. m_window is the state both methods test, so a second Show or Hide in a row does
 * nothing.
 */
#include "zulEngine/source/platform/sdl/platformSplashSDL.h"

#include <SDL.h>

#include "zulEngine/source/common/platformApp.h"

namespace
{
zulPlatformSplashSDL s_splash;
}

namespace zulPlatform
{
zulPlatformSplash* cSplash = &s_splash;
}

void zulPlatformSplashSDL::Show()
{
    if (m_window)
        return;
    std::string folder = zulPlatform::cApp->GetBasePath();
    if (folder.empty())
        return;
    std::string path = folder + "splash/splash.bmp";
    SDL_Surface* loaded = SDL_LoadBMP_RW(SDL_RWFromFile(path.c_str(), "rb"), 1);
    if (!loaded)
        return;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        SDL_FreeSurface(loaded);
        return;
    }
    m_window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, loaded->w, loaded->h,
                                SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS);
    if (!m_window)
    {
        SDL_FreeSurface(loaded);
        return;
    }
    m_surface = SDL_GetWindowSurface(m_window);
    if (m_surface)
        m_picture = SDL_ConvertSurface(loaded, m_surface->format, 0);
    SDL_FreeSurface(loaded);
    if (m_picture)
    {
        SDL_BlitScaled(m_picture, nullptr, m_surface, nullptr);
        SDL_UpdateWindowSurface(m_window);
    }
}

void zulPlatformSplashSDL::Hide()
{
    if (!m_window)
        return;
    if (m_picture)
        SDL_FreeSurface(m_picture);
    m_picture = nullptr;
    // The window surface belongs to SDL and goes with the window, so it is forgotten, not freed;
    // the converted picture is ours.
    m_surface = nullptr;
    SDL_DestroyWindow(m_window);
    m_window = nullptr;
}
