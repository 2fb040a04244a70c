// The engine pointer; the engine object itself points zul::cEngine at its
// static instance.
#include "zulEngine/source/framework/engine.h"

namespace zul
{
zulEngine* cEngine = nullptr;
}
