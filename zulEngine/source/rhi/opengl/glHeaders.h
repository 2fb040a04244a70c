// The OpenGL declarations the "opengl" back end compiles against: SDL's copy
// of the OpenGL headers with every prototype declared (only their types are
// used; the functions are reached through zulGL's table, never linked).
#pragma once
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <SDL_opengl.h>

// On Windows the OpenGL header brings windows.h, whose macros would rename
// engine operations of the same names.
#undef CreateDirectory
#undef RemoveDirectory
#undef CopyFile
#undef LoadLibrary
#undef CreateWindow
#undef Yield
#undef GetCurrentTime
#undef near
#undef far

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif
