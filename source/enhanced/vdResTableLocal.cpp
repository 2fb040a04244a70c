/*
 * Keeps the resource items in a small hash table and opens their files. Scripts reach SetBase,
 * AddPatch and SetCutsceneTag through three registered functions, so CreateItems must run before a
 * script is built or called that uses them. Open and MergePatches then load an item's base and lay
 * its patches over it in the order they were added. A language change lets english, the chosen
 * language, the mission and the mods run their hooks in turn, each able to set the table again,
 * before the resources are reopened.
 */
#include <cstring>

#include "source/enhanced/bind.h"
#include "source/tarvo/gamesys/classicSteps.h"
#include "source/tarvo/neural/interfaceSteps.h"
#include "source/enhanced/vdMission.h"
#include "source/enhanced/vdResTable.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/script/scriptAligned.h"
#include "zulEngine/source/script/scriptSystem.h"

zulCvar language(zulCvar::kListed, "language", "english", "Language", CVF_STRING | CVF_ARCHIVE);

// An item's place here is its index in m_items and in the bucket chains. The list must stay full:
// a missing name would leave a null entry, which CreateItems would copy into a std::string.
const char* const vd_restable_item_names[VD_RESTABLE_ITEM_COUNT] = {
    "lowres_intro", "cutscene_tag", "svga_death", "svga_intro",    "svga_end",   "lowres_death",
    "lowres_end",   "mfdart",       "strings",    "bark",          "alog",       "menustrings",
    "mission",      "objart",       "objart2",    "shadetable",    "cutspal",    "anim_intro",
    "objart3",      "obj3d",        "kormat",     "digifx",        "texture",    "vidmail",
    "objprop",      "textprop",     "digiparm",   "handart",       "gamefont",   "menufont",
    "gamescr",      "gamepal",      "ipal",       "shadetable_bw", "anim_death", "anim_end"};

namespace
{
vdResTableLocal s_resTable;

// Multiplies and adds byte by byte, wrapping at 32 bits. "ab" gives 97 * 65599 + 98 = 6363201,
// which falls in bucket 21 of 53.
u32 ItemHash(const char* name)
{
    u32 h = 0;
    for (const unsigned char* p = (const unsigned char*)name; *p; ++p)
        h = h * 65599u + *p;
    return h;
}

// False too for a null or empty name and while there is no "res" datapath, so a script cannot set
// a file before that path is there.
bool ResFileExists(const char* file)
{
    const Datapath* res = datapath_find("res");
    return file && *file && res && datapath_file_exists(res, file);
}

// Opens and closes a patch in read-and-replace mode, keeping what it loaded.
void MergeOne(const std::string& file)
{
    const int slot = ResOpenResFile(file.c_str(), RES_OPEN_REPLACE, true, false);
    if (slot >= 0)
        ResCloseResFile(slot, false);
}

typedef zulScriptAligned<zulStr> Str;

void ScriptSetBase(const void* item, const void* file)
{
    Str i(item), f(file);
    vd::ResTable().SetBase(i->CStr(), f->CStr());
}

void ScriptAddPatch(const void* item, const void* file)
{
    Str i(item), f(file);
    vd::ResTable().AddPatch(i->CStr(), f->CStr());
}

void ScriptSetCutsceneTag(const void* text)
{
    Str t(text);
    vd::ResTable().SetCutsceneTag(t->CStr());
}
} // namespace

vdResTableLocal& vd::ResTable()
{
    return s_resTable;
}

vdResTableLocal::vdResTableLocal() : m_languages("localization/", "/language.as")
{
    // -1 ends a chain, because 0 is the index of a real item.
    for (i32& b : m_buckets)
        b = -1;
}

void vdResTableLocal::Rescan()
{
    m_languages.BeginScan();
    m_languages.EndScan();
    // Remembers the setting as it stands, so ApplyLanguageSetting acts only on a later change.
    m_languageName = language.GetString();
}

void vdResTableLocal::CreateItems()
{
    m_items.clear();
    for (i32& b : m_buckets)
        b = -1;
    for (i32 i = 0; i < VD_RESTABLE_ITEM_COUNT; ++i)
    {
        resTableItem_s item;
        item.name = vd_restable_item_names[i];
        const u32 bucket = ItemHash(item.name.c_str()) % VD_RESTABLE_BUCKETS;
        // The new item becomes the head of its chain and points at the former head. The links are
        // indices, so they hold when the vector grows and moves its items.
        item.nextInBucket = m_buckets[bucket];
        m_buckets[bucket] = i;
        m_items.push_back(item);
    }
    if (asIScriptEngine* engine = zul::ScriptEngine())
    {
        // CreateItems may run again on the same engine. The three functions are registered
        // together, so finding the first one stands for all of them.
        if (!engine->GetGlobalFunctionByDecl("void RestabSetBase(const zStr &in, const zStr &in)"))
        {
            engine->RegisterGlobalFunction("void RestabSetBase(const zStr &in, const zStr &in)",
                                           asFUNCTION(ScriptSetBase), asCALL_CDECL);
            engine->RegisterGlobalFunction("void RestabAddPatch(const zStr &in, const zStr &in)",
                                           asFUNCTION(ScriptAddPatch), asCALL_CDECL);
            engine->RegisterGlobalFunction("void RestabSetCutsceneTag(const zStr &in)",
                                           asFUNCTION(ScriptSetCutsceneTag), asCALL_CDECL);
        }
    }
}

// Walks one bucket's chain and compares full names, since different names can share a bucket. The
// pointer holds until CreateItems clears the items.
resTableItem_s* vdResTableLocal::FindItem(const char* name)
{
    if (name && !m_items.empty())
    {
        for (i32 i = m_buckets[ItemHash(name) % VD_RESTABLE_BUCKETS]; i >= 0;
             i = m_items[(size_t)i].nextInBucket)
            if (m_items[(size_t)i].name == name)
                return &m_items[(size_t)i];
    }
    zulPlatform::cApp->Warning("Unable to find ResTable item %s\n", name ? name : "");
    return nullptr;
}

void vdResTableLocal::SetBase(const char* item, const char* file)
{
    resTableItem_s* entry = FindItem(item);
    if (!entry)
        return;
    // A missing file leaves the old base and its patches as they were.
    if (!ResFileExists(file))
    {
        zulPlatform::cApp->Printf("Warning: Unable to set base for %s: file %s not found\n", item, file);
        return;
    }
    entry->base = file;
    // Patches belong to the base they were added for, so a script must set the base first and add
    // its patches afterwards.
    entry->patches.clear();
}

// Unlike SetBase, takes the name without looking for the file; a wrong name shows only when the
// item is opened.
void vdResTableLocal::ReplaceBase(const char* item, const char* file)
{
    if (resTableItem_s* entry = FindItem(item))
    {
        entry->base = file;
        entry->patches.clear();
    }
}

void vdResTableLocal::AddPatch(const char* item, const char* file)
{
    resTableItem_s* entry = FindItem(item);
    if (!entry)
        return;
    if (!ResFileExists(file))
    {
        zulPlatform::cApp->Printf("Warning: Unable to add patch for %s: file %s not found\n", item, file);
        return;
    }
    entry->patches.push_back(file);
}

// The caller owns the returned slot and has to close it. Patches are loaded only with merge, and
// their own slots are closed again at once. An unknown item, one without a base and a base that
// fails to open all give -1.
i32 vdResTableLocal::Open(const char* item, bool merge)
{
    resTableItem_s* entry = FindItem(item);
    if (!entry || entry->base.empty())
        return -1;
    const int slot = ResOpenResFile(entry->base.c_str(), RES_OPEN_READ, merge, false);
    if (slot < 0)
        return -1;
    if (merge)
        for (const std::string& patch : entry->patches)
            MergeOne(patch);
    return slot;
}

// Loads the base and the patches but leaves no slot open. The patches are still merged when the
// base fails to open, unlike in Open.
void vdResTableLocal::MergePatches(const char* item)
{
    resTableItem_s* entry = FindItem(item);
    if (!entry || entry->base.empty())
        return;
    const int slot = ResOpenResFile(entry->base.c_str(), RES_OPEN_READ, true, false);
    if (slot >= 0)
        ResCloseResFile(slot, false);
    for (const std::string& patch : entry->patches)
        MergeOne(patch);
}

const char* vdResTableLocal::GetBaseFile(const char* item)
{
    resTableItem_s* entry = FindItem(item);
    return entry ? entry->base.c_str() : "";
}

void vdResTableLocal::SetCutsceneTag(const char* text)
{
    if (!text || std::strlen(text) < 4)
        return;
    // Packs the first four characters, lowest byte first: "ABCD" becomes 0x44434241. Further
    // characters are ignored, and a shorter text leaves the old tag.
    const unsigned char* c = (const unsigned char*)text;
    m_cutsceneTag = (u32)c[0] | (u32)c[1] << 8 | (u32)c[2] << 16 | (u32)c[3] << 24;
}

// Streams the base file alone; patches play no part here. The caller closes the handle with
// vd_fclose.
vdGameFile* vdResTableLocal::OpenStream(const char* item)
{
    resTableItem_s* entry = FindItem(item);
    const Datapath* res = datapath_find("res");
    if (!entry || entry->base.empty() || !res)
        return nullptr;
    return datapath_open_file(res, entry->base.c_str(), "rb");
}

void vdResTableLocal::SelectLanguage()
{
    m_languages.SelectByName(language);
}

void vdResTableLocal::ChangeLanguage()
{
    // Only picks a package when none is current, so a caller that wants a different language must
    // call SelectLanguage first.
    if (m_languages.GetCurrent() < 0)
        SelectLanguage();
    if (m_languages.GetCurrent() < 0)
    {
        zulPlatform::cApp->Warning("No language package; language change skipped\n");
        return;
    }
    datapath_clear(datapath_find("localization"));

    // Kept because the english hook needs its own package to be current. English runs first, so
    // what the chosen language sets afterwards wins and what it leaves alone stays English.
    const i32 current = m_languages.GetCurrent();
    const i32 english = m_languages.FindByName("english");
    if (english >= 0)
    {
        m_languages.SetCurrent(english);
        m_languages.CallFunction("void ChangeLanguage(void)");
    }
    else
    {
        zulPlatform::cApp->Warning("No language package named english\n");
    }
    m_languages.SetCurrent(current);
    m_languages.CallFunction("void ChangeLanguage(void)");

    vd::Mission().ChangeLanguage();
    vd::Mod().ChangeLanguage();

    // Runs last, when the mission and the mods have made their own changes, so this hook has the
    // final word on the table.
    m_languages.SetCurrent(current);
    m_languages.CallFunction("void PostChangeLanguage(void)");
}

void vdResTableLocal::ReloadLanguageArt()
{
    vdClassic::OpenGameResources();
    vdInterface::ReloadLanguageArt();
}

void vdResTableLocal::ChangeLanguageAndReload()
{
    ChangeLanguage();
    ReloadLanguageArt();
}

void vdResTableLocal::ApplyLanguageSetting()
{
    if (m_languageName == language.GetString())
        return;
    // Recorded before the package check, so the same setting is not looked at again on the next
    // call, even if no package matches it.
    m_languageName = language.GetString();
    const vdPackageRecord* current = m_languages.GetPackage(m_languages.GetCurrent());
    // The package in use is already the wanted one, so the costly reload is skipped.
    if (current && current->folder == m_languageName)
        return;
    SelectLanguage();
    ChangeLanguage();
    ReloadLanguageArt();
}

// The classic code and the game find resource items through lib_host.
void vd_install_resource_items()
{
    vd::ResourceItems() = &s_resTable;
}

void vd_res_table_register_settings()
{
    Cvar_Register({&language});
}
