// Missions and mods. A mission is a script package under "missions/" whose
// "/mission.as" points the mission data paths and resource items at its
// files; "archive" is the base mission every load runs first. A mod is a
// package under "mods/" ("/mod.as"); enabled mods run after the mission, in
// reverse load order, so the earlier mod's settings win. vdMissionLocal
// loads a mission (data paths, hooks, save folder, the mission's resource
// files and everything built from them); vdModLocal keeps the mod list, its
// enabled flags and load order and "mods.cfg".
//
// Usage: vd::Mission().Rescan(); vd::Mod().Rescan(); vd::Mission().SelectFromCvar();
//        vd::Mission().Reload();                      // LoadMission + UploadGpuResources
#pragma once
#include <string>

#include "source/enhanced/vdExternalScript.h"
#include "zulEngine/source/common/ztypes.h"

class zulCvar;

enum : i32
{
    VD_MISSION_SLOT_COUNT = 9,
};

class vdMission
{
public:
    virtual ~vdMission() {}
    virtual void Rescan() = 0;
    virtual void Reserved2() {}
    virtual void ChangeLanguage() = 0;
    virtual i32 GetPackageCount() = 0;
    virtual i32 GetCurrent() = 0;
    virtual const char* GetPackageTitle(i32 i) = 0;
    virtual const char* GetPackageDescription(i32 i) = 0;
    virtual void ResetTexts() = 0;
    virtual void Reload() = 0;
    virtual void Reserved10() {}
    virtual void LoadMission() = 0;
    virtual void UploadGpuResources() = 0;
    virtual void ClearAtlas() = 0;
    virtual void LoadAtlas() = 0;
    virtual void Select(i32 i) = 0;
    virtual void SelectFromCvar() = 0;
    virtual void ReleaseScriptThread() = 0;
    virtual bool IsGpuReady() = 0;
};

class vdMissionLocal : public vdMission
{
public:
    vdMissionLocal();
    void Rescan() override;
    void ChangeLanguage() override;
    i32 GetPackageCount() override { return m_scripts.GetPackageCount(); }
    i32 GetCurrent() override { return m_scripts.GetCurrent(); }
    const char* GetPackageTitle(i32 i) override { return m_scripts.GetPackageTitle(i); }
    const char* GetPackageDescription(i32 i) override { return m_scripts.GetPackageDescription(i); }
    void ResetTexts() override { m_scripts.ResetTexts(); }
    void Reload() override;
    void LoadMission() override;
    void UploadGpuResources() override;
    void ClearAtlas() override;
    void LoadAtlas() override;
    void Select(i32 i) override;
    void SelectFromCvar() override;
    void ReleaseScriptThread() override;
    bool IsGpuReady() override { return m_gpuReady; }

    // The save folder of the current mission; true when it exists and every
    // first-load copy succeeded (failures are reported).
    bool SetupSaveFolder();
    vdExternalScriptManager& Scripts() { return m_scripts; }
    // The kept resource-file slot of an item ("obj3d", "digifx", ...), -1 closed.
    i32 Slot(const char* item) const;

private:
    i32 OpenItem(const char* item);

    vdExternalScriptManager m_scripts;
    bool m_gpuReady = false;
    i32 m_slots[VD_MISSION_SLOT_COUNT];
};

class vdMod
{
public:
    virtual ~vdMod() {}
    virtual void Rescan() = 0;
    virtual void Reserved2() {}
    virtual const char* GetPackageTitle(i32 i) = 0;
    virtual const char* GetPackageDescription(i32 i) = 0;
    virtual bool IsEnabled(i32 i) = 0;
    virtual void ToggleEnabled(i32 i) = 0;
    virtual bool MoveMod(i32 position, i32 delta) = 0;
    virtual i32 GetOrderEntry(i32 position) = 0;
    virtual i32 GetPackageCount() = 0;
    virtual void ChangeLanguage() = 0;
    virtual void LoadAll() = 0;
    virtual void SaveList() = 0;
    virtual void SaveState() = 0;
    virtual void RestoreState() = 0;
    virtual void ResetTexts() = 0;
};

class vdModLocal : public vdMod
{
public:
    vdModLocal();
    void Rescan() override;
    const char* GetPackageTitle(i32 i) override { return m_scripts.GetPackageTitle(i); }
    const char* GetPackageDescription(i32 i) override { return m_scripts.GetPackageDescription(i); }
    bool IsEnabled(i32 i) override { return m_scripts.IsEnabled(i); }
    void ToggleEnabled(i32 i) override;
    bool MoveMod(i32 position, i32 delta) override;
    i32 GetOrderEntry(i32 position) override;
    i32 GetPackageCount() override { return m_scripts.GetPackageCount(); }
    void ChangeLanguage() override;
    void LoadAll() override;
    void SaveList() override { m_scripts.WriteEnabledList(); }
    void SaveState() override { m_scripts.SaveState(); }
    void RestoreState() override { m_scripts.RestoreState(); }
    void ResetTexts() override { m_scripts.ResetTexts(); }

    vdExternalScriptManager& Scripts() { return m_scripts; }
    // The mods left out at the scan (runaway, too deep, not building,
    // remembered from an earlier start): shown, never switched on.
    i32 GetRefusedCount() const { return (i32)m_scripts.Refused().size(); }
    // "folder: reason"; empty out of range.
    const char* GetRefusedLine(i32 i) const
    {
        return i >= 0 && i < GetRefusedCount() ? m_scripts.Refused()[(size_t)i].line.c_str() : "";
    }

private:
    vdExternalScriptManager m_scripts;
};

namespace vd
{
vdMissionLocal& Mission();
vdModLocal& Mod();
} // namespace vd

extern zulCvar mission;

// True while the current mission is the first of the list (the achievements
// count only that one).
bool vd_is_first_mission();
