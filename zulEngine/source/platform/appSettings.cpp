// The few cvars the platform layer reads, looked up by name so that the
// platform does not depend on which module declares them.
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/bind.h"

#include "zulEngine/source/core/cvar.h"

ZUL_PROVIDER(zulVideoRestart, zulVideoRestartNone, zulPlatform::VideoRestart, zulPlatform::Install,
             zulInstalled)

namespace zulPlatform
{
std::string CvarString(const char* name)
{
    const zulCvar* cvar = Cvar_Find(name);
    const char* text = cvar ? cvar->GetString() : nullptr;
    return text ? std::string(text) : std::string();
}

bool DeveloperMode()
{
    return developer.GetBool();
}

std::string BaseFolder()
{
    const char* text = zf_basepath.GetString();
    std::string folder = text ? text : "";
    if (folder.empty() && cApp)
    {
        folder = cApp->GetBasePath();
        while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
            folder.pop_back();
        if (folder.empty())
            folder = ".";
    }
    return folder;
}
} // namespace zulPlatform
