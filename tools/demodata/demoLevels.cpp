// The mission archive of the demo package from level1.txt: the archive
// marker and level 1, written by the level writer.
#include "tools/demodata/demoPackage.h"
#include "tools/levelwriter/levelWriter.h"

bool BuildLevels(const DescriptionInput& input, DemoPackage& package, std::string& error)
{
    std::string why;
    if (!build_level(input.text, &why))
    {
        error = input.path + ": " + why;
        return false;
    }
    resw::Writer writer;
    writer.Add(3999, 0, std::string("\x44\x44", 2)); // the archive marker
    write_level_archive(writer, 1);
    package.Put("missions/archive/res/archive.dat", writer.Bytes());
    return true;
}
