// Fonts from the system's font packages, stored under the names the game
// asks for. Each line of fonts.txt: the package name, then the installed file
// (from a Debian font package); '#' starts a comment.
#include <fstream>
#include <sstream>

#include "tools/demodata/demoPackage.h"

bool BuildFonts(const DescriptionInput& input, DemoPackage& package, std::string& error)
{
    std::istringstream lines(input.text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string name, source;
        if (!(words >> name))
            continue;
        if (!(words >> source))
        {
            error = input.path + ":" + std::to_string(number) + ": a font needs a package name and a file";
            return false;
        }
        std::ifstream in(source, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in || bytes.str().empty())
        {
            error = input.path + ":" + std::to_string(number) + ": " + source +
                    " cannot be read (install the font package named in scripts/install-deps.sh)";
            return false;
        }
        package.Put(name, bytes.str());
    }
    return true;
}
