/*
 * Forwards the mission load's steps to the object code, turning load_shade_tables' 0 for success
 * into true.
 */
#include "source/enhanced/vdWorldSteps.h"

#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectArt.h"

namespace vdWorld
{
bool LoadShadeTables()
{
    return load_shade_tables() == 0;
}

void LoadObjectProperties()
{
    load_object_properties();
}

void LoadObjectArt()
{
    load_object_art();
}
} // namespace vdWorld
