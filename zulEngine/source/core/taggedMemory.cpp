// Tagged memory: block headers, the per-tag block lists and the one
// recursive mutex.
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/linkedList.h"

#include <atomic>
#include <cstdlib>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/common/platformApp.h"

// DataOf and HeaderOf step by exactly kHeaderSize, so a larger struct would overlap the caller's
// data. As 96 is a multiple of 16, the data keeps whatever 16-byte alignment malloc gave the
// block.
static_assert(sizeof(zulMemBlock) <= zulTaggedMemory::kHeaderSize,
              "block header must fit in front of the block");

// Constant-initialised and linked at compile time: allocations made by other
// static initialisers find them ready.
zulMemoryTag zulTag_Mission("mission", 5, nullptr);
// The chain is written from its tail, so each tag points at one already defined; walked from
// zulTag_Sound, the indices run 0 to 5.
zulMemoryTag zulTag_Script("script", 4, &zulTag_Mission);
zulMemoryTag zulTag_Object("object", 3, &zulTag_Script);
zulMemoryTag zulTag_Auto("auto", 2, &zulTag_Object);
zulMemoryTag zulTag_Static("static", 1, &zulTag_Auto);
zulMemoryTag zulTag_Sound("sound", 0, &zulTag_Static);

namespace
{
zulMemoryTag* g_firstTag = &zulTag_Sound;
// Indices 0 to 5 belong to the built-in tags.
i32 g_nextTagIndex = 6;

using Lock = std::lock_guard<std::recursive_mutex>;

zulMemBlock* HeaderOf(void* ptr)
{
    return (zulMemBlock*)((char*)ptr - zulTaggedMemory::kHeaderSize);
}

void* DataOf(zulMemBlock* block)
{
    return (char*)block + zulTaggedMemory::kHeaderSize;
}

// With no application object yet, as in early static initialisers, this counts as running
// normally.
bool ShuttingDown()
{
    return zulPlatform::cApp && zulPlatform::cApp->IsShuttingDown();
}

void Unlink(zulMemBlock* block, zulMemoryTag& tag, zulMemBlock*& first)
{
    zul::UnlinkNode(first, block);
}
// The group and the built-in tags' counters exist at start-up.
struct TaggedMemoryStatsInit
{
    TaggedMemoryStatsInit()
    {
        Lock lock(zulTaggedMemory::GetMutex());
        // Tags constructed earlier at run time may already be in the list with a counter;
        // AttachStat returns at once for those.
        for (zulMemoryTag* tag = zulMemoryTag::FirstTag(); tag; tag = tag->NextTag())
            zulTaggedMemory::AttachStat(*tag);
    }
} s_taggedMemoryStatsInit;
} // namespace

zulMemoryTag::zulMemoryTag(const char* name) : m_name(name), m_index(0), m_nextTag(nullptr)
{
    Lock lock(zulTaggedMemory::GetMutex());
    // The index is taken under the lock, so two threads cannot get the same one. Indices are not
    // reused when a tag goes away.
    m_index = g_nextTagIndex++;
    // Append, so the list stays in construction order.
    zulMemoryTag** link = &g_firstTag;
    // Walks the links themselves rather than the tags, so the same store works for an empty list
    // and for the last tag's m_nextTag.
    while (*link)
        link = &(*link)->m_nextTag;
    *link = this;
    zulTaggedMemory::AttachStat(*this);
}

zulMemoryTag::~zulMemoryTag()
{
    Lock lock(zulTaggedMemory::GetMutex());
    if (m_pStat)
    {
        // The group holds a raw pointer to the counter, so it must be taken out of the group
        // before it is deleted.
        m_pStat->Unlink();
        delete m_pStat;
        m_pStat = nullptr;
    }
    for (zulMemoryTag** link = &g_firstTag; *link; link = &(*link)->m_nextTag)
        if (*link == this)
        {
            *link = m_nextTag;
            break;
        }
}

zulStatGroup& zulTaggedMemory::GetStatGroup()
{
    // Never destroyed: tags (and their counters) may go away during static
    // destruction after this function's statics would have.
    static zulStatGroup& group = *new zulStatGroup("Tagged Memory", "taggedmem");
    return group;
}

// Takes no lock itself; both callers in this file hold the mutex. The closing SyncStat picks up
// bytes allocated before the counter existed, while SyncStat was skipping the tag.
void zulTaggedMemory::AttachStat(zulMemoryTag& tag)
{
    if (tag.m_pStat)
        return;
    zulStatGroup& group = GetStatGroup();
    tag.m_pStat = new zulStatMemoryCounter(tag.Name(), &group);
    tag.m_pStat->SetEnabled(group.m_bEnabled);
    SyncStat(tag);
}

void zulTaggedMemory::SyncStat(zulMemoryTag& tag)
{
    if (tag.m_pStat)
        tag.m_pStat->m_bytes = tag.m_stat;
}

zulMemoryTag* zulMemoryTag::FirstTag()
{
    return g_firstTag;
}

std::recursive_mutex& zulTaggedMemory::GetMutex()
{
    // Created on first use, possibly from a static initialiser on any thread;
    // never destroyed, because blocks may be freed during static destruction.
    static std::atomic<std::recursive_mutex*> mutex{nullptr};
    static std::atomic<int> spin{0};
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees a fully constructed mutex.
    std::recursive_mutex* m = mutex.load(std::memory_order_acquire);
    if (m)
        return *m;
    int expected = 0;
    // A failed exchange overwrites expected with the current value, so it has to be reset to 0
    // before each retry.
    while (!spin.compare_exchange_weak(expected, 1, std::memory_order_acquire))
        expected = 0;
    // Looks again while holding the spin flag, because another thread may have created the mutex
    // in the meantime.
    m = mutex.load(std::memory_order_relaxed);
    if (!m)
    {
        m = new std::recursive_mutex;
        mutex.store(m, std::memory_order_release);
    }
    spin.store(0, std::memory_order_release);
    return *m;
}

namespace
{
// Files a block (header filled except the list and owner fields) into tag.
void FileBlock(zulMemBlock* block, size_t size, zulMemoryTag& tag, zulMemBlock*& first, u64& serial,
               i32& count, i32& stat)
{
    // Leaves keep and the destructor fields alone: Malloc sets them beforehand, and Realloc relies
    // on them surviving the move. The block goes to the head, so a tag's list runs from newest to
    // oldest.
    block->magic = zulTaggedMemory::kMagic;
    block->tagIndex = tag.Index();
    block->serial = ++serial;
    block->size = size;
    block->tag = &tag;
    block->owner = nullptr;
    block->prev = nullptr;
    block->next = first;
    if (first)
        first->prev = block;
    first = block;
    // Free, Purge and Realloc subtract with the same cast, so the sum balances even for sizes
    // above 32 bits.
    stat += (i32)(u32)size;
    ++count;
}
} // namespace

void* zulTaggedMemory::Malloc(size_t size, zulMemoryTag& tag, const char* file, int line)
{
    Lock lock(GetMutex());
    zulAssert(size > 0);
    zulMemBlock* block = nullptr;
    // Keeps the addition from wrapping: the largest size_t plus 96 would come out as 95, and
    // malloc would return a block far too small.
    if (size <= (size_t)-1 - kHeaderSize)
        block = (zulMemBlock*)malloc(size + kHeaderSize);
    if (!block)
        zulPlatform::cApp->Error("zulTaggedMemory::Malloc: failed on allocation of %llu bytes (%s:%d)",
                                 (unsigned long long)size, file, line);
    block->keep = 0;
    block->destructor = nullptr;
    block->dwCtorCount = 0;
    block->dwCtorSize = 0;
    FileBlock(block, size, tag, tag.m_first, tag.m_serial, tag.m_allocCount, tag.m_stat);
    SyncStat(tag);
    return DataOf(block);
}

void* zulTaggedMemory::Realloc(void* ptr, size_t size, zulMemoryTag& tag, const char* file, int line)
{
    Lock lock(GetMutex());
    if (!ptr)
        return Malloc(size, tag, file, line);
    if (size == 0)
    {
        Free(ptr, file, line);
        return nullptr;
    }
    zulMemBlock* block = GetBlock(ptr, file, line);
    zulMemoryTag* old = block->tag;
    // Uses the old size and the old tag, before FileBlock overwrites both. Moving a 100-byte block
    // to 40 bytes in another tag takes 100 from the first and adds 40 to the second.
    old->m_stat -= (i32)(u32)block->size;
    SyncStat(*old);
    // Must come before realloc, which may move the block and leave the neighbours' prev and next
    // pointing at released memory.
    Unlink(block, *old, old->m_first);
    // The owner's pointer may be stale after the move, so the link is dropped even if the address
    // stays the same; the caller has to set it again.
    if (block->owner)
        *block->owner = nullptr;
    block->owner = nullptr;
    zulMemBlock* moved = nullptr;
    if (size <= (size_t)-1 - kHeaderSize)
        moved = (zulMemBlock*)realloc(block, size + kHeaderSize);
    if (!moved)
        zulPlatform::cApp->Error("zulTaggedMemory::Realloc: failed on allocation of %llu bytes (%s:%d)",
                                 (unsigned long long)size, file, line);
    FileBlock(moved, size, tag, tag.m_first, tag.m_serial, tag.m_allocCount, tag.m_stat);
    SyncStat(tag);
    return DataOf(moved);
}

// The pointer must be one that Malloc or Realloc returned, and not null, since the header is read
// from the 96 bytes in front of it.
void zulTaggedMemory::Free(void* ptr, const char* file, int line)
{
    Lock lock(GetMutex());
    zulMemBlock* block = GetBlock(ptr, file, line);
    if (block->magic != kMagic)
        zulPlatform::cApp->Error("zulTaggedMemory::Free: Freeing without heap tag (%s:%d)", file, line);
    // During shutdown the variable that owner points at may already be gone, so it is not written.
    if (!ShuttingDown() && block->owner)
        *block->owner = nullptr;
    // Runs while the block is still filed and its header intact. The mutex is held here, and being
    // recursive it lets a destructor free other tagged blocks.
    CallDestructors(block, ptr);
    zulMemoryTag* tag = block->tag;
    tag->m_stat -= (i32)(u32)block->size;
    SyncStat(*tag);
    Unlink(block, *tag, tag->m_first);
    block->tag = nullptr;
    // A later Free of the same pointer must not find a live header.
    block->magic = 0;
    free(block);
}

void zulTaggedMemory::Purge(zulMemoryTag& tag, const char* file, int line)
{
    Lock lock(GetMutex());
    const bool shuttingDown = ShuttingDown();
    zulMemBlock* block = tag.m_first;
    while (block)
    {
        // Read now, because the block may be freed before the loop moves on.
        zulMemBlock* next = block->next;
        if (block->magic != kMagic)
            zulPlatform::cApp->Error("zulTaggedMemory::Purge: Purging without heap tag (%s:%d)", file, line);
        if (!shuttingDown && block->owner)
            *block->owner = nullptr;
        if (!block->keep)
        {
            CallDestructors(block, DataOf(block));
            tag.m_stat -= (i32)(u32)block->size;
            SyncStat(tag);
            Unlink(block, tag, tag.m_first);
            block->tag = nullptr;
            block->magic = 0;
            free(block);
        }
        block = next;
    }
}

zulMemBlock* zulTaggedMemory::GetBlock(void* ptr, const char* file, int line)
{
    Lock lock(GetMutex());
    zulMemBlock* block = HeaderOf(ptr);
    if (block->magic != kMagic)
        zulPlatform::cApp->Error("zulTaggedMemory::GetBlock: found a pointer without heap tag (%s:%d)", file,
                                 line);
    return block;
}

// Does nothing for blocks without a destructor. Otherwise it steps through the data in ascending
// order: a count of 3 and a size of 24 call the destructor at offsets 0, 24 and 48. Whoever sets
// the destructor must also set a non-zero count and size.
void zulTaggedMemory::CallDestructors(zulMemBlock* block, void* data)
{
    Lock lock(GetMutex());
    if (!block->destructor)
        return;
    if (block->dwCtorSize == 0)
        zul::AssertFailed("block->dwCtorSize != 0", "zulEngine/source/framework/taggedMemory", __LINE__);
    if (block->dwCtorCount == 0)
        zul::AssertFailed("block->dwCtorCount != 0", "zulEngine/source/framework/taggedMemory", __LINE__);
    char* element = (char*)data;
    for (u64 i = 0; i < block->dwCtorCount; ++i, element += block->dwCtorSize)
        block->destructor(element);
}
