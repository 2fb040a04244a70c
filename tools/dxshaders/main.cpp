// dxshaders <progs folder> <work folder>: compiles both HLSL stages of every
// program in the folder (and the default program) and writes the "d3d11"
// back end's precompiled archive to <work folder>/files/progs/dxShaders.bin,
// which the demo-data generator packs into the game's package. A program
// that does not compile is named with the compiler's messages and left out;
// without the default program no archive is written.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/core/archive.h"
#include "zulEngine/source/core/bind.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/rhi/d3d11/shaderArchiveD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/hlslCompilerD3D11.h"
#include "zulEngine/source/rhi/shaderDefinition.h"

namespace
{
namespace fs = std::filesystem;

bool ReadFile(const fs::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return in.good() || in.eof();
}

// Both stages of one program; false (with the messages printed) when either fails.
bool CompileProgram(const std::string& name, const char* source, zulD3D11ArchiveProgram& program)
{
    program.name = name;
    for (i32 stage : {(i32)RSS_VERTEX, (i32)RSS_FRAGMENT})
    {
        std::string messages;
        zulD3D11StageRecord& record = stage == RSS_VERTEX ? program.vertex : program.pixel;
        switch (zulD3D11Hlsl::CompileStage(source, stage, record, messages))
        {
            case zulD3D11Hlsl::Compiled:
                break;
            case zulD3D11Hlsl::NoSource:
                std::fprintf(stderr, "dxshaders: %s has no %s stage\n", source,
                             stage == RSS_VERTEX ? "vertex" : "pixel");
                return false;
            case zulD3D11Hlsl::Failed:
                std::fprintf(stderr, "dxshaders: %s does not compile:\n%s\n", source, messages.c_str());
                return false;
        }
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: dxshaders <progs folder> <work folder>\n");
        return 2;
    }
    const fs::path progs = fs::u8path(argv[1]);
    const fs::path work = fs::u8path(argv[2]);
    std::error_code ec;
    fs::create_directories(work / "files" / "progs", ec);

    // The sources go through the package file system, as the back end reads
    // them, so includes resolve the same way.
    std::vector<std::string> names;
    zpfpack::ZipWriter zip;
    // Programs may sit in sub-folders ("progs/SMAA/...").
    for (const auto& entry : fs::recursive_directory_iterator(progs, ec))
    {
        std::string bytes;
        const fs::path relative = entry.path().lexically_relative(progs);
        if (!entry.is_regular_file() || !ReadFile(entry.path(), bytes))
            continue;
        zip.Add("progs/" + relative.generic_u8string(), bytes);
        if (entry.path().extension() == ".shader")
            names.push_back("progs/" + fs::path(relative).replace_extension().generic_u8string());
    }
    if (names.empty())
    {
        std::fprintf(stderr, "dxshaders: no programs in %s\n", argv[1]);
        return 1;
    }
    std::sort(names.begin(), names.end());
    const fs::path sources = work / "sources.zpf";
    if (!zip.WriteFile(sources.u8string()))
    {
        std::fprintf(stderr, "dxshaders: cannot write %s\n", sources.u8string().c_str());
        return 1;
    }
    // The preprocessor reads the programs through the packages: the core's
    // bind hands it the file hooks.
    bind_zul_core();
    zul::cPakFile->Init();
    Cvar_Set("zf_basepath", work.u8string().c_str());
    if (!zul::cPakFile->LoadZipFile("sources.zpf", ZPF_KIND_ADDON, true))
    {
        std::fprintf(stderr, "dxshaders: cannot read %s\n", sources.u8string().c_str());
        return 1;
    }

    std::vector<zulD3D11ArchiveProgram> programs(1);
    if (!CompileProgram(zulShaderDefinition::kDefaultName, zulShaderDefinition::kDefaultSource, programs[0]))
        return 1;
    int failed = 0;
    for (const std::string& name : names)
    {
        zulD3D11ArchiveProgram program;
        if (CompileProgram(name, name.c_str(), program))
            programs.push_back(std::move(program));
        else
            ++failed;
    }
    zulArchive root;
    zulD3D11Archive::Write(programs, root);
    const fs::path out = work / "files" / "progs" / "dxShaders.bin";
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(root.GetData()), (std::streamsize)root.GetSize());
    if (!file.good())
    {
        std::fprintf(stderr, "dxshaders: cannot write %s\n", out.u8string().c_str());
        return 1;
    }
    std::printf("dxshaders: %zu programs in %s, %d left out\n", programs.size(), out.u8string().c_str(),
                failed);
    return 0;
}
