// Source files through the preprocessor over the package file system: a
// shader or script file and one file it may include, from a package made of
// the input. Errors are refused with the file's name (an exception with
// throw-on-error set); nothing crashes, hangs or grows without bound.
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/zpf.h"

namespace
{
// The input up to the first zero byte is "shaders/main.shd", the rest
// "shaders/inc.h".
void Run(const u8* data, size_t size)
{
    const std::string bytes = zulfuzz::Bytes(data, size);
    const size_t cut = bytes.find('\0');
    zpfpack::ZipWriter zip;
    zip.Add("shaders/main.shd", bytes.substr(0, cut), zpfpack::kStored);
    zip.Add("shaders/inc.h", cut == std::string::npos ? "" : bytes.substr(cut + 1), zpfpack::kStored);
    const zultest::TempDir& dir = zulfuzz::Scratch();
    if (!zip.WriteFile(dir.File("pre.zpf")))
        return;
    zulfuzz::ScopedQuietApp quiet;
    quiet.app.SetCommandLine({"zulfuzz", "-basepath", dir.Path()});
    zul::cPakFile->Init();
    if (zul::cPakFile->LoadZipFile("pre.zpf", ZPF_KIND_ADDON, true))
    {
        zulParser* parser = zulParser::GetPool().Take();
        parser->SetThrowOnError(true);
        try
        {
            if (zulLexer* lexer = parser->Open("shaders/main.shd", "HAS_FOG LEVEL=2"))
                while (lexer->NextToken())
                {
                }
        }
        catch (const zulException&)
        {
        }
        zulParser::ReleaseToPool(parser);
    }
    zul::cPakFile->Shutdown();
}

void Seeds(zulfuzz::Seeds& out)
{
    out.push_back(std::string("#version 150\n#include \"inc.h\"\n#ifdef HAS_FOG\nfog FOG_SCALE\n#endif\n"
                              "#if LEVEL > 1\nlevel two\n#elif defined(OTHER)\nother\n#else\nnone\n#endif\n"
                              "JOIN(a, b) \"text\" 'c'\nend\n") +
                  std::string(1, '\0') + "#define FOG_SCALE 0.25\n#define JOIN(x, y) x ## y\ncommon\n");
    out.push_back(std::string("#include \"inc.h\"\nA\n") + std::string(1, '\0') +
                  "#ifndef ONCE\n#define ONCE\n#define A B B\n#define B C C\n#endif\n");
    out.push_back("#pragma once\n#undef HAS_FOG\n#line 10\n#error stop here\n");
}
} // namespace

ZUL_FUZZ_TARGET(preprocess, Run, Seeds)
