#include "zulEngine/source/platform/generic/userDataGeneric.h"
#include "zulEngine/source/platform/bind.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/platformFile.h"
#include "zulEngine/source/common/threads.h"

namespace
{
constexpr u32 kSaveThreadStack = 0x20000;

zulGenericSaveThread& SaveThread()
{
    // Never destroyed: the process ends without joining it.
    static zulGenericSaveThread* s_thread = new zulGenericSaveThread;
    return *s_thread;
}

zulPlatformUserDataGeneric& UserData()
{
    static zulPlatformUserDataGeneric* s_userData = new zulPlatformUserDataGeneric(SaveThread());
    return *s_userData;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string UserFolder()
{
    std::string folder = zulPlatform::cApp->GetUserPath("Pellmoor Studios", "Vantor Deep EE");
    if (!folder.empty() && !IsSeparator(folder.back()))
        folder += '/';
    return folder;
}

// Replaces the target with the finished temporary file in one step.
bool ReplaceFile(const std::string& temporary, const std::string& target)
{
    return zulPlatform::cFile->Replace(target.c_str(), temporary.c_str());
}

// The files this program writes beside their target and then renames over
// it: a kill or a power cut during the write leaves "<target>.tmp" behind.
// The user folder may be shared with the user's own files and other
// programs' (-userpath), so only these names go, only where this program
// puts them, and only as plain files: links are never followed or removed,
// and the only folders looked into are the save folders, one level below
// "savegame", up to a bound.
const char* const kTopLevelTemporaries[] = {"zulengine.cfg.tmp", "consoleHistory.txt.tmp", "mods.cfg.tmp"};
const char* const kSaveTemporaries[] = {"currsave.dat.tmp", "quicksav.dat.tmp", ".probe.tmp"};
constexpr int kMaxSaveFolders = 256;

bool IsSaveSlotTemporary(const std::string& name)
{
    // "savgam%02d.dat.tmp"
    const std::string head = "savgam", tail = ".dat.tmp";
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    for (size_t i = head.size(); i < name.size() - tail.size(); ++i)
        if (!std::isdigit((unsigned char)name[i]) && !(name[i] == '-' && i == head.size()))
            return false;
    return true;
}

bool IsOwnSaveTemporary(const std::string& name)
{
    for (const char* own : kSaveTemporaries)
        if (name == own)
            return true;
    return IsSaveSlotTemporary(name);
}

void RemoveIfPlainFile(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)))
        return;
    const std::string text = path.u8string();
    if (zulPlatform::cFile->Delete(text.c_str()))
        zulPlatform::cApp->Printf("Removed the unfinished file %s\n", text.c_str());
}

void RemoveStaleTemporaries(const std::string& folder)
{
    if (folder.empty())
        return;
    std::error_code error;
    const std::filesystem::path root = std::filesystem::u8path(folder);
    // The user folder itself may be a link: that is the user's choice.
    if (!std::filesystem::is_directory(root, error))
        return;
    for (const char* name : kTopLevelTemporaries)
        RemoveIfPlainFile(root / name);

    const std::filesystem::path saves = root / "savegame";
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(saves, error)))
        return;
    int folders = 0;
    for (std::filesystem::directory_iterator it(saves, error), end; !error && it != end; it.increment(error))
    {
        std::error_code statError;
        if (!std::filesystem::is_directory(it->symlink_status(statError)))
            continue;
        if (++folders > kMaxSaveFolders)
            break;
        for (std::filesystem::directory_iterator file(it->path(), statError), last;
             !statError && file != last; file.increment(statError))
        {
            if (IsOwnSaveTemporary(file->path().filename().u8string()))
                RemoveIfPlainFile(file->path());
        }
    }
}

void StartUserData()
{
    zulPlatform::cUserData->Init();
}
} // namespace

zulPlatformUserData* zulPlatform::cUserData = &UserData();

zulDelegateMap& zulPlatformUserData::Events()
{
    static zulDelegateMap s_events;
    return s_events;
}

bool zulUserData::IsSafeFileName(const char* name)
{
    if (!name || !*name || IsSeparator(name[0]))
        return false;
    if (name[1] == ':')
        return false;
    const char* part = name;
    for (const char* p = name;; ++p)
    {
        if (*p == 0 || IsSeparator(*p))
        {
            if (p - part == 2 && part[0] == '.' && part[1] == '.')
                return false;
            if (*p == 0)
                return true;
            part = p + 1;
        }
    }
}

namespace
{
// Clears the entry's result; false for an entry to pass over: one without a
// name, or one whose name would leave the user folder (reported).
bool StartEntry(zulPlatformUserData::userDataInfo_s& entry)
{
    entry.done = false;
    if (entry.fileName.IsEmpty())
        return false;
    if (!zulUserData::IsSafeFileName(entry.fileName.CStr()))
    {
        zulPlatform::cApp->Warning("zulGenericSaveThread::Run: Refused file name %s\n",
                                   entry.fileName.CStr());
        return false;
    }
    return true;
}

// Reads the entry's file into it; false (reported) when it cannot.
bool LoadEntry(zulPlatformUserData::userDataInfo_s& entry, const std::string& folder)
{
    const std::string path = folder + entry.fileName.CStr();
    zulScopedFileHandle file(zulPlatform::cFile->OpenRead(path.c_str(), false));
    if (!file)
    {
        zulPlatform::cApp->Warning("zulGenericSaveThread::Run: Unable to open %s for reading\n",
                                   path.c_str());
        return false;
    }
    const i64 length = file->Length();
    if (length < 0)
    {
        zulPlatform::cApp->Warning("zulGenericSaveThread::Run: Unable to read %s\n", path.c_str());
        return false;
    }
    u8* buffer = static_cast<u8*>(std::malloc(length ? (size_t)length : 1));
    if (!buffer)
    {
        zulPlatform::cApp->Warning("zulGenericSaveThread::Run: Unable to read %s\n", path.c_str());
        return false;
    }
    entry.data = zulSharedPtr<u8>(buffer, zulFreeDeleter());
    entry.size = (u64)length;
    if (length && !file->Read(buffer, (u64)length))
    {
        zulPlatform::cApp->Warning("zulGenericSaveThread::Run: Unable to read %s\n", path.c_str());
        return false;
    }
    return true;
}

// Writes the entry's data to its file; false (reported) when it cannot.
bool SaveEntry(zulPlatformUserData::userDataInfo_s& entry, const std::string& folder)
{
    const std::string path = folder + entry.fileName.CStr();
    // Every folder along the path, from the user folder down; each one
    // that cannot be made is reported, and the file open below then
    // reports the entry itself.
    for (size_t at = folder.size(); at < path.size(); ++at)
    {
        if (!IsSeparator(path[at]))
            continue;
        const std::string sub = path.substr(0, at);
        if (!zulPlatform::cFile->CreateDirectory(sub.c_str()))
            zulPlatform::cApp->Warning("zulGenericSaveThread::Run: Couldn't create directory %s\n",
                                       sub.c_str());
    }
    // Written beside the target and renamed over it, so a failed save
    // never leaves a cut-off file where the old one was.
    const std::string temporary = path + ".tmp";
    bool written = false;
    {
        zulScopedFileHandle file(zulPlatform::cFile->OpenWriteTemporary(temporary.c_str()));
        if (!file)
        {
            zulPlatform::cApp->Warning("zulGenericSaveThread::Run: Unable to open %s for writing\n",
                                       path.c_str());
            return false;
        }
        const u8* data = entry.data.Get();
        u64 left = data ? entry.size : 0;
        written = left == entry.size;
        while (written && left)
        {
            const u64 piece = left < ZUL_FILE_CHUNK ? left : ZUL_FILE_CHUNK;
            u64 count = 0;
            if (!file->Write(data, piece, &count) || count == 0)
            {
                written = false;
                break;
            }
            data += count;
            left -= count;
        }
    }
    if (!written || !ReplaceFile(temporary, path))
    {
        zulPlatform::cApp->Warning("zulGenericSaveThread::Run: Unable to write %s\n", path.c_str());
        zulPlatform::cFile->Delete(temporary.c_str());
        return false;
    }
    return true;
}
} // namespace

int zulGenericSaveThread::Run()
{
    const i32 mode = m_mode.load();
    if (mode == 0 || mode == 1)
        Process(mode == 0);
    m_pList = nullptr;
    m_mode = -1;
    return 0;
}

void zulGenericSaveThread::Process(bool save)
{
    const std::string folder = UserFolder();
    for (u64 i = 0; i < m_pList->Length(); ++i)
    {
        zulPlatformUserData::userDataInfo_s& entry = (*m_pList)[i];
        if (StartEntry(entry))
            entry.done = save ? SaveEntry(entry, folder) : LoadEntry(entry, folder);
    }
    zulPlatformUserData::Events().Broadcast<zulPlatformUserData::RequestList*&, const int*>(
        save ? "OnAsyncSave" : "OnAsyncLoad", m_pList, &m_user);
}

void zulPlatformUserDataGeneric::Init()
{
    if (!m_initialized)
        RemoveStaleTemporaries(UserFolder());
    if (!m_thread.IsRunning())
        m_thread.Start("save_thread", kSaveThreadStack);
    m_initialized = true;
    zulPlatform::cApp->Printf("User data system initialized\n");
}

bool zulPlatformUserDataGeneric::HasRequest()
{
    return m_initialized && m_thread.m_mode.load() != -1;
}

bool zulPlatformUserDataGeneric::IsSaving()
{
    return m_initialized && m_thread.m_mode.load() == 0;
}

bool zulPlatformUserDataGeneric::IsLoading()
{
    return m_initialized && m_thread.m_mode.load() == 1;
}

void zulPlatformUserDataGeneric::WaitIdle()
{
    if (HasRequest())
        m_thread.Wait();
}

bool zulPlatformUserDataGeneric::Request(int user, RequestList* list, i32 mode)
{
    if (!m_initialized)
        return false;
    WaitIdle();
    if (mode == 1 && list)
    {
        for (u64 i = 0; i < list->Length(); ++i)
        {
            (*list)[i].size = 0;
            (*list)[i].done = false;
        }
    }
    m_thread.m_pList = list;
    m_thread.m_user = user;
    m_thread.m_mode = list ? mode : -1;
    if (list)
        m_thread.Signal();
    return true;
}

bool zulPlatformUserDataGeneric::AsyncSave(int user, RequestList* list)
{
    return Request(user, list, 0);
}

bool zulPlatformUserDataGeneric::AsyncLoad(int user, RequestList* list)
{
    return Request(user, list, 1);
}

void zulBind::UserData()
{
    zulPlatform::SetUserDataStartup(&StartUserData);
}
