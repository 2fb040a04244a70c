// demodata <description folder> <output package> [generated folder]: builds
// the demo package from the descriptions, plus the files other build steps
// made (under their paths in the generated folder); any error names the
// description and the problem, and no package is written.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/demodata/demoPackage.h"

// Kinds are built in the order of kDescriptionKinds, and every build call gets the same in-memory
// package. The output is written last, so an earlier return leaves no new package. Exit code 2
// means wrong usage, 1 a failed step.
int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::fprintf(stderr, "usage: demodata <description folder> <output.zpf> [generated folder]\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path root = fs::u8path(argv[1]);
    DemoPackage package;
    for (int k = 0; k < kDescriptionKindCount; ++k)
    {
        const DescriptionKind& kind = kDescriptionKinds[k];
        DescriptionInput input;
        const fs::path path = root / kind.name;
        input.path = path.u8string();
        std::error_code ec;
        // A kind missing from the description folder is skipped without an error, and so is one of
        // the wrong type, such as a plain file where a folder is expected.
        if (kind.folder ? !fs::is_directory(path, ec) : !fs::is_regular_file(path, ec))
            continue;
        if (!kind.folder)
        {
            // Binary mode keeps line endings as stored. A folder kind skips this read, so its
            // builder gets the path and an empty text.
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            input.text = text.str();
        }
        std::string error;
        if (!kind.build(input, package, error))
        {
            std::fprintf(stderr, "demodata: %s\n", error.c_str());
            return 1;
        }
    }
    std::error_code ec;
    if (argc == 4)
    {
        const fs::path generated = fs::u8path(argv[3]);
        // If the folder cannot be opened, ec is set and the loop runs zero times; the check after
        // it reports the failure.
        for (const auto& entry : fs::recursive_directory_iterator(generated, ec))
        {
            if (!entry.is_regular_file())
                continue;
            // The key is relative with forward slashes: with "gen" as the folder, gen/progs/a.bin
            // goes in as "progs/a.bin".
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            package.Put(entry.path().lexically_relative(generated).generic_u8string(), bytes.str());
        }
        if (ec)
        {
            std::fprintf(stderr, "demodata: cannot read %s\n", argv[3]);
            return 1;
        }
    }
    const fs::path out = fs::u8path(argv[2]);
    // A bare file name has no parent, so no folder is needed.
    if (out.has_parent_path())
        fs::create_directories(out.parent_path(), ec);
    if (!package.Write(out.u8string()))
    {
        std::fprintf(stderr, "demodata: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("demodata: %s with %zu files\n", argv[2], package.Count());
    return 0;
}
