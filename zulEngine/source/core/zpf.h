// The package file system: every data file of the game is read through the
// one static object zul::cPakFile. Packages are zip archives (.zpf); mounting
// indexes their entries by lower-case name and the most recently mounted
// package wins a lookup. With the cvar "developer" on, loose files under
// zf_basepath are found before packaged ones. Mounting also feeds the archive
// key (SHA-1 over the zip metadata) that network peers compare.
//
// Usage:
//   zul::cPakFile->LoadZipFile("vantor.zpf", ZPF_KIND_MAIN, true);
//   void* data; i64 size = zul::cPakFile->ReadFile("scripts/main.txt", &data, zulMemTag::Static);
//   if (size >= 0) { ...; zulTaggedMemory::Free(data, __FILE__, __LINE__); }
#pragma once
#include <mutex>

#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/hash.h"
#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/core/unzip.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/common/threads.h"

class zulMemoryTag;

enum : u8
{
    ZPF_KIND_ADDON = 0,
    ZPF_KIND_MAIN = 1
};

// Listing modes of GetMatchingFilesRecursive / MatchEntries.
enum : int
{
    ZPF_MATCH_CONTAINS = 0,
    ZPF_MATCH_PREFIX = 1
};

class zulPakFile
{
public:
    virtual ~zulPakFile() {}
    virtual void Shutdown() = 0;
    // True when the package was mounted. A main package that cannot be
    // opened is a fatal error; an add-on is skipped with a warning.
    virtual bool LoadZipFile(const char* name, u8 kind, bool inBaseFolder) = 0;
    virtual void RemoveFile(const char* path, u8 kind) = 0;
    // The whole file in a new zero-terminated block of size + 1 bytes under
    // the caller's tag; the caller owns it and frees it with
    // zulTaggedMemory::Free. Returns the size, or -1 (and no data) when the
    // file is missing or damaged.
    virtual i64 ReadFile(const char* name, void** data, zulMemoryTag& tag) = 0;
    virtual bool FileExists(const char* name) = 0;
    virtual void GetMatchingFilesRecursive(zulStrArray& list, const char* pattern, int mode,
                                           bool folderOnly) = 0;
    virtual void Init() = 0;
    virtual void WrapUp() = 0;
    virtual const char* GetArchiveHash() = 0;
    virtual void RestartHash() = 0;
    virtual void GetModList(zulStr& out, char separator) = 0;
    virtual void GetMatchingFiles(zulStrArray& list, const char* pattern, bool folderOnly) = 0;
};

class zulPakFileLocal : public zulPakFile
{
public:
    struct file_t
    {
        char name[512];
        u32 centralPosition;
        UnzipEntryInfo info;
        // The block handed out by the last read while its holder keeps it;
        // tagged memory clears this pointer when the block is freed.
        void* cachedData;
    };

    struct archive_t
    {
        UnzipFile* zip;
        u32 entryCount;
        char path[512];
        u8 kind;
        zulTMap<file_t, zulStr>* files;
        archive_t* next;
    };

    zulPakFileLocal();
    ~zulPakFileLocal() override;

    void Shutdown() override;
    bool LoadZipFile(const char* name, u8 kind, bool inBaseFolder) override;
    void RemoveFile(const char* path, u8 kind) override;
    i64 ReadFile(const char* name, void** data, zulMemoryTag& tag) override;
    bool FileExists(const char* name) override;
    void GetMatchingFilesRecursive(zulStrArray& list, const char* pattern, int mode,
                                   bool folderOnly) override;
    void Init() override;
    void WrapUp() override;
    const char* GetArchiveHash() override;
    void RestartHash() override;
    void GetModList(zulStr& out, char separator) override;
    void GetMatchingFiles(zulStrArray& list, const char* pattern, bool folderOnly) override;

    void AddArchiveHash(const UnzipEntryInfo& info);
    void MatchEntries(zulStrArray& list, const char* pattern, int mode, bool folderOnly);

    // Loose-file names must stay inside the base folder: no "..", no leading
    // separator, no drive prefix.
    static bool IsSafeLooseName(const char* name);

private:
    // A new, empty hash of the archives, not yet wrapped up.
    void ResetHash();
    void FreeArchive(archive_t* archive);
    i64 ReadLooseFile(const char* name, void** data, zulMemoryTag& tag, bool* found);
    i64 ReadEntry(archive_t* archive, file_t& file, void** data, zulMemoryTag& tag);

    archive_t* m_pLastArchive = nullptr;
    zulHash* m_pArchiveHash = nullptr;
    bool m_bWrappedUp = false;
    // A member, not a platform handle: nothing to free, also when the
    // process-wide object is destroyed after the thread services.
    std::mutex m_mutex;
    archive_t* m_pArchives = nullptr;
    zulStr m_hashText;
};

namespace zul
{
extern zulPakFileLocal* cPakFile;
// Reads a whole packaged file for the configuration files (zulConfigFiles):
// its size, or -1 (and no data) when no package holds it.
i64 ReadPackageFileForConfig(const char* name, char** data);
} // namespace zul
