// Script texts through the script manager: "scripts/main.txt" of a package
// made of the input, preprocessed and compiled into the core module as at
// start-up. With "developer" on, compiler errors are collected and the build
// is given up after the headless retries; nothing crashes.
//
// The text's functions are compiled, not run: running a package's script is
// running its code, and "main" is renamed away by a define in front of it.
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/script/scriptSystem.h"

namespace
{
// A given-up build asks the engine to quit; here nothing quits.
class StayingEngine : public zulEngine
{
public:
    void Init() override {}
    void Shutdown() override {}
    void Run() override {}
    void Quit() override {}
};

void Run(const u8* data, size_t size)
{
    zpfpack::ZipWriter zip;
    zip.Add("scripts/main.txt", "#define main fuzzed_main\n" + zulfuzz::Bytes(data, size), zpfpack::kStored);
    const zultest::TempDir& dir = zulfuzz::Scratch();
    if (!zip.WriteFile(dir.File("scripts.zpf")))
        return;
    zulfuzz::ScopedQuietApp quiet;
    quiet.app.SetCommandLine({"zulfuzz", "-basepath", dir.Path() + "/none"});
    developer.Set("1");
    static StayingEngine engine;
    zulEngine* previousEngine = zul::cEngine;
    zul::cEngine = &engine;
    zul::cPakFile->Init();
    if (zul::cPakFile->LoadZipFile(dir.File("scripts.zpf").c_str(), ZPF_KIND_ADDON, false))
    {
        // A text the preprocessor refuses is a fatal error at start-up, named
        // with its file (the preprocess target covers those): only texts it
        // takes go on to the compiler.
        bool preprocessed = false;
        zulParser* parser = zulParser::GetPool().Take();
        parser->SetThrowOnError(true);
        try
        {
            preprocessed = parser->Open("scripts/main.txt", "") != nullptr;
        }
        catch (const zulException&)
        {
        }
        zulParser::ReleaseToPool(parser);
        if (preprocessed)
        {
            try
            {
                zul::cScriptManager->Init();
            }
            catch (const zultest::FatalError&)
            {
                // A text the source check refuses (nested past what the
                // compiler's recursion or time takes) is a fatal error at
                // start-up, named with its file.
            }
            zul::cScriptManager->Shutdown();
        }
    }
    zul::cPakFile->Shutdown();
    zul::cEngine = previousEngine;
    developer.Set("0");
}

void Seeds(zulfuzz::Seeds& out)
{
    out.push_back(
        "int Sum(int[]@ values)\n{\n    int total = 0;\n"
        "    for (uint i = 0; i < values.length(); i++) total += values[i];\n    return total;\n}\n"
        "void main()\n{\n    int[] values = {1, 2, 3};\n    Sys.Print(\"sum \" + Sum(values));\n}\n");
    out.push_back(
        "class Counter { int n = 0; void Add(int k) { n += k; } }\n"
        "#ifdef ZUL_WIN32\nconst string where = \"windows\";\n#else\nconst string where = \"other\";\n"
        "#endif\nvoid Other() { Counter c; c.Add(2); zDict@ d = null; }\n");
    out.push_back("void Broken( { int x = ; }\n");
}
} // namespace

ZUL_FUZZ_TARGET(scripts, Run, Seeds)
