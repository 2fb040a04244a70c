// Script packages: languages, missions and mods are folders holding one
// AngelScript file that registers the package and points data paths and
// resource items at its files. A manager finds its packages in three roots
// (0 the mounted zip packages, 1 the base folder, 2 the user folder; the
// first root that has a name wins), builds one script module per package,
// runs the package's hooks and keeps its title, description and enabled
// flag. The resource table (languages), the missions and the mods each own
// one manager.
//
// Usage:
//   vdExternalScriptManager missions("missions/", "/mission.as");
//   missions.BeginScan(); missions.CompilePackage(0, "archive", false); missions.EndScan();
//   missions.SetCurrent(missions.FindByName("archive"));
//   missions.CallFunction("void LoadMission(void)");
//
// Package scripts build and run under the core script's limits: a script
// nested too deep to build, or one whose Register hook is stopped at a limit
// (time, nesting, memory, objects), is left out of the list with a warning
// and kept with its reason among the refused packages; a later hook stopped
// so leaves its package in the list, disabled, its hooks no longer run. The
// package scripts of one start share a time budget (vd_package_start_begin /
// end): a package stopped at a limit or too slow to build is remembered in
// "leftout.cfg" in the user folder by its script's size and time stamp and
// skipped at once at later starts until its file changes. Package names are single path components; anything
// else is skipped with a warning. Scripts reach the game through five natives (DatapathAdd, ResLoad,
// SetTextEncoding, SetTitle, SetDescription) registered by
// vdExternalScriptManager::RegisterNatives.
#pragma once
#include <string>
#include <vector>

#include "zulEngine/source/common/ztypes.h"

class zulCvar;

struct vdPackageRecord
{
    std::string script; // the script text
    std::string folder; // the package's name: its folder below the prefix
    std::string title;
    std::string description;
    std::string displayTitle;
    std::string displayDescription;
    i32 root = 0;
    i32 enabled = 0;
    // A hook of it was stopped at a script limit: none of its hooks runs
    // again and it stays disabled.
    bool leftOut = false;
    // Tells a changed script from an earlier one (see ScriptStamp).
    u64 stamp = 0;
};

// A package left out of the list, with the one-line reason the player sees.
struct vdRefusedPackage
{
    std::string folder;
    std::string reason;
    std::string line; // "folder: reason"
};

enum : i32
{
    VD_ROOT_ZIP = 0,
    VD_ROOT_BASE = 1,
    VD_ROOT_USER = 2,
};

class vdExternalScriptManager
{
public:
    // restrictDisabled: hooks of a disabled package may only set its title
    // and description, and a package whose script does not build is left
    // out (the mods: one that does nothing is not offered to switch on).
    vdExternalScriptManager(const char* prefix, const char* scriptName, bool restrictDisabled = false);
    ~vdExternalScriptManager();
    vdExternalScriptManager(const vdExternalScriptManager&) = delete;
    vdExternalScriptManager& operator=(const vdExternalScriptManager&) = delete;

    // Frees every package (and its module) and empties the load order.
    void BeginScan();
    // Builds every package of roots 0, 1, 2 not built yet, disabled.
    void EndScan();
    bool CompilePackage(i32 root, const char* name, bool enabled);
    // Runs a hook of the current package; a missing one is reported.
    void CallFunction(const char* declaration);
    i32 FindByName(const char* name) const;
    // Selects the package named by the cvar; an unknown name selects the
    // first package and writes its name back. Returns the index (-1: none).
    i32 SelectByName(zulCvar& cvar);

    i32 GetPackageCount() const { return (i32)m_packages.size(); }
    const char* GetPackageTitle(i32 i) const;
    const char* GetPackageDescription(i32 i) const;
    const char* GetPackageName(i32 i) const;
    const vdPackageRecord* GetPackage(i32 i) const;
    void ResetTexts() {}

    i32 GetCurrent() const { return m_current; }
    void SetCurrent(i32 index) { m_current = index; }
    bool IsEnabled(i32 i) const;
    void SetEnabled(i32 i, bool enabled);
    std::vector<i32>& LoadOrder() { return m_loadOrder; }
    // The packages left out in this scan, in the order they were met.
    const std::vector<vdRefusedPackage>& Refused() const { return m_refused; }

    // "mods.cfg" in the user folder.
    void ReadEnabledList();
    bool WriteEnabledList();
    void SaveState();
    void RestoreState();

    // Paths: the root folder of a kind followed by the prefix; with the
    // separator a package name follows; a package's folder.
    std::string GetRoot(i32 kind) const;
    std::string GetRootSlash(i32 kind) const;
    std::string GetPackagePath(i32 kind, const char* name) const;
    std::string GetEnabledListPath() const;
    // Reads the current package's script file into its record.
    void LoadScriptFile();

    const std::string& Prefix() const { return m_prefix; }

    // The five natives, on the script manager's engine.
    static void RegisterNatives();

private:
    std::vector<std::string> EnumeratePackages(i32 kind) const;
    // Whether root kind's package of that name has its script.
    bool ScriptExists(i32 kind, const char* name) const;
    std::string ModuleName(const vdPackageRecord& record) const;
    void DiscardModules();
    // Builds the current package's module; false when it is refused
    // (*reason says why, *remember whether later starts skip it too).
    bool BuildModule(const vdPackageRecord& record, std::string* reason, bool* remember);
    // Drops the package just appended (the current one) from the list and
    // keeps it among the refused, remembered for later starts if asked.
    void DropLastPackage(const std::string& reason, bool remember);
    // The package is left out without being built: named, kept refused.
    void Refuse(const std::string& folder, const std::string& reason);

    std::string m_prefix;
    std::string m_scriptName;
    bool m_restrictDisabled;
    std::vector<vdPackageRecord> m_packages;
    std::vector<i32> m_loadOrder;
    std::vector<u8> m_savedEnabled;
    std::vector<i32> m_savedOrder;
    // Names left out in this scan: no later root builds them again.
    std::vector<std::string> m_leftOut;
    std::vector<vdRefusedPackage> m_refused;
    i32 m_current = -1;
};

// Around the package reload of a start: its package scripts share one time
// budget (twice script_timelimit), and the packages remembered as left out
// ("leftout.cfg" in the user folder) are read at the beginning and written
// back at the end.
void vd_package_start_begin();
void vd_package_start_end();

// The script_dir cvar: the folder of the package running a hook.
extern zulCvar script_dir;

// A package name: one path component, no separator, drive colon, control
// character, "." or "..".
bool vd_is_package_name(const char* name);
// The path with both separators turned into the native one, runs collapsed
// and trailing separators removed.
std::string vd_native_path(const std::string& path);
// The user folder of the game, ending in a separator.
std::string vd_user_folder();
// What a walk of the user's folder takes: a plain file (no FIFO, device or
// socket, which would block or mislead a reader) or a folder, each one
// itself and not a link.
bool vd_is_plain_file(const std::string& path);
bool vd_is_plain_folder(const std::string& path);
