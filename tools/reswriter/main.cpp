// reswriter OUT.res ID[:TYPE[:z]]=FILE ...
// Writes a resource file holding each FILE as resource ID (hexadecimal)
// of TYPE (0 raw, 1 text, 2 bitmap, 3 font); ":z" stores it LZW-compressed.
// ID:polyobj=A.txt,B.txt and ID:anim=A.txt,B.txt assemble each description
// (itemAsm.h) into one item of a compound resource.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/reswriter/itemAsm.h"
#include "tools/reswriter/resWriter.h"

// Appends to out in blocks. An empty file counts as success; after a read error out may hold part
// of the file.
static bool read_file(const char* path, std::string& out)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        out.append(buffer, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// All arguments are gathered in the writer first and the output is written once at the end, so a
// bad argument stops the run before WriteFile is called.
int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: reswriter OUT.res ID[:TYPE]=FILE ...\n");
        return 1;
    }
    resw::Writer writer;
    for (int i = 2; i < argc; i++)
    {
        std::string arg = argv[i];
        // The first '=' splits the argument, so a path may contain more of them.
        size_t eq = arg.find('=');
        if (eq == std::string::npos)
        {
            std::fprintf(stderr, "reswriter: expected ID[:TYPE]=FILE, got %s\n", argv[i]);
            return 1;
        }
        std::string key = arg.substr(0, eq);
        size_t named = key.find(':');
        std::string kind = named == std::string::npos ? "" : key.substr(named + 1);
        if (kind == "polyobj" || kind == "anim")
        {
            // Reading stops at the colon, so "220:anim" gives 0x220. Text that is no number gives
            // 0, which the range check refuses along with a real 0.
            unsigned long cid = std::strtoul(key.c_str(), nullptr, 16);
            if (cid == 0 || cid > 8191)
            {
                std::fprintf(stderr, "reswriter: bad id in %s\n", argv[i]);
                return 1;
            }
            std::vector<std::string> items;
            std::string files = arg.substr(eq + 1);
            // Each round takes the path up to the next comma, and the loop normally ends at the
            // break. Because of <=, a trailing comma yields one more, empty path, which is
            // reported as unreadable instead of being ignored.
            for (size_t start = 0; start <= files.size();)
            {
                size_t comma = files.find(',', start);
                std::string path =
                    files.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                std::string text, item, error;
                if (!read_file(path.c_str(), text))
                {
                    std::fprintf(stderr, "reswriter: cannot read %s\n", path.c_str());
                    return 1;
                }
                bool ok = kind == "polyobj" ? resw::AssemblePolyObj(text, item, error)
                                            : resw::AssembleAnim(text, item, error);
                if (!ok)
                {
                    std::fprintf(stderr, "reswriter: %s: %s\n", path.c_str(), error.c_str());
                    return 1;
                }
                items.push_back(item);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            writer.AddCompound((u16)cid, 0, items);
            continue;
        }
        // "220:2:z" gives type 2, since the number ends at the second colon, and the ":z" test
        // below sets the flag. Without a type, as in "220" or "220:z", it stays 0.
        unsigned long type = 0;
        u8 flags = 0;
        size_t colon = key.find(':');
        if (colon != std::string::npos)
            type = std::strtoul(key.c_str() + colon + 1, nullptr, 10);
        if (key.size() > 2 && key.compare(key.size() - 2, 2, ":z") == 0)
            flags = 1;
        char* end = nullptr;
        unsigned long id = std::strtoul(key.c_str(), &end, 16);
        if (id == 0 || id > 8191 || type > 255)
        {
            std::fprintf(stderr, "reswriter: bad id or type in %s\n", argv[i]);
            return 1;
        }
        std::string data;
        // A file longer than 0xFFFFFF bytes, the most a 24-bit length can express, is refused with
        // the same message as an unreadable one.
        if (!read_file(arg.c_str() + eq + 1, data) || data.size() > 0xFFFFFF)
        {
            std::fprintf(stderr, "reswriter: cannot read %s\n", arg.c_str() + eq + 1);
            return 1;
        }
        writer.Add((u16)id, (u8)type, data, flags);
    }
    if (!writer.WriteFile(argv[1]))
    {
        std::fprintf(stderr, "reswriter: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
