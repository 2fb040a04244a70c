// The renderer's event table, made on first use.
#include "zulEngine/source/rendering/rendererEvents.h"

zulDelegateMap& zulRenderer::Events()
{
    static zulDelegateMap s_events;
    return s_events;
}
