// Tagged memory: the heap of engine objects, the package file system, the
// parser, the script engine and the classic game code. Every block carries a
// 96-byte header naming its memory tag; a tag is a named group of blocks that
// can be freed as a whole (Purge). One recursive mutex serialises everything,
// so any thread may allocate and free.
//
// Usage: char* p = (char*)ZUL_MALLOC(64, zulTag_Auto);
//        ZUL_FREE(p);
//        zulTaggedMemory::Purge(zulTag_Auto, __FILE__, __LINE__);  // end of frame
#pragma once
#include <cstddef>
#include <mutex>

#include "zulEngine/source/common/ztypes.h"

class zulMemoryTag;
class zulStatGroup;
class zulStatMemoryCounter;

// Lies at the start of the 96 bytes in front of every tagged block.
struct zulMemBlock
{
    u32 magic;
    i32 tagIndex;
    u64 serial;
    u64 size;
    zulMemoryTag* tag;
    void** owner; // set to null when the block goes away
    zulMemBlock* prev;
    zulMemBlock* next;
    u8 keep; // survives Purge
    void (*destructor)(void* element);
    u64 dwCtorCount;
    u64 dwCtorSize;
};

class zulMemoryTag
{
public:
    // A tag made at run time or by a static initialiser elsewhere: takes the
    // next index and joins the global list.
    explicit zulMemoryTag(const char* name);
    // The built-in tags: constant-initialised, so they are usable by other
    // static initialisers whatever the link order.
    constexpr zulMemoryTag(const char* name, i32 index, zulMemoryTag* nextTag)
        : m_name(name), m_index(index), m_nextTag(nextTag)
    {
    }
    // Leaves the global list (tags normally live for the whole process).
    ~zulMemoryTag();
    zulMemoryTag(const zulMemoryTag&) = delete;
    zulMemoryTag& operator=(const zulMemoryTag&) = delete;

    const char* Name() const { return m_name; }
    i32 Index() const { return m_index; }
    u64 Serial() const { return m_serial; }
    i32 AllocationCount() const { return m_allocCount; }
    // Live bytes (low 32 bits of each size), the tag's memory statistic.
    i32 MemoryStat() const { return m_stat; }
    zulMemBlock* FirstBlock() const { return m_first; }
    zulMemoryTag* NextTag() const { return m_nextTag; }
    static zulMemoryTag* FirstTag();

private:
    friend class zulTaggedMemory;
    const char* m_name;
    zulMemBlock* m_first = nullptr;
    i32 m_index;
    u64 m_serial = 0;
    i32 m_allocCount = 0;
    i32 m_stat = 0;
    zulMemoryTag* m_nextTag;
    // The "taggedmem" counter mirroring m_stat; made by the constructor, or
    // at start-up for the built-in tags.
    zulStatMemoryCounter* m_pStat = nullptr;
};

extern zulMemoryTag zulTag_Sound;
extern zulMemoryTag zulTag_Static;
extern zulMemoryTag zulTag_Auto;
extern zulMemoryTag zulTag_Object;
extern zulMemoryTag zulTag_Script;
extern zulMemoryTag zulTag_Mission;

class zulTaggedMemory
{
public:
    static constexpr u32 kMagic = 0x3151983;
    static constexpr size_t kHeaderSize = 96;

    // The memory is not cleared. file and line name the caller for messages.
    static void* Malloc(size_t size, zulMemoryTag& tag, const char* file, int line);
    // Null allocates; size 0 frees and returns null; otherwise moves the
    // block into tag with the new size.
    static void* Realloc(void* ptr, size_t size, zulMemoryTag& tag, const char* file, int line);
    static void Free(void* ptr, const char* file, int line);
    // Frees every block of the tag except those with keep set.
    static void Purge(zulMemoryTag& tag, const char* file, int line);
    static zulMemBlock* GetBlock(void* ptr, const char* file, int line);
    static void CallDestructors(zulMemBlock* block, void* data);
    static std::recursive_mutex& GetMutex();
    // "stat taggedmem": one memory counter per tag, named after it.
    static zulStatGroup& GetStatGroup();
    // Gives a tag its counter (once) and copies the tag's live bytes into it.
    static void AttachStat(zulMemoryTag& tag);
    static void SyncStat(zulMemoryTag& tag);
};

#define ZUL_MALLOC(size, tag) zulTaggedMemory::Malloc((size), (tag), __FILE__, __LINE__)
#define ZUL_REALLOC(ptr, size, tag) zulTaggedMemory::Realloc((ptr), (size), (tag), __FILE__, __LINE__)
#define ZUL_FREE(ptr) zulTaggedMemory::Free((ptr), __FILE__, __LINE__)
