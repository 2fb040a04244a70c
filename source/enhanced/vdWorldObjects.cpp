// The world objects plugged into the game shell: the data files are found
// through the resource table, and the physics measures bodies against the
// tile map through the terrain query.
#include "source/enhanced/vdWorldObjects.h"

#include <cstddef>

#include "source/host/vdFile.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "source/host/vdGameHooks.h"
#include "source/enhanced/vdResTable.h"
#include "source/enhanced/vdMission.h"
#include "source/enhanced/vdSocial.h"
#include "source/present/vdVoxManager.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/critters/critterAi.h"
#include "source/tarvo/objects/combatRays.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/doors.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectArt.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/terrainQuery.h"
#include "source/tarvo/objects/viewVisibility.h"
#include "source/tarvo/objects/weapons.h"
#include "source/tarvo/objects/worldPasses.h"
#include "source/tarvo/objects/objectStoreHooks.h"

static_assert(sizeof(PhysMoveRecord) == 16 &&
                  offsetof(PhysMoveRecord, y) == offsetof(PhysMoveRecord, x) + 4 &&
                  offsetof(PhysMoveRecord, z) == offsetof(PhysMoveRecord, x) + 8,
              "the position interpolants read x, y, z at a 16-byte stride");

namespace
{
i32 ReadWholeDataFile(const char* item, u8* buffer, i32 capacity)
{
    vdGameFile* f = vd::ResTable().OpenStream(item);
    if (!f)
        return -1;
    const i64 size = vd_fsize(f);
    if (size < 0 || size > 0x7FFFFFFF)
    {
        vd_fclose(f);
        return -1;
    }
    if (buffer && capacity > 0)
        vd_fread(buffer, 1, (size_t)(size < capacity ? size : capacity), f);
    vd_fclose(f);
    return (i32)size;
}

// The sound effects hear from the player's place and pan by its heading;
// an effect's source is an object or a map position.
class vdGameShellLocal : public vdGameShell
{
public:
    bool SoundPlayerLocation(i32* x, i32* y, u8* heading) override
    {
        const ObjID p = (ObjID)player_state.player_obj;
        if (p <= 0 || p >= NUM_OBJECTS || !objs[p].active)
            return false;
        *x = objs[p].loc.x;
        *y = objs[p].loc.y;
        *heading = objs[p].loc.heading;
        return true;
    }
    bool SoundObjectLocation(i32 id, i32* x, i32* y) override
    {
        if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active)
            return false;
        *x = objs[id].loc.x;
        *y = objs[id].loc.y;
        return true;
    }
};

vdGameShellLocal s_gameShell;

// The shell's side of the world objects: the achievements and the data
// files.
class ObjectShellLocal : public ObjectShell
{
public:
    void SecurityValueChanged(i32 value) override
    {
        if (vd::cSocial)
            vd::cSocial->CheckSecurityZero(value);
    }
    void RetinaScanAccepted() override
    {
        if (vd::cSocial)
            vd::cSocial->OnRetinaScan();
    }
    i32 ReadDataFile(const char* item, u8* buffer, i32 capacity) override
    {
        return ReadWholeDataFile(item, buffer, capacity);
    }
};

ObjectShellLocal s_objectShell;
} // namespace

void vd_install_world_object_calls()
{
    tarvo::Install(&s_objectShell);
    install_contact_handlers();
    vd::Install(&s_gameShell);
}
