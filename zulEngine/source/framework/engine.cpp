// The engine pointer and the engine exception; the engine object itself
// points zul::cEngine at its static instance.
#include "zulEngine/source/framework/engine.h"

#include <cstdio>

zulException::zulException(const char* message)
{
    snprintf(m_message, sizeof(m_message), "%s", message ? message : "");
}

namespace zul
{
zulEngine* cEngine = nullptr;
}
