// vkshaders <progs folder> <output file>: writes the Vulkan shader archive
// ("progs/vkShaders.bin") of every program in the folder, made by the Vulkan
// back end's own translation, compiler run and writer, as the back end
// builds it when it compiles its shaders (here without a device). The demo
// package carries the result, so the program starts on Vulkan without a
// SPIR-V compiler.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cctype>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/core/archive.h"
#include "zulEngine/source/core/bind.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/platform/posix/platformAppPosix.h"
#include "zulEngine/source/rhi/vulkan/rhiShadersVK.h"
#include "zulEngine/source/rhi/vulkan/vkCvars.h"

namespace
{
// Messages go to the console; the tool never opens a window.
class ToolApp : public zulPlatformAppSDLPosix
{
public:
    void Printf(const char*, ...) override {}
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: vkshaders <progs folder> <output file>\n");
        return 2;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path work = fs::temp_directory_path(ec) / ("zulvkshaders-" + std::to_string(::getpid()));
    fs::create_directories(work, ec);
    if (ec)
    {
        std::fprintf(stderr, "vkshaders: cannot make a work folder\n");
        return 1;
    }
    static ToolApp app;
    zulPlatform::cApp = &app;
    std::vector<std::string> args = {"vkshaders", "-basepath", work.string()};
    std::vector<char*> pointers;
    for (std::string& a : args)
        pointers.push_back(&a[0]);
    app.SetArgs((int)pointers.size(), pointers.data());
    // The preprocessor reads the programs through the packages: the core's
    // bind hands it the file hooks.
    bind_zul_core();
    zul::cPakFile->Init();

    zpfpack::ZipWriter zip;
    size_t sources = 0;
    // Programs may sit in sub-folders ("progs/SMAA/..."); the archive lists
    // the folder's own programs, so those are named to it first.
    std::vector<std::string> nested;
    const fs::path root = fs::u8path(argv[1]);
    for (const auto& entry : fs::recursive_directory_iterator(root, ec))
    {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string name = "progs/" + entry.path().lexically_relative(root).generic_u8string();
        zip.Add(name, bytes.str());
        if (entry.path().extension() == ".shader" && name.find('/', 6) != std::string::npos)
            nested.push_back(name.substr(0, name.size() - 7));
        ++sources;
    }
    int result = 0;
    if (ec || sources == 0 || !zip.WriteFile((work / "progs.zpf").string()) ||
        !zul::cPakFile->LoadZipFile("progs.zpf", ZPF_KIND_MAIN, true))
    {
        std::fprintf(stderr, "vkshaders: cannot read the programs of %s\n", argv[1]);
        result = 1;
    }
    else
    {
        vk_compileShaders.SetInt(1);
        zulRHIShaderManagerVK shaders;
        zulArchive archive;
        try
        {
            shaders.CreateDefaultShader();
            // Names as the manager keeps them, in lower case.
            for (std::string name : nested)
            {
                for (char& c : name)
                    c = (char)std::tolower((unsigned char)c);
                shaders.FindOrCreateShader(name.c_str());
            }
            shaders.BuildShaderArchive(archive);
        }
        catch (const zulException& e)
        {
            std::fprintf(stderr, "vkshaders: %s\n", e.GetMessage());
            result = 1;
        }
        shaders.Shutdown();
        std::ofstream out(fs::u8path(argv[2]), std::ios::binary);
        if (result == 0)
        {
            out.write((const char*)archive.GetData(), (std::streamsize)archive.GetSize());
            out.close();
            if (!out)
            {
                std::fprintf(stderr, "vkshaders: cannot write %s\n", argv[2]);
                result = 1;
            }
        }
    }
    fs::remove_all(work, ec);
    return result;
}
