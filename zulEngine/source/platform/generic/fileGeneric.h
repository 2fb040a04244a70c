// The OS-neutral half of the file layer. zulFileHandleGeneric runs the chunked
// Read/Write loops over one-chunk OS calls; zulPlatformFileGeneric checks the
// paths and answers the file/folder questions from one attribute query, so an
// OS body (posix/, windows/) supplies only the system calls.
#pragma once
#include "zulEngine/source/common/platformFile.h"

class zulFileHandleGeneric : public zulFileHandle
{
public:
    bool Read(void* buffer, u64 size, u64* countOut = nullptr) override;
    bool Write(const void* buffer, u64 size, u64* countOut = nullptr) override;

protected:
    // Move at most size (<= ZUL_FILE_CHUNK) bytes, setting *count to the
    // number moved (0 at the end of the file); false on an error.
    virtual bool ReadChunk(void* dest, u64 size, u64* count) = 0;
    virtual bool WriteChunk(const void* src, u64 size, u64* count) = 0;

private:
    bool Transfer(u8* data, u64 size, u64* countOut, bool writing);
};

class zulPlatformFileGeneric : public zulPlatformFile
{
public:
    bool Exists(const char* path) override;
    u64 GetFileSize(const char* path) override;
    bool Delete(const char* path) override;
    bool IsReadOnly(const char* path) override;
    bool SetReadOnly(const char* path, bool readOnly) override;
    zulFileInfo GetFileInfo(const char* path) override;
    zulFileHandle* OpenRead(const char* path, bool shareWrite = false) override;
    zulFileHandle* OpenWrite(const char* path, bool append = false) override;
    zulFileHandle* OpenWriteTemporary(const char* path) override;
    bool DirectoryExists(const char* path) override;
    bool CreateDirectory(const char* path) override;
    bool RemoveDirectory(const char* path) override;
    bool Move(const char* destination, const char* source) override;
    bool Replace(const char* target, const char* finished) override;

protected:
    // The OS calls. Every path given is neither null nor empty.
    // Fills info for an existing file or folder; false when there is none.
    virtual bool QueryPath(const char* path, zulFileInfo& info) = 0;
    virtual bool DeletePath(const char* path) = 0;
    virtual bool SetReadOnlyPath(const char* path, bool readOnly) = 0;
    virtual zulFileHandle* OpenReadPath(const char* path, bool shareWrite) = 0;
    // Opens for writing, truncating unless append; the caller seeks to the end.
    virtual zulFileHandle* OpenWritePath(const char* path, bool append) = 0;
    // Opens a write temporary as OpenWriteTemporary says.
    virtual zulFileHandle* OpenTemporaryPath(const char* path) = 0;
    // Creates one folder; *existed tells whether the failure was an existing entry.
    virtual bool CreateDirectoryPath(const char* path, bool* existed) = 0;
    // Tries to remove an empty folder; RemoveDirectory checks the outcome.
    virtual void RemoveDirectoryPath(const char* path) = 0;
    // Moves without replacing an existing destination.
    virtual bool MovePath(const char* destination, const char* source) = 0;
    // Flushes finished to the disk, then renames it over target.
    virtual bool ReplacePath(const char* target, const char* finished) = 0;
};
