// The engine's upward seams (see engineHooks.h): the engine steps' provider
// and the two callbacks, each empty until a bind installs it.
#include "zulEngine/source/core/engineHooks.h"

#include <utility>

namespace
{
zul::MovieStopFn s_movieStop = nullptr;
zul::AfterInputEventsFn s_afterInputEvents = nullptr;
} // namespace

ZUL_PROVIDER(zulEngineSteps, zulEngineStepsNone, zul::EngineSteps, zul::Install, zulInstalled)
zul::MovieStopFn zul::SetMovieStop(MovieStopFn stop)
{
    return std::exchange(s_movieStop, stop);
}

void zul::MovieStop()
{
    if (s_movieStop)
        s_movieStop();
}

zul::AfterInputEventsFn zul::SetAfterInputEvents(AfterInputEventsFn work)
{
    return std::exchange(s_afterInputEvents, work);
}

void zul::AfterInputEvents()
{
    if (s_afterInputEvents)
        s_afterInputEvents();
}
