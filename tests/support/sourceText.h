// The whole text of a file of the source tree, named by the absolute path
// compiled into a test. Under Wine the source tree is on drive Z:.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

namespace zultest
{
inline std::string SourceTreeText(const char* path)
{
    std::ifstream in(path);
    if (!in)
        in.open(std::string("Z:") + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace zultest
