#include "source/tarvo/objects/critterHooks.h"

#include <cstdlib>

#include "zulEngine/source/common/provider.h"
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

namespace tarvo
{
ZUL_PROVIDER(ObjectCritters, ObjectCrittersNone, Critters, Install, Installed)
ZUL_PROVIDER(ObjectPhysicsDriver, ObjectPhysicsDriverNone, PhysicsDriver, Install, Installed)
ZUL_PROVIDER(ObjectGame, ObjectGameNone, Game, Install, Installed)
ZUL_PROVIDER(ObjectShell, ObjectShellNone, ObjectsShell, Install, Installed)
ZUL_PROVIDER(ObjectInterface, ObjectInterfaceNone, ObjectsInterface, Install, Installed)
ZUL_PROVIDER(ObjectRender, ObjectRenderNone, Render, Install, Installed)
} // namespace tarvo
