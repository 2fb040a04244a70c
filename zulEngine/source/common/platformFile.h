// Disk access for the whole engine: one file-system object, zulPlatform::cFile,
// opens files as zulFileHandle objects, answers questions about paths, makes and
// removes folders, iterates folders and offers whole-file operations (read into
// memory, copy, list a tree). Paths are UTF-8 with either slash; each OS body
// turns them into its native form just before the system call. Every transfer
// between memory and a file goes in chunks of at most ZUL_FILE_CHUNK bytes.
//
// Usage:
//   zulFileHandle* f = zulPlatform::cFile->OpenWrite("save/a.bin", false);
//   if (f) { f->Write(data, size); delete f; }          // delete closes
//   u8* p; i64 n = zulPlatform::cFile->ReadFile("a.txt", &p);  // free(p)
#pragma once
#include <memory>

#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/common/directory.h"

// Largest piece moved between memory and a file in one system call.
constexpr u64 ZUL_FILE_CHUNK = 1048576;

// An open file. Made by zulPlatformFile::OpenRead/OpenWrite, owned and deleted
// by the caller; deleting flushes and closes the file.
class zulFileHandle
{
public:
    virtual ~zulFileHandle() {}
    // Current position; -1 on a system error.
    virtual i64 Tell() = 0;
    // Moves to the position from the start; true on success.
    virtual bool Seek(i64 position) = 0;
    // Moves relative to the end (offset is usually 0 or negative).
    virtual bool SeekFromEnd(i64 offset) = 0;
    // Reads in chunks until size bytes arrived or the file ends. A failing
    // system read gives false. Otherwise: with count out, true (count tells how
    // many arrived); without it, true only when all size bytes arrived.
    virtual bool Read(void* buffer, u64 size, u64* countOut = nullptr) = 0;
    // The same rules with writes.
    virtual bool Write(const void* buffer, u64 size, u64* countOut = nullptr) = 0;
    // Formatted text, cut at 2047 characters; true when every byte was written.
    virtual bool Printf(const char* format, ...);
    // Length of the file; the position is left where it was.
    virtual i64 Length();
    virtual bool IsValid() const = 0;
};

// Deletes (and so closes) a handle when it goes out of scope.
class zulScopedFileHandle
{
public:
    explicit zulScopedFileHandle(zulFileHandle* handle) : m_pHandle(handle) {}
    ~zulScopedFileHandle() { delete m_pHandle; }
    zulScopedFileHandle(const zulScopedFileHandle&) = delete;
    zulScopedFileHandle& operator=(const zulScopedFileHandle&) = delete;
    zulFileHandle* operator->() const { return m_pHandle; }
    zulFileHandle* Get() const { return m_pHandle; }
    explicit operator bool() const { return m_pHandle != nullptr; }

private:
    zulFileHandle* m_pHandle;
};

struct zulFileInfo
{
    u64 size = 0; // 0 for folders
    bool isDirectory = false;
    bool isReadOnly = false;
    // The path itself is a link (the other fields describe its target).
    bool isLink = false;
    // A plain file: not a folder, a FIFO or a device.
    bool isRegular = false;
};

// The file-system interface. Slots 0-11 and 22 are OS bodies; the rest are
// written once over them (generic/fileOperations.cpp).
class zulPlatformFile
{
public:
    virtual ~zulPlatformFile();

    // True when the path exists and is not a folder.
    virtual bool Exists(const char* path) = 0;
    // Size of a file; 0 for a folder or a missing path.
    virtual u64 GetFileSize(const char* path) = 0;
    virtual bool Delete(const char* path) = 0;
    virtual bool IsReadOnly(const char* path) = 0;
    virtual bool SetReadOnly(const char* path, bool readOnly) = 0;
    // All zero when the path does not exist.
    virtual zulFileInfo GetFileInfo(const char* path) = 0;
    // Opens an existing file for reading; null when it cannot be opened.
    virtual zulFileHandle* OpenRead(const char* path, bool shareWrite = false) = 0;
    // Append opens or creates and seeks to the end; otherwise creates or truncates.
    virtual zulFileHandle* OpenWrite(const char* path, bool append = false) = 0;
    // Opens "<target>.tmp", the file written whole and then renamed over its
    // target, anew and empty. Whatever was left at that name is never
    // written through or waited on: a link, a FIFO or a device there is
    // removed (with a warning) and a new plain file made in its place; a
    // folder there fails the open.
    virtual zulFileHandle* OpenWriteTemporary(const char* path) = 0;
    // True for an existing folder; an empty path is true.
    virtual bool DirectoryExists(const char* path) = 0;
    // Creates one folder; true also when it already exists.
    virtual bool CreateDirectory(const char* path) = 0;
    // Removes an empty folder; true when no folder of that path exists afterwards.
    virtual bool RemoveDirectory(const char* path) = 0;

    // One directory iteration per file-system object at a time.
    virtual bool OpenDirectory(const char* path);
    virtual bool ReadDirectory();
    virtual void CloseDirectory();
    // The current entry's name (empty before the first entry).
    virtual zulStr GetDirectoryEntryName();
    virtual void RewindDirectory();
    virtual i64 TellDirectory();
    virtual void SeekDirectory(i64 position);

    // Deletes every file directly inside the folder; sub-folders stay.
    virtual void DeleteFilesInDirectory(const char* folder);
    // Breadth-first walk below baseFolder; adds the relative paths of files
    // that contain pattern (prefixMatch: that begin with it).
    virtual void ListFilesRecursive(zulArray<zulStr>& list, const char* pattern, const char* baseFolder,
                                    bool prefixMatch, bool noRecursion);
    // Adds relativeFolder + name of every file in baseFolder + relativeFolder,
    // descending into folders whose name does not begin with '.'.
    virtual void ListDirectory(zulArray<zulStr>& list, const char* relativeFolder, const char* baseFolder,
                               bool noRecursion);
    // Moves or renames; fails when the destination exists.
    virtual bool Move(const char* destination, const char* source) = 0;
    // Puts a finished file in the place of target in one step, its bytes on
    // the disk first: a power cut leaves the old file or the whole new one,
    // never an empty one under the real name.
    virtual bool Replace(const char* target, const char* finished) = 0;
    // False when anything fails; a failed copy leaves no destination behind.
    virtual bool CopyFile(const char* destination, const char* source);
    // As ReadFile, into a buffer from new[] that replaces the holder's previous one.
    virtual i64 ReadFileToPtr(const char* path, std::unique_ptr<u8[]>* pDest);
    // Whole file into a new zero-terminated buffer of size + 1 bytes (release
    // with free). Returns the size; 0 (and no buffer) for an empty file; -1 and
    // a null buffer when the file cannot be opened or read in full.
    virtual i64 ReadFile(const char* path, u8** ppDest);

protected:
    zulPlatformDirectory* m_pDirectory = nullptr;
    zulPlatformDirEntry* m_pEntry = nullptr;
    bool m_bDirectoryOpened = false;
};

namespace zulPlatform
{
extern zulPlatformFile* cFile;
}
