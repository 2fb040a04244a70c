// The portable user-data service and its save thread, over the file system
// object; see platform/userData.h for the interface.
#pragma once
#include <atomic>

#include "zulEngine/source/common/async.h"
#include "zulEngine/source/platform/userData.h"

class zulGenericSaveThread : public zulWorkThread
{
public:
    int Run() override;

    // Written only while the thread is idle.
    zulPlatformUserData::RequestList* m_pList = nullptr;
    std::atomic<i32> m_mode{-1}; // -1 none, 0 save, 1 load
    i32 m_user = 0;

private:
    // Loads or saves each named entry of the list (entry.done tells which
    // worked), then broadcasts the list's event.
    void Process(bool save);
};

class zulPlatformUserDataGeneric : public zulPlatformUserData
{
public:
    explicit zulPlatformUserDataGeneric(zulGenericSaveThread& thread) : m_thread(thread) {}

    void Init() override;
    bool HasRequest() override;
    bool IsSaving() override;
    bool IsLoading() override;
    void WaitIdle() override;
    bool AsyncSave(int user, RequestList* list) override;
    bool AsyncLoad(int user, RequestList* list) override;

    bool IsInitialized() const { return m_initialized; }

private:
    bool Request(int user, RequestList* list, i32 mode);

    zulGenericSaveThread& m_thread;
    bool m_initialized = false;
};

namespace zulUserData
{
// True when a request's file name stays inside the user folder: not empty, no
// ".." part, no leading separator, no drive prefix.
bool IsSafeFileName(const char* name);
} // namespace zulUserData
