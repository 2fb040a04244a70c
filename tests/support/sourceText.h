// The whole text of a file of the source tree, named by the absolute path
// compiled into a test. Under Wine the source tree is on drive Z:. Read as
// bytes: a Windows text-mode read ends at the first Ctrl-Z, which a font
// or other binary file holds.
#pragma once
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zultest
{
inline std::string SourceTreeText(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        in.open(std::string("Z:") + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The "type <triple> <field> <value> ..." lines of the demo's property file
// (numbers in C notation), with the line itself for messages.
struct DemoTypeLine
{
    long triple;
    std::map<std::string, long> fields;
    std::string text;
};
inline std::vector<DemoTypeLine> DemoTypeLines(const char* path)
{
    std::vector<DemoTypeLine> out;
    std::istringstream lines(SourceTreeText(path));
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::string word, triple;
        if (!(words >> word >> triple) || word != "type")
            continue;
        DemoTypeLine t{std::strtol(triple.c_str(), nullptr, 0), {}, line};
        for (std::string field, value; words >> field >> value;)
            t.fields[field] = std::strtol(value.c_str(), nullptr, 0);
        out.push_back(t);
    }
    return out;
}
} // namespace zultest
