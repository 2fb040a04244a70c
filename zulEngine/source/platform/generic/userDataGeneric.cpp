#include "zulEngine/source/platform/generic/userDataGeneric.h"
#include "zulEngine/source/platform/bind.h"

#include <cstdlib>
#include <cstring>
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

// A kill or a power cut during a write leaves the writer's temporary file
// ("<name>.<ext>.tmp" beside its target) behind. At start nothing writes
// yet, so every such file under the user folder is unfinished and goes.
void RemoveStaleTemporaries(const std::string& folder)
{
    if (folder.empty() || !zulPlatform::cFile->DirectoryExists(folder.c_str()))
        return;
    zulStrArray files;
    zulPlatform::cFile->ListFilesRecursive(files, ".tmp", folder.c_str(), false, false);
    for (const zulStr& file : files)
    {
        const std::string relative = file.CStr();
        const std::string name = relative.substr(relative.find_last_of("/\\") + 1);
        const size_t suffix = name.size() - 4;
        if (name.size() < 4 || name.compare(suffix, 4, ".tmp") != 0 || name.find('.', 1) >= suffix)
            continue;
        const std::string path = folder + relative;
        if (zulPlatform::cFile->Delete(path.c_str()))
            zulPlatform::cApp->Printf("Removed the unfinished file %s\n", path.c_str());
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
} // namespace

int zulGenericSaveThread::Run()
{
    const i32 mode = m_mode.load();
    if (mode == 1)
        Load();
    else if (mode == 0)
        Save();
    m_pList = nullptr;
    m_mode = -1;
    return 0;
}

void zulGenericSaveThread::Load()
{
    const std::string folder = UserFolder();
    for (u64 i = 0; i < m_pList->Length(); ++i)
    {
        zulPlatformUserData::userDataInfo_s& entry = (*m_pList)[i];
        if (!StartEntry(entry))
            continue;
        const std::string path = folder + entry.fileName.CStr();
        zulScopedFileHandle file(zulPlatform::cFile->OpenRead(path.c_str(), false));
        if (!file)
        {
            zulPlatform::cApp->Warning("zulGenericSaveThread::Run: Unable to open %s for reading\n",
                                       path.c_str());
            continue;
        }
        const i64 length = file->Length();
        if (length < 0)
        {
            zulPlatform::cApp->Warning("zulGenericSaveThread::Run: Unable to read %s\n", path.c_str());
            continue;
        }
        u8* buffer = static_cast<u8*>(std::malloc(length ? (size_t)length : 1));
        if (!buffer)
        {
            zulPlatform::cApp->Warning("zulGenericSaveThread::Run: Unable to read %s\n", path.c_str());
            continue;
        }
        entry.data = zulSharedPtr<u8>(buffer, zulFreeDeleter());
        entry.size = (u64)length;
        if (length && !file->Read(buffer, (u64)length))
        {
            zulPlatform::cApp->Warning("zulGenericSaveThread::Run: Unable to read %s\n", path.c_str());
            continue;
        }
        entry.done = true;
    }
    zulPlatformUserData::Events().Broadcast<zulPlatformUserData::RequestList*&, const int*>("OnAsyncLoad",
                                                                                            m_pList, &m_user);
}

void zulGenericSaveThread::Save()
{
    const std::string folder = UserFolder();
    for (u64 i = 0; i < m_pList->Length(); ++i)
    {
        zulPlatformUserData::userDataInfo_s& entry = (*m_pList)[i];
        if (!StartEntry(entry))
            continue;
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
            zulScopedFileHandle file(zulPlatform::cFile->OpenWrite(temporary.c_str(), false));
            if (!file)
            {
                zulPlatform::cApp->Warning("zulGenericSaveThread::Run: Unable to open %s for writing\n",
                                           path.c_str());
                continue;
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
            continue;
        }
        entry.done = true;
    }
    zulPlatformUserData::Events().Broadcast<zulPlatformUserData::RequestList*&, const int*>("OnAsyncSave",
                                                                                            m_pList, &m_user);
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
