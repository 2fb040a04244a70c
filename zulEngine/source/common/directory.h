// Folder iteration, one object per walk. Objects come from the one registered
// factory (zulPlatformDirectoryFactoryBase::Create), so portable code never
// names the OS class. The iterator follows the C library's error convention:
// each operation sets errno to 0 first and reports errors through it.
//
// Usage:
//   zulPlatformDirectory* d = zulPlatformDirectoryFactoryBase::Create();
//   if (d->Open("maps"))
//       while (zulPlatformDirEntry* e = d->Next()) use(e->GetName());
//   d->Close();                                          // also deletes d
#pragma once
#include "zulEngine/source/common/ztypes.h"

// Entry names are kept in a fixed field; longer names are cut at a UTF-8
// character boundary.
constexpr int ZUL_DIR_NAME_SIZE = 260;

class zulPlatformDirEntry
{
public:
    virtual ~zulPlatformDirEntry() {}
    virtual const char* GetName() const = 0;
};

class zulPlatformDirectory
{
public:
    virtual ~zulPlatformDirectory() {}
    // Null path: EFAULT; empty: ENOTDIR; missing: ENOENT; not a folder: ENOTDIR.
    virtual bool Open(const char* path) = 0;
    // The next entry ("." and ".." included), or null at the end.
    virtual zulPlatformDirEntry* Next() = 0;
    // Closes the walk and deletes the object.
    virtual void Close() = 0;
    virtual void Rewind() = 0;
    // 0 before the first entry, then the entries returned so far; -1 at the end.
    virtual i64 Tell() = 0;
    // Below -1: EINVAL; -1: to the end; otherwise rewinds and steps forward.
    virtual void Seek(i64 position) = 0;
};

class zulPlatformDirectoryFactoryBase
{
public:
    virtual ~zulPlatformDirectoryFactoryBase() {}
    virtual zulPlatformDirectory* Make() = 0;
    // A new directory object from the registered factory.
    static zulPlatformDirectory* Create();

protected:
    static zulPlatformDirectoryFactoryBase* pInstance;
};

// One static instance of this registers the OS directory class.
template <class T> class zulPlatformDirectoryFactory : public zulPlatformDirectoryFactoryBase
{
public:
    zulPlatformDirectoryFactory() { pInstance = this; }
    ~zulPlatformDirectoryFactory() override
    {
        if (pInstance == this)
            pInstance = nullptr;
    }
    zulPlatformDirectory* Make() override { return new T; }
};
