// The mission archive of the demo package from level1.txt, written by the
// mission-archive writer: levels 1 and 2 (level 2 laid out like level 1, so
// the level change has somewhere to go), the player record, the global
// schedule and the archive marker. A new game starts on level 1 at the
// level's start tile (30, 22).
#include "tools/demodata/demoPackage.h"
#include "tools/levelwriter/missionWriter.h"

bool BuildLevels(const DescriptionInput& input, DemoPackage& package, std::string& error)
{
    std::string why;
    resw::Writer writer;
    if (!write_mission_archive(writer, {{1, input.text}, {2, input.text}}, 1, &why))
    {
        error = input.path + ": " + why;
        return false;
    }
    package.Put("missions/archive/res/archive.dat", writer.Bytes());
    return true;
}
