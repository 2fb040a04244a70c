// User data: writes and reads sets of files in the user folder on the
// background thread "save_thread" and reports completion through the events
// "OnAsyncSave" and "OnAsyncLoad" of the service's own event table. One
// request runs at a time; a second request waits for the first. The caller
// owns the request list and must not touch it until the completion event.
// Reached as zulPlatform::cUserData; the platform application starts it.
//
// Usage:
//   zulPlatformUserData::RequestList list;          // 16 entries
//   list[0].fileName = "saves/slot1.bin"; list[0].data = buf; list[0].size = n;
//   zulPlatformUserData::Events().Add("OnAsyncSave", this, &cMenu::OnSaved);
//   zulPlatform::cUserData->AsyncSave(0, &list);
//   // cMenu::OnSaved(RequestList*& list, const int* user): each entry's done
//   // flag tells whether that file was written (or read).
#pragma once
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/delegate.h"
#include "zulEngine/source/common/heapAllocator.h"
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"

class zulPlatformUserData
{
public:
    struct userDataInfo_s
    {
        zulSharedPtr<u8> data;
        u64 size = 0;
        // Relative to the user folder; '/' separates folders. Names that would
        // leave the user folder ("..", a leading separator, a drive) are refused.
        zulStr fileName;
        // Set for each entry that was read (load) or written (save) in full.
        bool done = false;
    };
    typedef zulStaticArray<userDataInfo_s, 16, zulHeapAllocator> RequestList;
    // The argument list of the completion events.
    typedef zulDelegateCallableWith<RequestList*&, const int*> Callable;

    virtual ~zulPlatformUserData() {}
    virtual void Init() = 0;
    virtual bool IsSupported() { return true; }
    virtual bool HasRequest() = 0;
    virtual bool IsSaving() = 0;
    virtual bool IsLoading() = 0;
    // Blocks while a request is pending.
    virtual void WaitIdle() = 0;
    virtual void Update() {}
    // False when the service is not initialised. Entries with an empty file
    // name are skipped.
    virtual bool AsyncSave(int user, RequestList* list) = 0;
    virtual bool AsyncLoad(int user, RequestList* list) = 0;

    // The service's event table ("OnAsyncSave", "OnAsyncLoad").
    static zulDelegateMap& Events();
};

namespace zulPlatform
{
extern zulPlatformUserData* cUserData;
}
