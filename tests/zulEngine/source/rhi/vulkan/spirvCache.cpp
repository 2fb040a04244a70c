// The compiler call is recognised by its arguments as the shader code makes
// them: compiler --quiet -V -o <output> <source>. Anything else passes through.
#include "spirvCache.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "zulEngine/source/platform/process.h"

namespace vktest
{
namespace
{
// A file that cannot be opened gives the same empty string as an empty one, and the caller below
// takes either as no result.
std::string ReadWhole(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CachingProcess : public zulPlatformProcess
{
public:
    // The interface that was installed when UseSpirvCache ran. It is borrowed, and must be set
    // before any call arrives, since each method forwards to it unchecked.
    zulPlatformProcess* real = nullptr;

    bool CreateChildProcess(const char* const* argv) override
    {
        if (!IsCompile(argv))
            return real->CreateChildProcess(argv);
        const char* output = argv[4];
        const char* source = argv[5];
        // The stage comes from the source's extension, so it is part of
        // the key with the text.
        const char* dot = std::strrchr(source, '.');
        // The newline keeps extension and text apart: the same text in a .vert and a .frag file
        // makes two entries.
        const std::string key = std::string(dot ? dot : "") + '\n' + ReadWhole(source);
        // Held during the real compile too, so a second thread with the same text waits and then
        // finds the entry.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_compiled.find(key);
        if (it != m_compiled.end())
        {
            std::ofstream out(output, std::ios::binary);
            out.write(it->second.data(), (std::streamsize)it->second.size());
            return true;
        }
        const bool started = real->CreateChildProcess(argv);
        const std::string spirv = ReadWhole(output);
        if (started && !spirv.empty())
            m_compiled.emplace(key, spirv);
        return started;
    }
    bool IsProcessRunning(const char* name) override { return real->IsProcessRunning(name); }
    u32 GetProcessId() override { return real->GetProcessId(); }

private:
    // The loop stops at the first null, so argv[6] is read only once six arguments are known to
    // exist. The compiler's own path, argv[0], is not compared.
    static bool IsCompile(const char* const* argv)
    {
        for (int i = 0; i < 6; ++i)
            if (!argv[i])
                return false;
        return argv[6] == nullptr && std::strcmp(argv[1], "--quiet") == 0 && std::strcmp(argv[2], "-V") == 0 &&
               std::strcmp(argv[3], "-o") == 0;
    }

    std::mutex m_mutex;
    std::map<std::string, std::string> m_compiled;
};

CachingProcess& Cache()
{
    // One object for the whole process, so the compiled results outlive each fixture that switches
    // the cache on and off.
    static CachingProcess s_cache;
    return s_cache;
}
} // namespace

void UseSpirvCache()
{
    CachingProcess& cache = Cache();
    // Installing twice would make the cache its own real interface, and a forwarded call would
    // then recurse without end.
    if (zulPlatform::cProcess == &cache || !zulPlatform::cProcess)
        return;
    cache.real = zulPlatform::cProcess;
    zulPlatform::cProcess = &cache;
}

void StopSpirvCache()
{
    CachingProcess& cache = Cache();
    if (zulPlatform::cProcess == &cache)
        zulPlatform::cProcess = cache.real;
}
} // namespace vktest
