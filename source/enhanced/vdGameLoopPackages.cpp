/*
 * Finds the user's packages, mounts them as add-ons in the engine's pak file system and has the
 * language, mission and mod lists rebuilt on top. Two lists carry the state: the scan fills the
 * candidates, the reload turns them into the packages really mounted. A reload alone therefore
 * works on the last scan, and a new file in the folder shows up only after another scan.
 */
#include "source/enhanced/vdGameLoopPackages.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "source/enhanced/vdExternalScript.h"
#include "source/enhanced/vdMission.h"
#include "source/enhanced/vdResTable.h"
#include "zulEngine/source/core/unzip.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/common/platformApp.h"

namespace
{
std::vector<std::string> s_scanned;
std::vector<std::string> s_mounted;

// OR with 0x20 turns an ASCII capital into its small letter, so "Maps.ZPF" gives the tail ".ZPF"
// and 'Z' (0x5A) becomes 'z' (0x7A). The length test keeps size() - 4 from wrapping below zero.
bool EndsWithZpf(const std::string& name)
{
    if (name.size() < 4)
        return false;
    const std::string tail = name.substr(name.size() - 4);
    return tail[0] == '.' && (tail[1] | 0x20) == 'z' && (tail[2] | 0x20) == 'p' && (tail[3] | 0x20) == 'f';
}

// Logs every file of the package that a mounted package already provides.
void LogReplacedFiles(const std::string& path)
{
    UnzipFile* zip = Unzip_Open(path.c_str(), false);
    if (!zip)
        return;
    int replaced = 0;
    // A result of 0 means an entry is current; the end of the archive and an error both stop the
    // loop.
    for (int r = Unzip_FirstEntry(zip); r == 0; r = Unzip_NextEntry(zip))
    {
        UnzipEntryInfo info;
        char name[512];
        if (Unzip_GetCurrentEntryInfo(zip, &info, name, sizeof(name)) != 0)
            break;
        const size_t length = std::strlen(name);
        // Zip archives store folders as entries whose name ends in '/'; they replace nothing.
        if (length == 0 || name[length - 1] == '/')
            continue;
        if (zul::cPakFile->FileExists(name))
        {
            zulPlatform::cApp->Printf("Package %s replaces %s\n", path.c_str(), name);
            ++replaced;
        }
    }
    Unzip_Close(zip);
    if (replaced == 0)
        zulPlatform::cApp->Printf("Package %s replaces no file\n", path.c_str());
}
} // namespace

const std::vector<std::string>& vd_scanned_packages()
{
    return s_scanned;
}

const std::vector<std::string>& vd_mounted_packages()
{
    return s_mounted;
}

void vd_scan_package_folder()
{
    s_scanned.clear();
    const std::string folder = vd_native_path(vd_user_folder() + "packages/");
    std::error_code error;
    std::vector<std::string> names;
    // The error_code overloads report instead of throwing: a missing folder leaves the list empty,
    // and a failed step ends the loop with the names found so far.
    for (std::filesystem::directory_iterator it(std::filesystem::u8path(folder), error), end;
         !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().u8string();
        // Plain files only, no links: a FIFO would block the start at its open.
        std::error_code statError;
        if (EndsWithZpf(name) && std::filesystem::is_regular_file(it->symlink_status(statError)))
            names.push_back(name);
    }
    // Directory order differs between systems; mount in name order.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        s_scanned.push_back(vd_native_path(folder + "/" + name));
}

void vd_reload_packages()
{
    // Goes by the mounted list, not the scanned one, which a new scan may have changed since the
    // last mount.
    for (const std::string& path : s_mounted)
        zul::cPakFile->RemoveFile(path.c_str(), ZPF_KIND_ADDON);
    s_mounted.clear();
    for (const std::string& path : s_scanned)
    {
        // Must come before the load: once mounted, the package's own files would be found and
        // logged as replaced.
        LogReplacedFiles(path);
        if (zul::cPakFile->LoadZipFile(path.c_str(), ZPF_KIND_ADDON, false))
            s_mounted.push_back(path);
    }
    // The rescans follow the mounts so that they see the packages' files, and SelectFromCvar
    // follows the rescans because it looks its name up in the new mission list.
    vd_package_start_begin();
    vd::ResTable().Rescan();
    vd::Mission().Rescan();
    vd::Mod().Rescan();
    vd_package_start_end();
    vd::Mission().SelectFromCvar();
    zulPlatform::cApp->Printf("Script packages: %d languages, %d missions, %d mods; %d user packages\n",
                              vd::ResTable().GetPackageCount(), vd::Mission().GetPackageCount(),
                              vd::Mod().GetPackageCount(), (int)s_mounted.size());
}

void vd_classic_shell_init()
{
    // The natives come first because the reload compiles scripts, and a script calling a native
    // builds only when that function is registered.
    vdExternalScriptManager::RegisterNatives();
    vd::ResTable().CreateItems();
    vd_scan_package_folder();
    vd_reload_packages();
}
