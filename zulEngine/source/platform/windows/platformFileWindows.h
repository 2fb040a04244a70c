// Windows bodies of the file layer: Win32 file handles, the file-system
// primitives and the directory iterator. Paths arrive as UTF-8 with either
// slash and reach the system as UTF-16 with backslashes.
#pragma once
#include <string>

#include "zulEngine/source/platform/generic/directoryGeneric.h"
#include "zulEngine/source/platform/platformFile.h"

class zulFileHandleWindows : public zulFileHandle
{
public:
    explicit zulFileHandleWindows(void* handle) : m_handle(handle) {}
    ~zulFileHandleWindows() override;
    i64 Tell() override;
    bool Seek(i64 position) override;
    bool SeekFromEnd(i64 offset) override;
    bool Read(void* buffer, u64 size, u64* countOut = nullptr) override;
    bool Write(const void* buffer, u64 size, u64* countOut = nullptr) override;
    bool IsValid() const override;

private:
    void* m_handle;
};

class zulPlatformFileWindows : public zulPlatformFile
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
    bool DirectoryExists(const char* path) override;
    bool CreateDirectory(const char* path) override;
    bool RemoveDirectory(const char* path) override;
    bool Move(const char* destination, const char* source) override;

    // Every '/' turned into a backslash, then UTF-8 to UTF-16; null or empty
    // gives an empty string.
    static std::wstring ToWidePath(const char* path);
    // UTF-8 to UTF-16 unchanged otherwise; null or empty gives an empty string.
    static std::wstring ToWide(const char* text);
    // UTF-16 to UTF-8.
    static std::string FromWide(const wchar_t* text);
};

class zulPlatformDirectoryWindows : public zulPlatformDirectoryGeneric
{
public:
    ~zulPlatformDirectoryWindows() override;
    bool Open(const char* path) override;
    zulPlatformDirEntry* Next() override;

private:
    void EndSearch() override;

    void* m_find = nullptr; // null when no search is open
    std::wstring m_pattern;
};
