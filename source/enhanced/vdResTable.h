// The resource table: the classic code names its resource files by item
// ("gamepal", "strings", "objprop" ...), and the table says which resource
// file is an item's base and which patch files are merged over it. Scripts
// fill it (RestabSetBase, RestabAddPatch, RestabSetCutsceneTag). The table
// also owns the language packages ("localization/<name>/language.as") and
// runs the language change across languages, missions and mods.
//
// Usage:
//   vd::ResTable().CreateItems();                       // before any script fills it
//   int slot = vd::ResTable().Open("gamepal", true);    // base plus patches; -1 when missing
//   const char* file = vd::ResTable().GetBaseFile("strings");
#pragma once
#include <string>
#include <vector>

#include "source/enhanced/vdExternalScript.h"
#include "source/host/vdResourceItems.h"
#include "zulEngine/source/common/ztypes.h"

struct vdGameFile;
class zulCvar;

enum : i32
{
    VD_RESTABLE_ITEM_COUNT = 36,
    VD_RESTABLE_BUCKETS = 53,
};

struct resTableItem_s
{
    std::string name;
    std::string base;                 // empty until set
    std::vector<std::string> patches; // merged in order, the last wins
    i32 nextInBucket = -1;
};

class vdResTable : public vdResourceItems
{
public:
    virtual void Rescan() = 0;
    virtual void CreateItems() = 0;
    virtual void SetBase(const char* item, const char* file) = 0;
    virtual void AddPatch(const char* item, const char* file) = 0;
    i32 Open(const char* item, bool merge) override = 0;
    virtual void MergePatches(const char* item) = 0;
    const char* GetBaseFile(const char* item) override = 0;
    virtual void SetCutsceneTag(const char* text) = 0;
    u32 GetCutsceneTag() override = 0;
    virtual i32 GetPackageCount() = 0;
    virtual const char* GetLanguageName(i32 i) = 0;
    virtual vdGameFile* OpenStream(const char* item) = 0;
    virtual void ChangeLanguageAndReload() = 0;
    virtual void ChangeLanguage() = 0;
    virtual void ReloadLanguageArt() = 0;
    virtual void ApplyLanguageSetting() = 0;
    virtual void SelectLanguage() = 0;
};

class vdResTableLocal : public vdResTable
{
public:
    vdResTableLocal();

    void Rescan() override;
    // Creates the 36 items empty (again) and registers the script functions.
    void CreateItems() override;
    void SetBase(const char* item, const char* file) override;
    void AddPatch(const char* item, const char* file) override;
    i32 Open(const char* item, bool merge) override;
    void MergePatches(const char* item) override;
    // Empty for an unknown item or one without a base.
    const char* GetBaseFile(const char* item) override;
    void SetCutsceneTag(const char* text) override;
    u32 GetCutsceneTag() override { return m_cutsceneTag; }
    void ReplaceBase(const char* item, const char* file) override;
    i32 GetPackageCount() override { return m_languages.GetPackageCount(); }
    const char* GetLanguageName(i32 i) override { return m_languages.GetPackageName(i); }
    vdGameFile* OpenStream(const char* item) override;
    void ChangeLanguageAndReload() override;
    void ChangeLanguage() override;
    void ReloadLanguageArt() override;
    void ApplyLanguageSetting() override;
    void SelectLanguage() override;

    // The item, or null (reported) when the name is not one of the 36.
    resTableItem_s* FindItem(const char* name);
    vdExternalScriptManager& Languages() { return m_languages; }
    const std::string& CurrentLanguageName() const { return m_languageName; }

private:
    vdExternalScriptManager m_languages;
    std::vector<resTableItem_s> m_items;
    i32 m_buckets[VD_RESTABLE_BUCKETS];
    u32 m_cutsceneTag = 0;
    std::string m_languageName;
};

namespace vd
{
vdResTableLocal& ResTable();
}

// The 36 item names.
extern const char* const vd_restable_item_names[VD_RESTABLE_ITEM_COUNT];
extern zulCvar language;

// Makes the resource table the host's resource items (vd::ResourceItems).
void vd_install_resource_items();
