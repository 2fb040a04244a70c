// POSIX bodies of the file layer: file-descriptor handles, the file-system
// primitives and the directory iterator. Paths arrive as UTF-8 with either
// slash and are used with '/' only.
#pragma once
#include <dirent.h>

#include <string>

#include "zulEngine/source/platform/generic/directoryGeneric.h"
#include "zulEngine/source/platform/generic/fileGeneric.h"

class zulFileHandlePosix : public zulFileHandleGeneric
{
public:
    zulFileHandlePosix(int fd, bool writable) : m_fd(fd), m_bWritable(writable) {}
    ~zulFileHandlePosix() override;
    i64 Tell() override;
    bool Seek(i64 position) override;
    bool SeekFromEnd(i64 offset) override;
    bool IsValid() const override { return m_fd >= 0; }

protected:
    bool ReadChunk(void* dest, u64 size, u64* count) override;
    bool WriteChunk(const void* src, u64 size, u64* count) override;

private:
    int m_fd;
    bool m_bWritable;
};

class zulPlatformFilePosix : public zulPlatformFileGeneric
{
public:
    // Every backslash turned into '/'; null gives an empty path.
    static std::string ToNativePath(const char* path);
    // A descriptor of the plain file at the path, opened with the access
    // (O_RDONLY or O_RDWR); -1 with errno set for anything else (a FIFO is
    // refused without waiting for a writer).
    static int OpenRegularFile(const char* path, int access);
    // A descriptor of a new, empty write temporary at the path (access
    // O_WRONLY or O_RDWR), as zulPlatformFile::OpenWriteTemporary says; -1
    // with errno set when it cannot be made.
    static int OpenTemporaryFile(const char* path, int access);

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

class zulPlatformDirectoryPosix : public zulPlatformDirectoryGeneric
{
public:
    ~zulPlatformDirectoryPosix() override;
    zulPlatformDirEntry* Next() override;

private:
    int Locate(const char* path) override;
    void EndSearch() override;

    DIR* m_pDir = nullptr;
    std::string m_path;
};
