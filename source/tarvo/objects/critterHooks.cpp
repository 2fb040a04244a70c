#include "source/tarvo/objects/critterHooks.h"

#include <cstdlib>
#include <utility>

#include "source/tarvo/core/installed.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "zulEngine/source/common/platformApp.h"

ObjID cyberspace_guardian = 0;

i32 ObjectPhysicsDriverNone::CreateObjectBody(ObjID id, const PhysState* state)
{
    return place_default_body(id, state);
}

void ObjectGameNone::CriticalError(i32 code, const char* message)
{
    zulPlatform::cApp->Error("Critical error %04X%s\n", code, message);
    std::abort(); // Error does not return
}

void ObjectInterfaceNone::SelectNextTarget()
{
    player->target_obj = 0;
}

namespace
{
tarvo::Provider<ObjectCritters, ObjectCrittersNone> s_critters;
tarvo::Provider<ObjectPhysicsDriver, ObjectPhysicsDriverNone> s_driver;
tarvo::Provider<ObjectGame, ObjectGameNone> s_game;
tarvo::Provider<ObjectShell, ObjectShellNone> s_shell;
tarvo::Provider<ObjectInterface, ObjectInterfaceNone> s_interface;
tarvo::Provider<ObjectRender, ObjectRenderNone> s_render;

tarvo::CritterBlastFn s_critterBlast;
tarvo::MfdSlotFunctionFn s_mfdSlotFunction;
} // namespace

namespace tarvo
{
ObjectCritters& Critters()
{
    return s_critters.Get();
}

void Install(ObjectCritters* critters)
{
    s_critters.installed = critters;
}

template <> ObjectCritters* Installed<ObjectCritters>()
{
    return s_critters.installed;
}

ObjectPhysicsDriver& PhysicsDriver()
{
    return s_driver.Get();
}

void Install(ObjectPhysicsDriver* driver)
{
    s_driver.installed = driver;
}

template <> ObjectPhysicsDriver* Installed<ObjectPhysicsDriver>()
{
    return s_driver.installed;
}

ObjectGame& Game()
{
    return s_game.Get();
}

void Install(ObjectGame* game)
{
    s_game.installed = game;
}

template <> ObjectGame* Installed<ObjectGame>()
{
    return s_game.installed;
}

ObjectShell& ObjectsShell()
{
    return s_shell.Get();
}

void Install(ObjectShell* shell)
{
    s_shell.installed = shell;
}

template <> ObjectShell* Installed<ObjectShell>()
{
    return s_shell.installed;
}

ObjectInterface& ObjectsInterface()
{
    return s_interface.Get();
}

void Install(ObjectInterface* interface)
{
    s_interface.installed = interface;
}

template <> ObjectInterface* Installed<ObjectInterface>()
{
    return s_interface.installed;
}

ObjectRender& Render()
{
    return s_render.Get();
}

void Install(ObjectRender* render)
{
    s_render.installed = render;
}

template <> ObjectRender* Installed<ObjectRender>()
{
    return s_render.installed;
}

CritterBlastFn SetCritterBlast(CritterBlastFn blast)
{
    return std::exchange(s_critterBlast, blast);
}

void CritterBlast(const ObjLoc* loc, fix radius, fix radius2, i32 damage, i32 damage2, i32 sound,
                  i32 anim_state)
{
    if (s_critterBlast)
        s_critterBlast(loc, radius, radius2, damage, damage2, sound, anim_state);
}

MfdSlotFunctionFn SetMfdSlotFunction(MfdSlotFunctionFn set)
{
    return std::exchange(s_mfdSlotFunction, set);
}

void MfdSetSlotFunction(i32 function, i32 slot, i32 status)
{
    if (s_mfdSlotFunction)
        s_mfdSlotFunction(function, slot, status);
}
} // namespace tarvo
