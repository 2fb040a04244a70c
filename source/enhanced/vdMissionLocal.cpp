/*
 * Loads a mission from its scripts and resource files and keeps the slots of the files it opened.
 * Selection comes first: Rescan builds the package list, then Select or SelectFromCvar sets the
 * current package. LoadMission lets the scripts set up the data paths, prepares the save folder,
 * swaps the resource files and rebuilds what depends on them; UploadGpuResources must follow to
 * hand the result to the renderer. Script calls go to whichever package is current, so methods
 * that switch it for a while have to put it back.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "source/enhanced/bind.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdPresentSteps.h"
#include "source/enhanced/vdMission.h"
#include "source/enhanced/vdResTable.h"
#include "source/enhanced/vdWorldSteps.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/platformFile.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/script/scriptSystem.h"
#include "source/tarvo/gamesys/classicSteps.h"
#include "source/tarvo/neural/interfaceSteps.h"
#include "source/tarvo/sound/sndcall.h"
#include "source/tarvo/sound/soundSteps.h"
#include "source/present/vdAtlas.h"

// Holds a package name rather than an index, so the choice survives a rescan that changes the
// list's order. Select and LoadMission write it back to match what is really used.
zulCvar mission(zulCvar::kListed, "mission", "archive", "Mission", CVF_STRING | CVF_ARCHIVE);

namespace
{
vdMissionLocal s_mission;

// The kept items in slot order, and the order in which a load closes them.
const char* const kSlotItems[VD_MISSION_SLOT_COUNT] = {"obj3d",   "digifx", "texture", "objart", "objart2",
                                                       "objart3", "kormat", "handart", "gamescr"};
// Must name the same items as kSlotItems: LoadMission uses SlotIndex of each name directly as an
// index into m_slots, and an unknown name would give -1.
const char* const kCloseOrder[VD_MISSION_SLOT_COUNT] = {"gamescr", "handart", "obj3d",   "digifx", "texture",
                                                        "objart",  "objart2", "objart3", "kormat"};

// Gives -1 for an item whose slot is not kept; OpenItem and Slot both test for it.
i32 SlotIndex(const char* item)
{
    for (i32 i = 0; i < VD_MISSION_SLOT_COUNT; ++i)
        if (std::strcmp(kSlotItems[i], item) == 0)
            return i;
    return -1;
}

void CriticalError(u16 code)
{
    vdClassic::CriticalError(code);
    zulPlatform::cApp->Error("Critical error %04X while loading the mission\n", code);
}

// Both callers do this just before they purge the mission-tagged memory, so recorded commands are
// handed on first. Keep that order.
void HandOffRenderCommands()
{
    if (zul::cRenderCommands && zul::cRenderCommands->ShouldRecord())
        zul::cRenderCommands->FlushCommands();
}

bool FolderExists(const std::string& path)
{
    std::error_code error;
    // The error_code form returns false for a missing or unreadable path instead of throwing.
    return std::filesystem::is_directory(std::filesystem::u8path(path), error);
}

// The player is told once per run that nothing will be kept: the log, and a
// box (the log's alone in unattended runs).
void TellUnkeptFolder(const std::string& folder, const std::string& why)
{
    static bool told = false;
    zulPlatform::cApp->Warning("The user folder %s cannot be written (%s): settings and saved games will not "
                               "be kept\n",
                               folder.c_str(), why.c_str());
    // The log line above is written on each failure; only the message box is limited to the first.
    if (told)
        return;
    told = true;
    char text[1024];
    std::snprintf(
        text, sizeof text,
        "The user folder cannot be written:\n%s\n(%s)\n\nSettings and saved games will not be kept.",
        folder.c_str(), why.c_str());
    const char* const ok[] = {"OK"};
    zulPlatform::cApp->ShowMessageBox(ZUL_MESSAGEBOX_WARNING, "Vantor Deep", text, 1, ok, 0);
}

bool MakeFolder(const std::string& path)
{
    std::error_code error;
    // The return value is no use here, as it is also false when the folder already exists. Looking
    // for the folder afterwards answers the real question.
    std::filesystem::create_directories(std::filesystem::u8path(path), error);
    return FolderExists(path);
}

} // namespace

vdMissionLocal& vd::Mission()
{
    return s_mission;
}

vdMissionLocal::vdMissionLocal() : m_scripts("missions/", "/mission.as")
{
    // Zero counts as an open slot, so the array needs -1 in every place before the first load
    // closes old files.
    for (i32& slot : m_slots)
        slot = -1;
}

// Returns -1 both for an unknown item and for a known one that is not open.
i32 vdMissionLocal::Slot(const char* item) const
{
    const i32 i = SlotIndex(item);
    return i < 0 ? -1 : m_slots[i];
}

void vdMissionLocal::Rescan()
{
    m_scripts.BeginScan();
    // Tries the roots in enum order and stops at the first that yields a working "archive", so an
    // earlier root wins over a later one.
    for (i32 kind = VD_ROOT_ZIP; kind <= VD_ROOT_USER; ++kind)
        if (m_scripts.CompilePackage(kind, "archive", false))
            break;
    m_scripts.EndScan();
}

// Each mission is made current in turn to run its offline handler, then the previous one is
// restored for the full ChangeLanguage call. If the previous index is invalid, the first mission
// takes over, or -1 when the list is empty.
void vdMissionLocal::ChangeLanguage()
{
    const i32 previous = m_scripts.GetCurrent();
    for (i32 i = 0; i < m_scripts.GetPackageCount(); ++i)
    {
        m_scripts.SetCurrent(i);
        m_scripts.CallFunction("void OfflineChangeLanguage(void)");
    }
    const bool valid = previous >= 0 && previous < m_scripts.GetPackageCount();
    m_scripts.SetCurrent(valid ? previous : (m_scripts.GetPackageCount() > 0 ? 0 : -1));
    m_scripts.CallFunction("void ChangeLanguage(void)");
}

// An index out of range falls back to 0. With an empty list the selection becomes -1 and the cvar
// keeps its old name.
void vdMissionLocal::Select(i32 i)
{
    if (i < 0 || i >= m_scripts.GetPackageCount())
        i = 0;
    if (m_scripts.GetPackageCount() == 0)
    {
        m_scripts.SetCurrent(-1);
        return;
    }
    m_scripts.SetCurrent(i);
    mission.Set(m_scripts.GetPackageName(i));
}

void vdMissionLocal::SelectFromCvar()
{
    m_scripts.SelectByName(mission);
}

// Frees the data AngelScript keeps per thread, so it has to be called on the thread that ran
// scripts, once that thread is done with them.
void vdMissionLocal::ReleaseScriptThread()
{
    asThreadCleanup();
}

void vdMissionLocal::Reload()
{
    LoadMission();
    UploadGpuResources();
}

// Records the result even when the open fails, which makes Slot report the item as closed. A slot
// still held would be overwritten here without being closed, hence the closing loop in LoadMission
// before the first call.
i32 vdMissionLocal::OpenItem(const char* item)
{
    const i32 slot = vd::ResTable().Open(item, true);
    const i32 index = SlotIndex(item);
    if (index >= 0)
        m_slots[index] = slot;
    return slot;
}

// Works on the current package, falling back to "archive" when there is none, so the selection
// must be settled before the call. Problems are gathered in ok and do not end the method early.
bool vdMissionLocal::SetupSaveFolder()
{
    bool ok = true;
    Datapath* saves = datapath_find("savegame");
    datapath_clear(saves);
    const std::string user = vd_user_folder();
    const std::string root = vd_native_path(user + "savegame");
    if (!FolderExists(root) && !MakeFolder(root))
    {
        zulPlatform::cApp->Warning("Unable to create the save folder %s\n", root.c_str());
        ok = false;
    }
    const vdPackageRecord* current = m_scripts.GetPackage(m_scripts.GetCurrent());
    const std::string name = current ? current->folder : std::string("archive");
    const std::string folder = vd_native_path(root + "/" + name);
    if (!FolderExists(folder))
    {
        if (!MakeFolder(folder))
        {
            zulPlatform::cApp->Warning("Unable to create the save folder %s\n", folder.c_str());
            ok = false;
        }
        else
        {
            // Old saves are copied only when the folder has just been created, so a later start
            // cannot overwrite newer saves with them.
            const std::string old = vd_native_path(user + "missions/" + name);
            if (FolderExists(old))
            {
                char file[32];
                // Values 0 to 7 give "savgam00.dat" to "savgam07.dat" and 8 gives "currsave.dat".
                // A file that is not there is skipped and does not count as a failure.
                for (int i = 0; i <= 8; ++i)
                {
                    if (i < 8)
                        std::snprintf(file, sizeof(file), "savgam%02d.dat", i);
                    else
                        std::snprintf(file, sizeof(file), "currsave.dat");
                    const std::string source = vd_native_path(old + "/" + file);
                    if (!zulPlatform::cFile->Exists(source.c_str()))
                        continue;
                    const std::string target = vd_native_path(folder + "/" + file);
                    if (!zulPlatform::cFile->CopyFile(target.c_str(), source.c_str()))
                    {
                        zulPlatform::cApp->Warning("Unable to copy %s to %s\n", source.c_str(),
                                                   target.c_str());
                        ok = false;
                    }
                }
            }
        }
    }
    // A folder that exists but takes no files (read-only, a full disk)
    // fails here too, not only at the first save.
    std::string why = ok ? std::string() : std::string("it cannot be created");
    if (ok)
    {
        const std::string probe = vd_native_path(folder + "/.probe.tmp");
        // Through the platform's files: a folder name outside ASCII is
        // UTF-8 here, which the C library's fopen does not take on Windows.
        errno = 0;
        std::unique_ptr<zulFileHandle> f(zulPlatform::cFile->OpenWriteTemporary(probe.c_str()));
        if (f && f->IsValid())
        {
            const u8 zero = 0;
            u64 count = 0;
            // One byte is really written, because opening a file can succeed where storing data
            // does not.
            const bool written = f->Write(&zero, 1, &count) && count == 1;
            if (!written)
                why = std::strerror(errno ? errno : EIO);
            // The handle is closed before the delete, since Windows normally refuses to delete an
            // open file. The reason was taken from errno earlier, as closing may change it.
            f.reset();
            zulPlatform::cFile->Delete(probe.c_str());
        }
        else
            why = std::strerror(errno ? errno : EACCES);
        ok = why.empty();
    }
    if (!ok)
        TellUnkeptFolder(folder, why);
    // Added even after a failure, because the path was cleared at the top and would otherwise stay
    // empty. The save list is built afterwards, from the new folder.
    datapath_add_one(saves, 1, folder.c_str());
    vd::MenuScreen().MenuBuildSaveList();
    return ok;
}

// The order of the steps matters: paths are cleared, scripts and mods set them anew, old files are
// closed, and only then are the new ones opened and the tables, art and sounds rebuilt from them.
void vdMissionLocal::LoadMission()
{
    static const char* const kCleared[] = {"savegame", "mods", "mission_res", "mission_music",
                                           "mission_music_driver"};
    for (const char* name : kCleared)
        datapath_clear(datapath_find(name));

    const i32 selected = m_scripts.GetCurrent();
    const vdPackageRecord* current = m_scripts.GetPackage(selected);
    const i32 archive = m_scripts.FindByName("archive");
    if (archive < 0)
        zulPlatform::cApp->Error(
            "The base mission \"archive\" was not found (missions/archive/mission.as)\n");
    // Without a selection the base mission becomes current, and the cvar is then set to its folder
    // name.
    if (!current)
    {
        zulPlatform::cApp->Warning("No mission is selected; loading \"archive\"\n");
        m_scripts.SetCurrent(archive);
        current = m_scripts.GetPackage(archive);
    }
    mission.Set(current->folder.c_str());
    const i32 chosen = m_scripts.GetCurrent();

    // The base mission runs first so that the chosen one can override its settings. When "archive"
    // is itself the choice, its LoadMission runs twice.
    m_scripts.SetCurrent(archive);
    m_scripts.CallFunction("void LoadMission(void)");
    m_scripts.SetCurrent(chosen);
    m_scripts.CallFunction("void LoadMission(void)");

    // Needs the chosen mission to be current again, since the save folder is named after it.
    SetupSaveFolder();
    vd::Mod().LoadAll();

    for (const char* item : kCloseOrder)
    {
        i32& slot = m_slots[SlotIndex(item)];
        if (slot >= 0)
            ResCloseResFile(slot, true);
        slot = -1;
    }

    if (!vdWorld::LoadShadeTables())
        CriticalError(0x2011);
    OpenItem("gamescr");
    vdInterface::PopupsLoadBitmaps();
    vdInterface::LoadHudFrames();
    vd::ResTable().ChangeLanguage();
    vdClassic::FreePaletteTables();
    vdClassic::InitPaletteTables();
    vd::ResTable().ReloadLanguageArt();

    OpenItem("handart");
    // Of the items opened here, only this one is required: a negative slot raises a critical
    // error, while the results of the others are not tested.
    if (OpenItem("obj3d") < 0)
        CriticalError(0x2009);
    OpenItem("kormat");
    OpenItem("digifx");

    vdSound::LoadDigiparm();
    // This global flag stays on for the textures and object art and is cleared below, so that
    // later loads do not run with it. A new step that needs unpacked bitmaps belongs between the
    // two assignments.
    res_unpack_rle_bitmaps = 1;
    OpenItem("texture");
    OpenItem("objart");
    vdClassic::FreeObjectArtCache();
    vdWorld::LoadObjectProperties();
    vdWorld::LoadObjectArt();
    OpenItem("objart2");
    OpenItem("objart3");
    res_unpack_rle_bitmaps = 0;

    // With music off the driver path stays as it was left by the clearing and the scripts.
    if (sound_music_on())
    {
        vdSound::LoadTimbreBank();
        datapath_add_driver_subdir(datapath_find("mission_music_driver"), datapath_find("mission_music"));
    }
    ClearAtlas();
    vdPresent::ModelsLoadAll();
    vdPresent::VoxelsLoadAll();
    vdPresent::StarsBuild();
    vdInterface::ReloadVitals();
    vdSound::ReloadSamples();
}

// Uploading comes before the purge, which drops the memory tagged for the mission. The ready flag
// is set by the first upload, and no later load sets it back.
void vdMissionLocal::UploadGpuResources()
{
    vdPresent::UploadMissionResources();
    HandOffRenderCommands();
    zulTaggedMemory::Purge(zulTag_Mission, __FILE__, __LINE__);
    m_gpuReady = true;
}

// Empties the atlas and at once queues the preload bitmaps again, so the new resource files must
// already be open.
void vdMissionLocal::ClearAtlas()
{
    vdPresent::AtlasClear();
    vdClassic::PreloadAtlasBitmaps();
}

void vdMissionLocal::LoadAtlas()
{
    // The atlas pages composed and their textures created.
    if (vd::cAtlas)
    {
        // The pages are composed under the mission tag, so they have to be uploaded before the
        // purge below. Without an atlas the flush and the purge still run.
        vd::cAtlas->ComposePages(zulTag_Mission);
        vd::cAtlas->Upload();
    }
    HandOffRenderCommands();
    zulTaggedMemory::Purge(zulTag_Mission, __FILE__, __LINE__);
}

bool vd_is_first_mission()
{
    // Also false while nothing is selected, as the index is then -1.
    return s_mission.GetCurrent() == 0;
}

void vd_mission_register_settings()
{
    Cvar_Register({&mission});
}
