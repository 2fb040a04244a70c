/*
 * Finds script packages in the zip archive, the base folder and the user's folder, builds each
 * into its own AngelScript module and calls its hooks under a time limit. CompilePackage carries a
 * package through loading, checking, building and its Register hook, and drops it when a step
 * refuses it. ReadEnabledList takes the packages of mods.cfg first, in their saved order, and
 * EndScan then adds the rest as disabled. vd_package_start_begin and vd_package_start_end bracket
 * a start, whose packages share one time budget and a list of those left out earlier.
 */
#include "source/enhanced/vdExternalScript.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "source/enhanced/bind.h"
#include "source/enhanced/vdExternalScriptNatives.h"
#include "source/host/vdFile.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/platformFile.h"
#include "zulEngine/source/script/scriptSystem.h"

// Set by CallFunction to the folder of the package whose hook is about to run.
zulCvar script_dir(zulCvar::kListed, "script_dir", "", "Current script dir", CVF_STRING | CVF_HIDDEN);

// Accepts a name that is a single folder, so that prefix + name cannot lead out of the prefix.
// Refusing control characters also keeps tabs and line breaks out of the two list files, which are
// split at them.
bool vd_is_package_name(const char* name)
{
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (const char* p = name; *p; ++p)
    {
        // As unsigned, the bytes of a UTF-8 name are 0x80 or more and pass; as signed char they
        // could compare below 0x20 and be refused.
        const unsigned char c = (unsigned char)*p;
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    }
    return true;
}

// Turns both kinds of slash into the platform's, folds runs into one and drops a trailing one.
// Where the separator is '/', "a//b\c/" becomes "a/b/c". Callers that need a closing separator add
// it themselves, as GetRootSlash does.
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
    // The size test keeps a path that is nothing but the root separator.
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
    // symlink_status looks at the entry itself and not at what a link points to, so a link to a
    // file is not a plain file. A missing path or an error gives false as well.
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
// The first error of the package being built, for the reason a mod that
// does not build is refused.
std::string s_firstBuildError;

// A package's compile messages are the package's problem, not the game's:
// they are reported as warnings and the package stays listed.
void PackageBuildMessage(const asSMessageInfo* msg, void*)
{
    if (msg->type == asMSGTYPE_INFORMATION)
        zulPlatform::cApp->Printf("%s (%d, %d) : %s\n", msg->section, msg->row, msg->col, msg->message);
    else
        zulPlatform::cApp->Warning("%s (%d, %d) : %s\n", msg->section, msg->row, msg->col, msg->message);
    // Later errors are often consequences of the first, so the first alone is kept. BuildModule
    // clears the string before each build.
    if (msg->type == asMSGTYPE_ERROR && s_firstBuildError.empty())
    {
        char line[512];
        std::snprintf(line, sizeof(line), "line %d: %s", msg->row, msg->message);
        s_firstBuildError = line;
    }
}

// A package script larger than this is not built: the check bounds how deep
// the text nests, this how much of it there is, so that a build ends in
// seconds.
constexpr size_t kMaxPackageScript = 1u << 20;

// A file's text, read in blocks until it ends or holds at least `most`
// bytes; the file is closed.
std::string ReadAndClose(vdGameFile* file, size_t most)
{
    std::string text;
    char buffer[4096];
    size_t n;
    // Whole blocks are appended, so the result can exceed `most` by up to 4095 bytes; a caller
    // that needs an exact limit must cut the text.
    while (text.size() < most && (n = vd_fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    vd_fclose(file);
    return text;
}

f64 WallSeconds()
{
    using namespace std::chrono;
    // The steady clock is not moved by changes to the system time. It counts from an arbitrary
    // point, so just differences between two readings mean anything.
    return duration<f64>(steady_clock::now().time_since_epoch()).count();
}

// The start in progress: its package scripts share this much time, after
// which the packages not built yet are left out (this start only).
bool s_startActive = false;
// Has a meaning only while s_startActive is set.
f64 s_startEnd = 0.0;

// A package left out at an earlier start, skipped while its script is the same.
struct Remembered
{
    u64 size = 0;
    u64 stamp = 0;
    std::string key; // prefix and folder, "mods/spin"
    std::string reason;
};
std::vector<Remembered> s_remembered;
bool s_rememberedChanged = false;

std::string RememberedPath()
{
    return vd_native_path(vd_user_folder() + "leftout.cfg");
}

// One line per package: size, stamp, then key and reason after tabs (a
// package name holds no control character).
void ReadRemembered()
{
    s_remembered.clear();
    s_rememberedChanged = false;
    const std::string path = RememberedPath();
    // Without a plain file at that path the list stays empty, and no package is skipped.
    if (!vd_is_plain_file(path))
        return;
    vdGameFile* file = vd_fopen(path.c_str(), 1, "rt");
    if (!file)
        return;
    const std::string text = ReadAndClose(file, kMaxPackageScript);
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        Remembered r;
        unsigned long long size = 0, stamp = 0;
        const size_t keyAt = line.find('\t');
        // The reason is everything after the second tab and may itself contain tabs. From "1200
        // 77", a tab, "mods/spin", a tab and a reason, the size is 1200, the stamp 77 and the key
        // mods/spin.
        const size_t reasonAt = keyAt == std::string::npos ? keyAt : line.find('\t', keyAt + 1);
        // A line without two tabs or without both numbers is passed over; the others still count.
        if (reasonAt == std::string::npos || std::sscanf(line.c_str(), "%llu %llu", &size, &stamp) != 2)
            continue;
        r.size = size;
        r.stamp = stamp;
        r.key = line.substr(keyAt + 1, reasonAt - keyAt - 1);
        r.reason = line.substr(reasonAt + 1);
        if (!r.reason.empty() && r.reason.back() == '\r')
            r.reason.pop_back();
        s_remembered.push_back(r);
    }
}

// Written beside its place and put over the old one; a link in the way is
// removed, never written through.
void WriteRemembered()
{
    const std::string path = RememberedPath();
    const std::string temporary = path + ".tmp";
    // Clears away a leftover file or link at the temporary name before it is opened for writing.
    zulPlatform::cFile->Delete(temporary.c_str());
    std::unique_ptr<zulFileHandle> file(zulPlatform::cFile->OpenWrite(temporary.c_str(), false));
    bool ok = file && file->IsValid();
    for (const Remembered& r : s_remembered)
    {
        if (!ok)
            break;
        const std::string line =
            std::to_string(r.size) + " " + std::to_string(r.stamp) + "\t" + r.key + "\t" + r.reason + "\n";
        u64 written = 0;
        // A short write counts as a failure, so a partly written list does not replace the old
        // one.
        ok = file->Write(line.data(), line.size(), &written) && written == line.size();
    }
    // Closes the file before Replace moves it; an open file may not be movable.
    file.reset();
    if (ok && zulPlatform::cFile->Replace(path.c_str(), temporary.c_str()))
        return;
    zulPlatform::cFile->Delete(temporary.c_str());
    zulPlatform::cApp->Warning("Unable to write %s\n", path.c_str());
}

// What tells a changed script from the one left out: the file's time stamp
// on disk, a hash of the text inside a zip package.
u64 ScriptStamp(i32 root, const std::string& path, const std::string& text)
{
    if (root != VD_ROOT_ZIP)
    {
        std::error_code error;
        const auto time = std::filesystem::last_write_time(std::filesystem::u8path(path), error);
        // The ticks of the file clock are good for a test of equality and no more. A time that
        // cannot be read gives 0, which leaves the script's size to tell a change.
        return error ? 0 : u64(time.time_since_epoch().count());
    }
    u64 hash = 14695981039346656037ull;
    for (const char c : text)
        hash = (hash ^ u8(c)) * 1099511628211ull;
    return hash;
}

bool DiskFileExists(const std::string& path)
{
    std::error_code error;
    // status follows links, unlike the plain-file test, so a linked script in the base folder
    // counts as present.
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

// The prefix must end in a slash and the script name must begin with one, because paths are made
// by joining prefix, folder and script name as they stand.
vdExternalScriptManager::vdExternalScriptManager(const char* prefix, const char* scriptName,
                                                 bool restrictDisabled)
    : m_prefix(prefix), m_scriptName(scriptName), m_restrictDisabled(restrictDisabled)
{
}

vdExternalScriptManager::~vdExternalScriptManager() = default;

std::string vdExternalScriptManager::ModuleName(const vdPackageRecord& record) const
{
    // Neither root nor prefix is part of the name. Within one manager the names stay distinct
    // because CompilePackage takes a folder name once, whatever its root.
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
    // Comes before the records are cleared, since the module names are made from them.
    DiscardModules();
    m_packages.clear();
    m_loadOrder.clear();
    m_leftOut.clear();
    m_refused.clear();
    m_current = -1;
}

std::string vdExternalScriptManager::GetRoot(i32 kind) const
{
    if (kind == VD_ROOT_ZIP)
        return m_prefix;
    // The native path loses the prefix's closing slash: base "/game" with prefix "mods/" gives
    // "/game/mods". The zip root keeps its slash, which is why GetRootSlash treats the two
    // differently.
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
            // The code below cuts the name at the prefix's length, so the prefix has to match
            // exactly.
            if (name.compare(0, m_prefix.size(), m_prefix) != 0)
                continue;
            // Tries each slash until the rest of the path is the script name. With prefix "mods/"
            // and script name "/main.c", "mods/spin/main.c" gives "spin". "mods/a/b/main.c" gives
            // "a/b", which CompilePackage then refuses as more than one folder.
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
    // With the error code in use a missing or unreadable folder throws nothing; it ends the loop,
    // and the names found so far are returned.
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
    // The zip comes first and the user's folder last. CompilePackage skips a name it already has,
    // so the first root holding a package wins, and packages from the enabled list keep their flag
    // and place.
    for (i32 kind = VD_ROOT_ZIP; kind <= VD_ROOT_USER; ++kind)
    {
        for (const std::string& name : EnumeratePackages(kind))
            CompilePackage(kind, name.c_str(), false);
        m_current = -1;
    }
}

// True means the name is dealt with, whether listed or left out, and no further root need be
// tried. False means that the name is unusable or that this root has no such script.
bool vdExternalScriptManager::CompilePackage(i32 root, const char* name, bool enabled)
{
    if (!vd_is_package_name(name))
    {
        zulPlatform::cApp->Warning("Skipping package \"%s\": not a single folder name\n", name ? name : "");
        return false;
    }
    // A refused name counts as dealt with too, so a package of the same name in a later root does
    // not take its place.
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
    // The record goes in before its script is loaded because LoadScriptFile and CallFunction work
    // on the package at m_current.
    m_packages.push_back(record);
    m_current = (i32)m_packages.size() - 1;
    m_loadOrder.push_back(m_current);
    LoadScriptFile();
    // This reference dies when DropLastPackage removes the record, so each such call below is
    // followed by a return.
    vdPackageRecord& added = m_packages.back();
    added.stamp = ScriptStamp(root, GetPackagePath(root, name) + m_scriptName, added.script);

    // Left out at an earlier start and not changed since: skipped without
    // waiting for it again.
    if (s_startActive)
    {
        // The prefix is part of the key, so managers with different prefixes can share the one
        // remembered list.
        const std::string key = m_prefix + name;
        for (size_t i = 0; i < s_remembered.size(); ++i)
        {
            const Remembered& r = s_remembered[i];
            if (r.key != key)
                continue;
            if (r.size == added.script.size() && r.stamp == added.stamp)
            {
                zulPlatform::cApp->Warning("Package %s is left out as at an earlier start: %s\n", key.c_str(),
                                           r.reason.c_str());
                // Passes false because the entry is already in the remembered list and would
                // otherwise be added twice.
                DropLastPackage(r.reason + " (at an earlier start; tried again when it changes)", false);
                return true;
            }
            // The script has changed, so the old entry is forgotten and the package gets a new
            // try. The erase invalidates r, hence the break.
            s_remembered.erase(s_remembered.begin() + (std::ptrdiff_t)i);
            s_rememberedChanged = true;
            break;
        }
    }

    std::string reason;
    bool remember = false;
    if (!BuildModule(added, &reason, &remember))
    {
        zulPlatform::cApp->Warning("Package %s%s is left out\n", m_prefix.c_str(), name);
        DropLastPackage(reason, remember);
        return true;
    }
    CallFunction("void Register(void)");
    // Stopped at a limit in Register: it would be at every start.
    if (m_packages.back().leftOut)
        DropLastPackage(std::string("stopped in Register: ") + zul::cScriptManager->GetLastRunaway(), true);
    return true;
}

// Returns false when the package is to be left out, with the reason to show and whether later
// starts should skip it unbuilt. The size and source checks come first, as they must pass before
// the text reaches the compiler.
bool vdExternalScriptManager::BuildModule(const vdPackageRecord& record, std::string* reason, bool* remember)
{
    *remember = true;
    if (record.script.size() > kMaxPackageScript)
    {
        zulPlatform::cApp->Warning("The script of package %s is larger than %u MB\n", record.folder.c_str(),
                                   unsigned(kMaxPackageScript >> 20));
        *reason = "its script is larger than 1 MB";
        return false;
    }
    zulStr why;
    if (!zul::ScriptCheckSource(record.script.data(), record.script.size(), &why))
    {
        zulPlatform::cApp->Warning("The script of package %s does not build: %s\n", record.folder.c_str(),
                                   why.CStr());
        *reason = std::string("does not build: ") + why.CStr();
        return false;
    }
    asIScriptEngine* engine = zul::ScriptEngine();
    // Without an engine the package is still listed, but it has no module.
    if (!engine)
        return true;
    // The start's time is used up: not built this time, tried at the next.
    if (s_startActive && WallSeconds() >= s_startEnd)
    {
        zulPlatform::cApp->Warning("The time for package scripts at start-up ran out before package %s\n",
                                   record.folder.c_str());
        *reason = "not built: the time for package scripts at start-up ran out";
        *remember = false;
        return false;
    }
    // asGM_ALWAYS_CREATE replaces a module that already has this name, so no code of an earlier
    // scan survives in it.
    asIScriptModule* module = engine->GetModule(ModuleName(record).c_str(), asGM_ALWAYS_CREATE);
    module->AddScriptSection("externalSection", record.script.data(), record.script.size());
    // Messages go to the package's callback for this one build. The manager's own callback is put
    // back right after it, before any of the returns below.
    engine->SetMessageCallback(asFUNCTION(PackageBuildMessage), nullptr, asCALL_CDECL);
    s_firstBuildError.clear();
    const f64 start = WallSeconds();
    const int built = module->Build();
    const f64 took = WallSeconds() - start;
    engine->SetMessageCallback(asFUNCTION(zulScriptManagerLocal::MessageCallback), nullptr, asCALL_CDECL);
    // A build cannot be stopped; one that took longer than a call may run
    // is not waited for again.
    if (took > f64(script_timelimit.GetFloat()))
    {
        char text[128];
        std::snprintf(text, sizeof(text), "its script took %.1f seconds to build", took);
        zulPlatform::cApp->Warning("The script of package %s took %.1f seconds to build\n",
                                   record.folder.c_str(), took);
        *reason = text;
        return false;
    }
    if (built < 0)
    {
        zulPlatform::cApp->Warning("The script of package %s does not build\n", record.folder.c_str());
        // A mod that does nothing is not offered; other packages keep their
        // record, their hooks reported missing.
        if (m_restrictDisabled)
        {
            *reason = "does not build: " + s_firstBuildError;
            *remember = false;
            // Not remembered, so the package is built again at the next start. Without
            // m_restrictDisabled the function goes on to return true and the record stays.
            return false;
        }
    }
    return true;
}

// Works on the last package and the last entry of the load order, which must be the same package.
// That holds while CompilePackage is still busy with the record it has just added.
void vdExternalScriptManager::DropLastPackage(const std::string& reason, bool remember)
{
    const vdPackageRecord& record = m_packages.back();
    m_leftOut.push_back(record.folder);
    m_refused.push_back({record.folder, reason, record.folder + ": " + reason});
    // Outside a start nothing is remembered; the refusal then lasts until the next BeginScan.
    if (remember && s_startActive)
    {
        s_remembered.push_back({record.script.size(), record.stamp, m_prefix + record.folder, reason});
        s_rememberedChanged = true;
    }
    // Needs the record for the module's name, so it comes before the pop.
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
    // Emptied first, so a script that cannot be read leaves an empty text and not an old one.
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
        // ReadFile hands over a tagged block that has to be freed here once its text is copied.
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
    // Stays in force until this function returns and so covers the whole guest call. Its flags
    // tell whether the package comes from outside the zip and whether it is a disabled one under
    // m_restrictDisabled.
    vdScriptNativeScope scope(this, record.root != VD_ROOT_ZIP, m_restrictDisabled && !record.enabled);
    script_dir.Set(GetPackagePath(record.root, record.folder.c_str()).c_str());

    asIScriptEngine* engine = zul::ScriptEngine();
    asIScriptModule* module =
        engine ? engine->GetModule(ModuleName(record).c_str(), asGM_ONLY_IF_EXISTS) : nullptr;
    // Null when the engine, the module or the function is missing, for example after a failed
    // build; all three end in the same warning.
    asIScriptFunction* function = module ? module->GetFunctionByDecl(declaration) : nullptr;
    if (!function)
    {
        zulPlatform::cApp->Warning("No function declared as %s\n", declaration);
        return;
    }
    // During a start a hook has no more than the time left of the start's.
    const f64 timeLimit = s_startActive ? std::max(s_startEnd - WallSeconds(), 0.001) : 0.0;
    // During a start the limit is the time left, but at least 0.001: with 0.3 seconds left it is
    // 0.3, and after the end it is 0.001. It must not reach 0, the value passed when no start is
    // active.
    const int result = zul::cScriptManager->CallGuestFunction(function, timeLimit);
    if (result == asEXECUTION_FINISHED)
        return;
    zulPlatform::cApp->Warning("Execution of %s did not finish\n", declaration);
    // A script exception, for instance, ends the hook but keeps the package; an aborted run alone
    // takes it out.
    if (result != asEXECUTION_ABORTED)
        return;
    zulPlatform::cApp->Warning("Package %s%s was stopped in %s and is left out\n", m_prefix.c_str(),
                               record.folder.c_str(), declaration);
    // The record stays in m_packages so that the indexes in m_loadOrder and those held by callers
    // remain right. Later hook calls return early on this flag.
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

// Makes the package named by the setting current. An unknown name falls back to the first package
// and is corrected in the setting as well; with no packages the setting is left alone and -1 is
// returned.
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
    // The pointer leads into m_packages and holds until a package is added or dropped or a new
    // scan begins. The getters below that return text share this limit.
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
    // Runs after the file has opened, so without a list the present records stay as they are.
    BeginScan();
    const std::string text = ReadAndClose(file, std::string::npos);

    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // Cut to 1023 characters, which is also the most the word buffer below can take with its
        // terminator.
        std::string line = text.substr(start, std::min<size_t>(end - start, 1023));
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        int flag = 0;
        char word[1024] = {};
        // The line "1 spin" gives flag 1 and word "spin"; a line without both parts is skipped.
        if (std::sscanf(line.c_str(), "%d %1023s", &flag, word) != 2)
            continue;
        if (!vd_is_package_name(word))
        {
            zulPlatform::cApp->Warning("Skipping package \"%s\" in %s: not a single folder name\n", word,
                                       GetEnabledListPath().c_str());
            continue;
        }
        // Stops at the first root that deals with the name. A listed package that no longer exists
        // in any root is dropped without a message.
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
    // Written in load order, because ReadEnabledList adds packages in the order of the lines and
    // so restores it.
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
    // Buffered data may reach the disk at the close, so a failure there counts as a failed write.
    // The rename comes after it.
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

// Flags are saved by position in m_packages, so the copy fits the current scan and no other.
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
    // The saved order consists of indexes. With a different number of packages they could name the
    // wrong ones or none, so the current order is kept.
    if (m_savedOrder.size() == m_loadOrder.size())
        m_loadOrder = m_savedOrder;
}

void vd_package_start_begin()
{
    s_startActive = true;
    // The whole start gets twice the limit of one script call: a limit of 5 seconds gives all
    // packages together 10.
    s_startEnd = WallSeconds() + 2.0 * f64(script_timelimit.GetFloat());
    ReadRemembered();
}

void vd_package_start_end()
{
    // A call without a start in progress does nothing, so the list is not written from stale data.
    if (!s_startActive)
        return;
    s_startActive = false;
    // The file is rewritten when an entry was added or removed; a start that changed nothing
    // leaves it alone.
    if (s_rememberedChanged)
        WriteRemembered();
    s_rememberedChanged = false;
}

void vd_external_script_register_settings()
{
    Cvar_Register({&script_dir});
}
