// The OS-neutral half of a folder walk: the entry record, the position count
// and Open, Close, Rewind, Tell and Seek over it. An OS body supplies Locate,
// Next (reporting each name through TakeEntry) and EndSearch, and releases its
// search in its own destructor.
#pragma once
#include <cstddef>

#include "zulEngine/source/common/directory.h"

class zulPlatformDirEntryGeneric : public zulPlatformDirEntry
{
public:
    const char* GetName() const override { return m_name; }
    char m_name[ZUL_DIR_NAME_SIZE] = {};
};

class zulPlatformDirectoryGeneric : public zulPlatformDirectory
{
public:
    bool Open(const char* path) override;
    void Close() override;
    void Rewind() override;
    i64 Tell() override;
    void Seek(i64 position) override;

protected:
    // Checks that path (neither null nor empty) is a folder and keeps what
    // Next needs to walk it; 0, or ENOENT or ENOTDIR.
    virtual int Locate(const char* path) = 0;
    // Releases the OS search, if one is open.
    virtual void EndSearch() = 0;
    // Back to the start of a fresh walk (after Open).
    void Restart();
    // The walk has ended: no further entries.
    void MarkEnd();
    // Counts the entry and keeps its name, cut at a UTF-8 character boundary
    // when longer than the field.
    zulPlatformDirEntry* TakeEntry(const char* name, size_t length);

    zulPlatformDirEntryGeneric m_entry;
    i64 m_position = 0;
};
