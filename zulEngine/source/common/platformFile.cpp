// The file-system operations written once over the OS primitives: handle
// helpers, directory iteration, listings, copy and whole-file reads.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/platformFile.h"

bool zulFileHandle::Printf(const char* format, ...)
{
    zulAssert(IsValid());
    // One buffer per thread: the handles of several threads print at once.
    thread_local char buffer[2048];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n < 0)
        return false;
    if (n > static_cast<int>(sizeof(buffer)) - 1)
        n = sizeof(buffer) - 1;
    if (n == 0)
        return true;
    return Write(buffer, static_cast<u64>(n));
}

i64 zulFileHandle::Length()
{
    zulAssert(IsValid());
    const i64 saved = Tell();
    SeekFromEnd(0);
    const i64 length = Tell();
    Seek(saved);
    return length;
}

zulPlatformDirectoryFactoryBase* zulPlatformDirectoryFactoryBase::pInstance = nullptr;

zulPlatformDirectory* zulPlatformDirectoryFactoryBase::Create()
{
    zulAssert(pInstance != nullptr);
    return pInstance ? pInstance->Make() : nullptr;
}

zulPlatformFile::~zulPlatformFile() {}

bool zulPlatformFile::OpenDirectory(const char* path)
{
    zulAssert(!m_bDirectoryOpened);
    if (m_pDirectory)
        CloseDirectory();
    m_pDirectory = zulPlatformDirectoryFactoryBase::Create();
    if (!m_pDirectory)
        return false;
    m_bDirectoryOpened = m_pDirectory->Open(path);
    if (!m_bDirectoryOpened)
    {
        // Nothing to iterate, so nothing for the caller to close.
        m_pDirectory->Close();
        m_pDirectory = nullptr;
    }
    m_pEntry = nullptr;
    return m_bDirectoryOpened;
}

bool zulPlatformFile::ReadDirectory()
{
    zulAssert(m_bDirectoryOpened);
    if (!m_pDirectory)
        return false;
    m_pEntry = m_pDirectory->Next();
    return m_pEntry != nullptr;
}

void zulPlatformFile::CloseDirectory()
{
    if (m_pDirectory)
    {
        zulAssert(m_bDirectoryOpened);
        m_pDirectory->Close();
    }
    m_pDirectory = nullptr;
    m_pEntry = nullptr;
    m_bDirectoryOpened = false;
}

zulStr zulPlatformFile::GetDirectoryEntryName()
{
    zulAssert(m_bDirectoryOpened);
    return zulStr(m_pEntry ? m_pEntry->GetName() : "");
}

void zulPlatformFile::RewindDirectory()
{
    zulAssert(m_bDirectoryOpened);
    if (m_pDirectory)
        m_pDirectory->Rewind();
    m_pEntry = nullptr;
}

i64 zulPlatformFile::TellDirectory()
{
    zulAssert(m_bDirectoryOpened);
    return m_pDirectory ? m_pDirectory->Tell() : -1;
}

void zulPlatformFile::SeekDirectory(i64 position)
{
    zulAssert(m_bDirectoryOpened);
    if (m_pDirectory)
        m_pDirectory->Seek(position);
}

namespace
{
// A directory object that closes (and deletes) itself at the end of a scope.
class ScopedDirectory
{
public:
    explicit ScopedDirectory(const std::string& path) : m_pDir(zulPlatformDirectoryFactoryBase::Create())
    {
        if (m_pDir && !m_pDir->Open(path.c_str()))
        {
            m_pDir->Close();
            m_pDir = nullptr;
        }
    }
    ~ScopedDirectory()
    {
        if (m_pDir)
            m_pDir->Close();
    }
    ScopedDirectory(const ScopedDirectory&) = delete;
    ScopedDirectory& operator=(const ScopedDirectory&) = delete;
    zulPlatformDirectory* operator->() const { return m_pDir; }
    explicit operator bool() const { return m_pDir != nullptr; }

private:
    zulPlatformDirectory* m_pDir;
};

std::string Join(const char* folder, const char* name)
{
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path + name;
}
} // namespace

void zulPlatformFile::DeleteFilesInDirectory(const char* folder)
{
    ScopedDirectory dir(folder ? folder : "");
    if (!dir)
        return;
    while (zulPlatformDirEntry* entry = dir->Next())
    {
        const std::string path = Join(folder, entry->GetName());
        if (!DirectoryExists(path.c_str()))
            Delete(path.c_str());
    }
}

void zulPlatformFile::ListDirectory(zulArray<zulStr>& list, const char* relativeFolder,
                                    const char* baseFolder, bool noRecursion)
{
    const std::string relative = relativeFolder ? relativeFolder : "";
    const std::string search = std::string(baseFolder ? baseFolder : "") + relative;
    ScopedDirectory dir(search);
    if (!dir)
        return;
    while (zulPlatformDirEntry* entry = dir->Next())
    {
        const char* name = entry->GetName();
        const zulFileInfo info = GetFileInfo(Join(search.c_str(), name).c_str());
        // Links are passed over (a loop or a way out of the folder), and so
        // is what is not a plain file (a FIFO would block its reader).
        if (info.isLink)
            continue;
        if (info.isRegular)
        {
            list.Add(zulStr((relative + name).c_str()));
        }
        else if (info.isDirectory && name[0] != '.' && !noRecursion)
        {
            ListDirectory(list, (relative + name + "/").c_str(), baseFolder, noRecursion);
        }
    }
}

void zulPlatformFile::ListFilesRecursive(zulArray<zulStr>& list, const char* pattern, const char* baseFolder,
                                         bool prefixMatch, bool noRecursion)
{
    const std::string needle = pattern ? pattern : "";
    // Breadth first: folders are visited in the order they were found.
    std::vector<std::pair<std::string, std::string>> work;
    work.reserve(512);
    work.emplace_back(baseFolder ? baseFolder : "", "");
    for (size_t i = 0; i < work.size(); ++i)
    {
        const std::string full = work[i].first;
        const std::string relative = work[i].second;
        ScopedDirectory dir(full);
        if (!dir)
            continue;
        while (zulPlatformDirEntry* entry = dir->Next())
        {
            const char* name = entry->GetName();
            const std::string path = Join(full.c_str(), name);
            const zulFileInfo info = GetFileInfo(path.c_str());
            if (info.isLink)
                continue;
            if (info.isDirectory)
            {
                if (name[0] != '.' && !noRecursion)
                    work.emplace_back(path + "/", relative + name + "/");
                continue;
            }
            if (!info.isRegular)
                continue;
            const std::string candidate = relative + name;
            if (needle.empty())
                continue;
            const bool taken = prefixMatch ? candidate.compare(0, needle.size(), needle) == 0
                                           : candidate.find(needle) != std::string::npos;
            if (taken)
                list.Add(zulStr(candidate.c_str()));
        }
    }
}

bool zulPlatformFile::CopyFile(const char* destination, const char* source)
{
    zulFileHandle* in = OpenRead(source, false);
    if (!in)
        return false;
    zulFileHandle* out = OpenWrite(destination, false);
    if (!out)
    {
        delete in;
        return false;
    }

    bool ok = true;
    const i64 length = in->Length();
    if (length < 0)
    {
        ok = false;
    }
    else if (length > 0)
    {
        const u64 scratchSize =
            static_cast<u64>(length) < ZUL_FILE_CHUNK ? static_cast<u64>(length) : ZUL_FILE_CHUNK;
        u8* pScratch = static_cast<u8*>(std::malloc(scratchSize));
        zulAssert(pScratch);
        if (!pScratch)
            ok = false;
        u64 left = static_cast<u64>(length);
        while (ok && left > 0)
        {
            const u64 chunk = left < scratchSize ? left : scratchSize;
            // A short read (the source shrank) is as much a failure as an
            // error: the copy would be incomplete.
            ok = in->Read(pScratch, chunk) && out->Write(pScratch, chunk);
            left -= chunk;
        }
        std::free(pScratch);
    }
    delete in;
    delete out;
    // Never leave a partial copy that looks like a good one.
    if (!ok)
        Delete(destination);
    return ok;
}

namespace
{
// Reads the whole file at path into a zeroed buffer from allocate, one byte
// longer than the file so text can be used as a C string. Returns the size
// (the buffer in *ppOut only when it is above 0), or -1 when the file cannot
// be opened or read: a partial buffer never reaches a caller that only checks
// for -1.
i64 ReadWhole(zulPlatformFile& files, const char* path, u8* (*allocate)(size_t), void (*release)(u8*),
              u8** ppOut)
{
    *ppOut = nullptr;
    zulFileHandle* file = files.OpenRead(path, false);
    if (!file)
        return -1;
    i64 size = file->Length();
    if (size > 0)
    {
        u8* buffer = allocate(static_cast<size_t>(size) + 1);
        zulAssert(buffer);
        if (buffer && file->Read(buffer, static_cast<u64>(size)))
            *ppOut = buffer;
        else
        {
            release(buffer);
            size = -1;
        }
    }
    delete file;
    return size;
}
} // namespace

i64 zulPlatformFile::ReadFile(const char* path, u8** ppDest)
{
    zulAssert(ppDest);
    if (!ppDest)
        return -1;
    return ReadWhole(
        *this, path, [](size_t bytes) { return static_cast<u8*>(std::calloc(bytes, 1)); },
        [](u8* buffer) { std::free(buffer); }, ppDest);
}

i64 zulPlatformFile::ReadFileToPtr(const char* path, std::unique_ptr<u8[]>* pDest)
{
    zulAssert(pDest);
    if (!pDest)
        return -1;
    u8* pRead = nullptr;
    const i64 size = ReadWhole(
        *this, path, [](size_t bytes) { return new u8[bytes](); }, [](u8* buffer) { delete[] buffer; },
        &pRead);
    if (size > 0)
        pDest->reset(pRead);
    return size;
}
