// Windows bodies of the file layer: Win32 file handles, the file-system
// primitives and the directory iterator. Paths arrive as UTF-8 with either
// slash and reach the system as UTF-16 with backslashes.
#pragma once
#include <string>

#include "zulEngine/source/platform/generic/directoryGeneric.h"
#include "zulEngine/source/platform/generic/fileGeneric.h"

class zulFileHandleWindows : public zulFileHandleGeneric
{
public:
    explicit zulFileHandleWindows(void* handle) : m_handle(handle) {}
    ~zulFileHandleWindows() override;
    i64 Tell() override;
    bool Seek(i64 position) override;
    bool SeekFromEnd(i64 offset) override;
    bool IsValid() const override;

protected:
    bool ReadChunk(void* dest, u64 size, u64* count) override;
    bool WriteChunk(const void* src, u64 size, u64* count) override;

private:
    void* m_handle;
};

class zulPlatformFileWindows : public zulPlatformFileGeneric
{
public:
    // Every '/' turned into a backslash, then UTF-8 to UTF-16; null or empty
    // gives an empty string.
    static std::wstring ToWidePath(const char* path);
    // UTF-8 to UTF-16 unchanged otherwise; null or empty gives an empty string.
    static std::wstring ToWide(const char* text);
    // UTF-16 to UTF-8.
    static std::string FromWide(const wchar_t* text);
    // A handle of a new, empty write temporary at the path (read: also for
    // reading), as zulPlatformFile::OpenWriteTemporary says; invalid when it
    // cannot be made.
    static void* OpenTemporaryHandle(const char* path, bool read);

protected:
    bool QueryPath(const char* path, zulFileInfo& info) override;
    bool DeletePath(const char* path) override;
    bool SetReadOnlyPath(const char* path, bool readOnly) override;
    zulFileHandle* OpenReadPath(const char* path, bool shareWrite) override;
    zulFileHandle* OpenWritePath(const char* path, bool append) override;
    zulFileHandle* OpenTemporaryPath(const char* path) override;
    bool CreateDirectoryPath(const char* path, bool* existed) override;
    void RemoveDirectoryPath(const char* path) override;
    bool MovePath(const char* destination, const char* source) override;
    bool ReplacePath(const char* target, const char* finished) override;
};

class zulPlatformDirectoryWindows : public zulPlatformDirectoryGeneric
{
public:
    ~zulPlatformDirectoryWindows() override;
    zulPlatformDirEntry* Next() override;

private:
    int Locate(const char* path) override;
    void EndSearch() override;

    void* m_find = nullptr; // null when no search is open
    std::wstring m_pattern;
};
