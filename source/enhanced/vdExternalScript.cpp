#include "source/enhanced/vdExternalScript.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "source/enhanced/bind.h"
#include "source/enhanced/vdExternalScriptNatives.h"
#include "source/host/vdFile.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/script/scriptSystem.h"

zulCvar script_dir(zulCvar::kListed, "script_dir", "", "Current script dir", CVF_STRING | CVF_HIDDEN);

bool vd_is_package_name(const char* name)
{
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (const char* p = name; *p; ++p)
    {
        const unsigned char c = (unsigned char)*p;
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    }
    return true;
}

std::string vd_native_path(const std::string& path)
{
    const char separator = (char)std::filesystem::path::preferred_separator;
    std::string out;
    out.reserve(path.size());
    for (char c : path)
    {
        if (c == '/' || c == '\\')
        {
            if (!out.empty() && out.back() == separator)
                continue;
            c = separator;
        }
        out += c;
    }
    while (out.size() > 1 && out.back() == separator)
        out.pop_back();
    return out;
}

std::string vd_user_folder()
{
    return zulPlatform::cApp->GetUserPath("Pellmoor Studios", "Vantor Deep EE");
}

bool vd_is_plain_file(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(
        std::filesystem::symlink_status(std::filesystem::u8path(path), error));
}

bool vd_is_plain_folder(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(
        std::filesystem::symlink_status(std::filesystem::u8path(path), error));
}

namespace
{
// A package's compile messages are the package's problem, not the game's:
// they are reported as warnings and the package stays listed.
void PackageBuildMessage(const asSMessageInfo* msg, void*)
{
    if (msg->type == asMSGTYPE_INFORMATION)
        zulPlatform::cApp->Printf("%s (%d, %d) : %s\n", msg->section, msg->row, msg->col, msg->message);
    else
        zulPlatform::cApp->Warning("%s (%d, %d) : %s\n", msg->section, msg->row, msg->col, msg->message);
}

bool DiskFileExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), error);
}
} // namespace

bool vdExternalScriptManager::ScriptExists(i32 kind, const char* name) const
{
    const std::string folder = GetPackagePath(kind, name);
    if (kind == VD_ROOT_ZIP)
        return zul::cPakFile->FileExists((folder + m_scriptName).c_str());
    // The user's folder is walked without following a link anywhere.
    if (kind == VD_ROOT_USER)
        return vd_is_plain_folder(folder) && vd_is_plain_file(folder + m_scriptName);
    return DiskFileExists(folder + m_scriptName);
}

vdExternalScriptManager::vdExternalScriptManager(const char* prefix, const char* scriptName,
                                                 bool restrictDisabled)
    : m_prefix(prefix), m_scriptName(scriptName), m_restrictDisabled(restrictDisabled)
{
}

vdExternalScriptManager::~vdExternalScriptManager() = default;

std::string vdExternalScriptManager::ModuleName(const vdPackageRecord& record) const
{
    return record.folder + m_scriptName;
}

void vdExternalScriptManager::DiscardModules()
{
    asIScriptEngine* engine = zul::ScriptEngine();
    if (!engine)
        return;
    for (const vdPackageRecord& record : m_packages)
        engine->DiscardModule(ModuleName(record).c_str());
}

void vdExternalScriptManager::BeginScan()
{
    DiscardModules();
    m_packages.clear();
    m_loadOrder.clear();
    m_leftOut.clear();
    m_current = -1;
}

std::string vdExternalScriptManager::GetRoot(i32 kind) const
{
    if (kind == VD_ROOT_ZIP)
        return m_prefix;
    if (kind == VD_ROOT_BASE)
        return vd_native_path(std::string(zf_basepath.GetString()) + "/" + m_prefix);
    return vd_native_path(vd_user_folder() + m_prefix);
}

std::string vdExternalScriptManager::GetRootSlash(i32 kind) const
{
    if (kind == VD_ROOT_ZIP)
        return m_prefix;
    return GetRoot(kind) + (char)std::filesystem::path::preferred_separator;
}

std::string vdExternalScriptManager::GetPackagePath(i32 kind, const char* name) const
{
    return GetRootSlash(kind) + name;
}

std::string vdExternalScriptManager::GetEnabledListPath() const
{
    return vd_native_path(vd_user_folder() + "mods.cfg");
}

std::vector<std::string> vdExternalScriptManager::EnumeratePackages(i32 kind) const
{
    std::vector<std::string> names;
    if (kind == VD_ROOT_ZIP)
    {
        zulStrArray files;
        zul::cPakFile->GetMatchingFilesRecursive(files, m_prefix.c_str(), ZPF_MATCH_PREFIX, false);
        for (const zulStr& file : files)
        {
            const std::string name(file.CStr());
            if (name.compare(0, m_prefix.size(), m_prefix) != 0)
                continue;
            for (size_t slash = name.find('/', m_prefix.size()); slash != std::string::npos;
                 slash = name.find('/', slash + 1))
            {
                if (name.compare(slash, std::string::npos, m_scriptName) == 0)
                {
                    names.push_back(name.substr(m_prefix.size(), slash - m_prefix.size()));
                    break;
                }
            }
        }
        return names;
    }
    std::error_code error;
    const std::filesystem::path root = std::filesystem::u8path(GetRoot(kind));
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    {
        const std::string entry = it->path().filename().u8string();
        if (ScriptExists(kind, entry.c_str()))
            names.push_back(entry);
    }
    return names;
}

void vdExternalScriptManager::EndScan()
{
    for (i32 kind = VD_ROOT_ZIP; kind <= VD_ROOT_USER; ++kind)
    {
        for (const std::string& name : EnumeratePackages(kind))
            CompilePackage(kind, name.c_str(), false);
        m_current = -1;
    }
}

bool vdExternalScriptManager::CompilePackage(i32 root, const char* name, bool enabled)
{
    if (!vd_is_package_name(name))
    {
        zulPlatform::cApp->Warning("Skipping package \"%s\": not a single folder name\n", name ? name : "");
        return false;
    }
    if (FindByName(name) >= 0 || std::find(m_leftOut.begin(), m_leftOut.end(), name) != m_leftOut.end())
        return true;
    if (!ScriptExists(root, name))
        return false;

    vdPackageRecord record;
    record.folder = name;
    record.title = name;
    record.displayTitle = name;
    record.root = root;
    record.enabled = enabled ? 1 : 0;
    m_packages.push_back(record);
    m_current = (i32)m_packages.size() - 1;
    m_loadOrder.push_back(m_current);
    LoadScriptFile();

    if (!BuildModule(m_packages.back()))
    {
        zulPlatform::cApp->Warning("Package %s%s is left out\n", m_prefix.c_str(), name);
        DropLastPackage();
        return true;
    }
    CallFunction("void Register(void)");
    // Stopped at a limit in Register: it would be at every start.
    if (m_packages.back().leftOut)
        DropLastPackage();
    return true;
}

bool vdExternalScriptManager::BuildModule(const vdPackageRecord& record)
{
    asIScriptEngine* engine = zul::ScriptEngine();
    if (!engine)
        return true;
    zulStr why;
    if (!zul::ScriptCheckSource(record.script.data(), record.script.size(), &why))
    {
        zulPlatform::cApp->Warning("The script of package %s does not build: %s\n", record.folder.c_str(),
                                   why.CStr());
        return false;
    }
    asIScriptModule* module = engine->GetModule(ModuleName(record).c_str(), asGM_ALWAYS_CREATE);
    module->AddScriptSection("externalSection", record.script.data(), record.script.size());
    engine->SetMessageCallback(asFUNCTION(PackageBuildMessage), nullptr, asCALL_CDECL);
    if (module->Build() < 0)
        zulPlatform::cApp->Warning("The script of package %s does not build\n", record.folder.c_str());
    engine->SetMessageCallback(asFUNCTION(zulScriptManagerLocal::MessageCallback), nullptr, asCALL_CDECL);
    return true;
}

void vdExternalScriptManager::DropLastPackage()
{
    const vdPackageRecord& record = m_packages.back();
    m_leftOut.push_back(record.folder);
    if (asIScriptEngine* engine = zul::ScriptEngine())
        engine->DiscardModule(ModuleName(record).c_str());
    m_packages.pop_back();
    m_loadOrder.pop_back();
    m_current = -1;
}

void vdExternalScriptManager::LoadScriptFile()
{
    if (m_current < 0 || m_current >= GetPackageCount())
        return;
    vdPackageRecord& record = m_packages[(size_t)m_current];
    const std::string path = GetPackagePath(record.root, record.folder.c_str()) + m_scriptName;
    record.script.clear();
    if (record.root == VD_ROOT_ZIP)
    {
        void* data = nullptr;
        const i64 size = zul::cPakFile->ReadFile(path.c_str(), &data, zulTag_Script);
        if (size < 0 || !data)
        {
            zulPlatform::cApp->Warning("No file named %s\n", path.c_str());
            return;
        }
        record.script.assign((const char*)data, (size_t)size);
        zulTaggedMemory::Free(data, __FILE__, __LINE__);
        return;
    }
    vdGameFile* file = vd_fopen(path.c_str(), 1, "rb");
    if (!file)
    {
        zulPlatform::cApp->Warning("No file named %s\n", path.c_str());
        return;
    }
    char buffer[4096];
    size_t n;
    while ((n = vd_fread(buffer, 1, sizeof(buffer), file)) > 0)
        record.script.append(buffer, n);
    vd_fclose(file);
}

void vdExternalScriptManager::CallFunction(const char* declaration)
{
    if (m_current < 0 || m_current >= GetPackageCount())
    {
        zulPlatform::cApp->Warning("No %s package is current; %s skipped\n", m_prefix.c_str(), declaration);
        return;
    }
    vdPackageRecord& record = m_packages[(size_t)m_current];
    if (record.leftOut)
        return;
    vdScriptNativeScope scope(this, record.root != VD_ROOT_ZIP, m_restrictDisabled && !record.enabled);
    script_dir.Set(GetPackagePath(record.root, record.folder.c_str()).c_str());

    asIScriptEngine* engine = zul::ScriptEngine();
    asIScriptModule* module =
        engine ? engine->GetModule(ModuleName(record).c_str(), asGM_ONLY_IF_EXISTS) : nullptr;
    asIScriptFunction* function = module ? module->GetFunctionByDecl(declaration) : nullptr;
    if (!function)
    {
        zulPlatform::cApp->Warning("No function declared as %s\n", declaration);
        return;
    }
    const int result = zul::cScriptManager->CallGuestFunction(function);
    if (result == asEXECUTION_FINISHED)
        return;
    zulPlatform::cApp->Warning("Execution of %s did not finish\n", declaration);
    if (result != asEXECUTION_ABORTED)
        return;
    zulPlatform::cApp->Warning("Package %s%s was stopped in %s and is left out\n", m_prefix.c_str(),
                               record.folder.c_str(), declaration);
    record.leftOut = true;
    record.enabled = 0;
}

i32 vdExternalScriptManager::FindByName(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < m_packages.size(); ++i)
        if (m_packages[i].folder == name)
            return (i32)i;
    return -1;
}

i32 vdExternalScriptManager::SelectByName(zulCvar& cvar)
{
    i32 index = FindByName(cvar.GetString());
    if (index < 0)
    {
        if (m_packages.empty())
        {
            m_current = -1;
            return -1;
        }
        cvar.Set(m_packages[0].folder.c_str());
        index = 0;
    }
    m_current = index;
    return index;
}

const vdPackageRecord* vdExternalScriptManager::GetPackage(i32 i) const
{
    return i >= 0 && i < GetPackageCount() ? &m_packages[(size_t)i] : nullptr;
}

const char* vdExternalScriptManager::GetPackageTitle(i32 i) const
{
    const vdPackageRecord* p = GetPackage(i);
    return p ? p->displayTitle.c_str() : "";
}

const char* vdExternalScriptManager::GetPackageDescription(i32 i) const
{
    const vdPackageRecord* p = GetPackage(i);
    return p ? p->displayDescription.c_str() : "";
}

const char* vdExternalScriptManager::GetPackageName(i32 i) const
{
    const vdPackageRecord* p = GetPackage(i);
    return p ? p->folder.c_str() : "";
}

bool vdExternalScriptManager::IsEnabled(i32 i) const
{
    const vdPackageRecord* p = GetPackage(i);
    return p && p->enabled != 0;
}

void vdExternalScriptManager::SetEnabled(i32 i, bool enabled)
{
    if (i >= 0 && i < GetPackageCount())
        m_packages[(size_t)i].enabled = enabled ? 1 : 0;
}

void vdExternalScriptManager::ReadEnabledList()
{
    vdGameFile* file = vd_fopen(GetEnabledListPath().c_str(), 1, "rt");
    if (!file)
        return;
    BeginScan();
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = vd_fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    vd_fclose(file);

    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, std::min<size_t>(end - start, 1023));
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        int flag = 0;
        char word[1024] = {};
        if (std::sscanf(line.c_str(), "%d %1023s", &flag, word) != 2)
            continue;
        if (!vd_is_package_name(word))
        {
            zulPlatform::cApp->Warning("Skipping package \"%s\" in %s: not a single folder name\n", word,
                                       GetEnabledListPath().c_str());
            continue;
        }
        for (i32 kind = VD_ROOT_ZIP; kind <= VD_ROOT_USER; ++kind)
            if (CompilePackage(kind, word, flag != 0))
                break;
    }
    m_current = -1;
}

// The list is written beside its place and renamed over the old one, as the
// settings are: a failed write keeps the old list, and a mods.cfg that is a
// link is replaced, never written through.
bool vdExternalScriptManager::WriteEnabledList()
{
    const std::string path = GetEnabledListPath();
    const std::string temporary = path + ".tmp";
    vdGameFile* file = vd_fopen_temporary(temporary.c_str(), "wt");
    if (!file)
    {
        zulPlatform::cApp->Warning("Unable to write %s\n", path.c_str());
        return false;
    }
    bool ok = true;
    for (i32 index : m_loadOrder)
    {
        const vdPackageRecord* p = GetPackage(index);
        if (!p)
            continue;
        char line[1100];
        const int length =
            std::snprintf(line, sizeof(line), "%d %s\n", p->enabled ? 1 : 0, p->folder.c_str());
        if (length > 0 && vd_fwrite(line, 1, (size_t)length, file) != (size_t)length)
            ok = false;
    }
    if (vd_fclose(file) != 0)
        ok = false;
    if (ok && !vd_file_rename(temporary.c_str(), path.c_str()))
        ok = false;
    if (!ok)
    {
        vd_file_remove(temporary.c_str());
        zulPlatform::cApp->Warning("Unable to write %s\n", path.c_str());
    }
    return ok;
}

void vdExternalScriptManager::SaveState()
{
    m_savedEnabled.clear();
    for (const vdPackageRecord& p : m_packages)
        m_savedEnabled.push_back((u8)(p.enabled ? 1 : 0));
    m_savedOrder = m_loadOrder;
}

void vdExternalScriptManager::RestoreState()
{
    for (size_t i = 0; i < m_packages.size() && i < m_savedEnabled.size(); ++i)
        m_packages[i].enabled = m_savedEnabled[i];
    if (m_savedOrder.size() == m_loadOrder.size())
        m_loadOrder = m_savedOrder;
}

void vd_external_script_register_settings()
{
    Cvar_Register({&script_dir});
}
