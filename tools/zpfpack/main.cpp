// zpfpack: writes a package from files and folders on disk.
//
//   zpfpack [-C folder] [-0] out.zpf path...
//
// Entry names are the paths relative to the -C folder (default: the current
// folder) with '/' separators; folders are added recursively. -0 stores every
// entry; otherwise entries are deflated unless that does not shrink them.
#include "tools/zpfpack/zipWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
bool AddPath(zpfpack::ZipWriter& writer, const fs::path& base, const fs::path& path, zpfpack::Method method)
{
    fs::path full = base / path;
    if (fs::is_directory(full))
    {
        std::vector<fs::path> children;
        for (const auto& child : fs::directory_iterator(full))
            children.push_back(child.path().lexically_relative(base));
        std::sort(children.begin(), children.end());
        for (const fs::path& child : children)
            if (!AddPath(writer, base, child, method))
                return false;
        return true;
    }
    std::ifstream in(full, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "zpfpack: cannot read %s\n", full.string().c_str());
        return false;
    }
    std::ostringstream data;
    data << in.rdbuf();
    writer.Add(path.generic_string(), data.str(), method);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    fs::path base = ".";
    zpfpack::Method method = zpfpack::kAuto;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i)
    {
        std::string opt = argv[i];
        if (opt == "-C" && i + 1 < argc)
            base = argv[++i];
        else if (opt == "-0")
            method = zpfpack::kStored;
        else
        {
            std::fprintf(stderr, "zpfpack: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (i >= argc)
    {
        std::fprintf(stderr, "usage: zpfpack [-C folder] [-0] out.zpf path...\n");
        return 2;
    }
    const char* out = argv[i++];
    zpfpack::ZipWriter writer;
    for (; i < argc; ++i)
        if (!AddPath(writer, base, fs::path(argv[i]).lexically_normal(), method))
            return 1;
    if (!writer.WriteFile(out))
    {
        std::fprintf(stderr, "zpfpack: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
