// Files copied into the package by their path below the folder.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tools/demodata/demoPackage.h"

bool BuildFiles(const DescriptionInput& input, DemoPackage& package, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(input.path, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file())
            files.push_back(it->path());
    if (ec)
    {
        error = input.path + ": " + ec.message();
        return false;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in)
        {
            error = file.u8string() + ": cannot be read";
            return false;
        }
        package.Put(file.lexically_relative(input.path).generic_u8string(), bytes.str());
    }
    return true;
}
