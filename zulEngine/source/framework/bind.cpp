/*
 * Runs the framework's bind steps one after another, in a fixed order.
 */
#include "zulEngine/source/framework/bind.h"

void bind_zul_framework()
{
    zulBind::EngineSteps();
    zulBind::EngineLocal();
    zulBind::Console();
    zulBind::Actions();
    zulBind::Screenshot();
    zulBind::Interpolants();
}
