// The mission-archive writer: the file a new game starts from, in the save
// game's resource form. It holds the player record in the DOS game's
// 1397-byte form (reset, with no body state, so a new game starts at the
// level's start tile), an empty global schedule, the archive marker and the
// level archive of every level given, each built by the level writer.
//
// Usage:
//   resw::Writer w;
//   std::string why;
//   if (!write_mission_archive(w, {{1, level1Text}, {2, level2Text}}, 1, &why)) fail(why);
//   w.WriteFile("archive.dat");
#pragma once
#include <string>
#include <vector>

#include "tools/reswriter/resWriter.h"
#include "zulEngine/source/common/ztypes.h"

struct MissionLevel
{
    i32 level;
    std::string text; // the level writer's description
};

// Adds the mission archive's resources: the levels (0 to 21), then the
// player record with `startLevel` as its level, 590, 591 and 3999. False
// with the level and the problem when a level does not build.
bool write_mission_archive(resw::Writer& writer, const std::vector<MissionLevel>& levels, i32 startLevel,
                           std::string* error);
