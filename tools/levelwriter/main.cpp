// levelwriter <description> <output.res> [level]: writes one level archive
// (with the archive marker) from a level description.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/levelwriter/levelWriter.h"

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: levelwriter <description> <output.res> [level]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The copy above works on the stream's buffer, so this catches a file that did not open. An
    // empty file passes and gives a map of solid tiles only.
    if (!in)
    {
        std::fprintf(stderr, "levelwriter: %s cannot be read\n", argv[1]);
        return 1;
    }
    std::string why;
    if (!build_level(text.str(), &why))
    {
        std::fprintf(stderr, "levelwriter: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    resw::Writer w;
    w.Add(3999, 0, std::string("\x44\x44", 2));
    // Without a third argument the archive is level 1, with ids from 4104 on. build_level has to
    // have succeeded, because the level is taken from the global tables.
    write_level_archive(w, argc > 3 ? std::atoi(argv[3]) : 1);
    if (!w.WriteFile(argv[2]))
    {
        std::fprintf(stderr, "levelwriter: %s cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
