// The start every back-end test environment shares: the test app installed
// as the platform app (fatal errors thrown), a small window for the named
// render family, a package of programs mounted as an add-on, and the back end
// made by its factory and brought up through the three Inits and the renderer.
// Header only: each environment builds it with its own back end and defines.
//
// Usage:
//     zultest::BackEndStart start;
//     start.family = "vulkan";
//     start.cvars = {{"vk_compileShaders", "0"}};
//     start.package = "vktest.zpf";
//     start.files = [](zultest::PackageFiles& f, std::string&) { ...; return true; };
//     start.create = zulRHIVK::CreateBackEnd;
//     env.started = zultest::StartBackEnd(app, dir, start, env.failure);
#pragma once
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/tempDir.h"
#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rhi/rhi.h"

namespace zultest
{
// A test package's files: name inside the package, bytes.
using PackageFiles = std::vector<std::pair<std::string, std::string>>;

inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every file of a program folder as "progs/<path below root>"; only its top
// level unless recursive.
inline void AddProgs(PackageFiles& files, const std::filesystem::path& root, bool recursive)
{
    auto add = [&](const std::filesystem::directory_entry& entry)
    {
        if (entry.is_regular_file())
            files.emplace_back("progs/" + entry.path().lexically_relative(root).generic_string(),
                               ReadWholeFile(entry.path()));
    };
    if (recursive)
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            add(entry);
    else
        for (const auto& entry : std::filesystem::directory_iterator(root))
            add(entry);
}

// Writes the files as a package in the folder and mounts it as an add-on
// (later packages win).
inline void MountPackage(const TempDir& dir, const char* package, const PackageFiles& files)
{
    zpfpack::ZipWriter zip;
    for (const auto& f : files)
        zip.Add(f.first, f.second);
    zip.WriteFile(dir.File(package));
    zul::cPakFile->LoadZipFile(package, ZPF_KIND_ADDON, true);
}

struct BackEndStart
{
    const char* family = "";                                // r_rhirenderfamily
    std::vector<std::pair<const char*, const char*>> cvars; // the family's own settings
    const char* noWindow = "no window";                     // the failure when no window opens
    const char* package = "";                               // the package's file name
    // Fills the package, or says why it cannot.
    std::function<bool(PackageFiles&, std::string& failure)> files;
    void (*create)() = nullptr; // the back end's factory
};

// Starts the back end; false with the reason in failure when it cannot.
template <class App>
bool StartBackEnd(App& app, const TempDir& dir, const BackEndStart& start, std::string& failure)
{
    zulPlatform::cApp = &app;
    zulPlatform::SetFatalErrorHandler([](const char* m) { throw std::runtime_error(m); });
    app.SetCommandLine({"zultest", "-basepath", dir.Path()});
    Cvar_Set("v_windowed", "1");
    Cvar_Set("v_width", "64");
    Cvar_Set("v_height", "48");
    Cvar_Set("r_rhirenderfamily", start.family);
    for (const auto& cvar : start.cvars)
        Cvar_Set(cvar.first, cvar.second);
    try
    {
        if (!app.InitVideo())
        {
            failure = start.noWindow;
            return false;
        }
    }
    catch (const std::exception& e)
    {
        failure = e.what();
        return false;
    }
    zul::cPakFile->Init();
    PackageFiles files;
    if (start.files && !start.files(files, failure))
        return false;
    MountPackage(dir, start.package, files);
    try
    {
        start.create();
        zulRHI::cCtx->Init();
        zulRHI::cState->Init();
        zulRHI::cShaders->Init();
        zulRenderer::OnInit();
    }
    catch (const zulException& e)
    {
        failure = e.GetMessage();
        return false;
    }
    catch (const std::exception& e)
    {
        failure = e.what();
        return false;
    }
    return true;
}
} // namespace zultest
