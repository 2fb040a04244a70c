// Files copied into the package by their path below the folder.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tools/demodata/demoPackage.h"

namespace
{
// Configuration files are console command text, which knows no comments: the
// notes written for the developers of the descriptions ("//" lines) are left
// out of the package, or the game would report each one as an unknown command.
std::string WithoutNoteLines(const std::string& text)
{
    std::string out;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const size_t first = text.find_first_not_of(" \t", start);
        if (first >= end || text.compare(first, 2, "//") != 0)
            out.append(text, start, end - start);
        start = end;
    }
    return out;
}
} // namespace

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
        std::string text = bytes.str();
        if (file.extension() == ".cfg")
            text = WithoutNoteLines(text);
        package.Put(file.lexically_relative(input.path).generic_u8string(), text);
    }
    return true;
}
