// User packages and the script packages read at start-up. The scan lists
// every ".zpf" (any letter case) in the user folder's "packages" folder; the
// reload unmounts what the last reload mounted, mounts the scanned packages
// (later ones win, and each mount is logged with the main-package files it
// replaces), then rescans the languages, missions and mods and selects the
// mission named by the cvar "mission".
//
// Usage (classic start-up): vd_classic_shell_init();   // or, by hand:
//        vd_scan_package_folder(); vd_reload_packages();
#pragma once
#include <string>
#include <vector>

void vd_scan_package_folder();
void vd_reload_packages();
// The full paths found by the last scan, and those mounted by the last reload.
const std::vector<std::string>& vd_scanned_packages();
const std::vector<std::string>& vd_mounted_packages();

// The classic start-up's shell steps: registers the five package natives,
// creates the resource table's items, scans and reloads the packages.
void vd_classic_shell_init();
// Installs the classic game's shell (ClassicShell): start-up, mission loading, level
// events.
void vd_install_shell_hooks();
