// The world objects' steps in the mission load (the classic game's thread):
// the shade tables, the object property files and the object art.
//
// They live in vdWorldSteps.cpp and nothing else there: the shell's tests
// link their own definitions in its place.
//
// Usage: if (!vdWorld::LoadShadeTables()) ...a table is missing
#pragma once

namespace vdWorld
{
// False when a shade table is missing.
bool LoadShadeTables();
void LoadObjectProperties();
void LoadObjectArt();
} // namespace vdWorld
