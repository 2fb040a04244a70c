// The mission archive of the demo package from level1.txt and level2.txt
// beside it, written by the mission-archive writer: levels 1 and 2 (level 2
// laid out like level 1 when level2.txt is missing, so the level change has
// somewhere to go), the cyberspace level 14 from level14.txt when it is
// there, the player record, the global schedule and the archive marker. A
// new game starts on level 1 at the level's start tile (30, 22).
#include <fstream>
#include <sstream>

#include "tools/demodata/demoPackage.h"
#include "tools/levelwriter/missionWriter.h"

bool BuildLevels(const DescriptionInput& input, DemoPackage& package, std::string& error)
{
    std::string why;
    std::string second = input.text;
    const size_t slash = input.path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : input.path.substr(0, slash + 1);
    const std::string path2 = folder + "level2.txt";
    if (std::ifstream in{path2, std::ios::binary})
    {
        std::ostringstream text;
        text << in.rdbuf();
        second = text.str();
    }
    // The cyberspace level, when described.
    std::vector<MissionLevel> levels = {{1, input.text}, {2, second}};
    if (std::ifstream in{folder + "level14.txt", std::ios::binary})
    {
        std::ostringstream text;
        text << in.rdbuf();
        levels.push_back({14, text.str()});
    }
    resw::Writer writer;
    if (!write_mission_archive(writer, levels, 1, &why))
    {
        error = input.path + ": " + why;
        return false;
    }
    package.Put("missions/archive/res/archive.dat", writer.Bytes());
    return true;
}
