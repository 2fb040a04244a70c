// POSIX bodies of the file layer: file-descriptor handles, the file-system
// primitives and the directory iterator. Paths arrive as UTF-8 with either
// slash and are used with '/' only.
#pragma once
#include <dirent.h>

#include <string>

#include "zulEngine/source/platform/generic/directoryGeneric.h"
#include "zulEngine/source/platform/platformFile.h"

class zulFileHandlePosix : public zulFileHandle
{
public:
    zulFileHandlePosix(int fd, bool writable) : m_fd(fd), m_bWritable(writable) {}
    ~zulFileHandlePosix() override;
    i64 Tell() override;
    bool Seek(i64 position) override;
    bool SeekFromEnd(i64 offset) override;
    bool Read(void* buffer, u64 size, u64* countOut = nullptr) override;
    bool Write(const void* buffer, u64 size, u64* countOut = nullptr) override;
    bool IsValid() const override { return m_fd >= 0; }

private:
    int m_fd;
    bool m_bWritable;
};

class zulPlatformFilePosix : public zulPlatformFile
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

    // Every backslash turned into '/'; null gives an empty path.
    static std::string ToNativePath(const char* path);
};

class zulPlatformDirectoryPosix : public zulPlatformDirectoryGeneric
{
public:
    ~zulPlatformDirectoryPosix() override;
    bool Open(const char* path) override;
    zulPlatformDirEntry* Next() override;

private:
    void EndSearch() override;

    DIR* m_pDir = nullptr;
    std::string m_path;
};
