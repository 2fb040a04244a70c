// Tagged memory: block lists per tag, purge, owner pointers, moves between
// tags, destructors and the fatal paths.
#include "zulEngine/source/core/taggedMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/assertRecorder.h"
#include "tests/support/recordingApp.h"
#include "zulEngine/source/common/assertHandler.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/stats.h"
#include "nativePlatformApp.h"

namespace
{
// Lets a test flip the inherited shutdown flag without shutting anything down.
class ShutdownApp : public zultest::NativePlatformApp
{
public:
    void SetShuttingDown(bool on) { m_shuttingDown = on; }
};

// Follows the next links from the head, so a broken chain shows up as a wrong count.
int CountBlocks(const zulMemoryTag& tag)
{
    int n = 0;
    for (zulMemBlock* b = tag.FirstBlock(); b; b = b->next)
        ++n;
    return n;
}

// A block's destructor is a plain function pointer that cannot carry state, so the calls are
// recorded in a global. Tests clear it just before the step they want to observe.
std::vector<char*> g_destroyed;
void RecordDestroy(void* element)
{
    g_destroyed.push_back((char*)element);
}

} // namespace

TEST(TaggedMemory, PurgeFreesOnlyThatTagAndSparesKeptBlocks)
{
    zulMemoryTag tag("purge-test");
    void* a = ZUL_MALLOC(100, tag);
    void* b = ZUL_MALLOC(28, tag);
    void* kept = ZUL_MALLOC(8, tag);
    // The keep mark only holds off Purge; the explicit ZUL_FREE below still releases the block.
    zulTaggedMemory::GetBlock(kept, __FILE__, __LINE__)->keep = 1;
    void* other = ZUL_MALLOC(16, zulTag_Static);
    memset(other, 0x5a, 16);
    // The statistic counts the requested bytes without headers: 100 + 28 + 8 = 136.
    EXPECT_EQ(tag.MemoryStat(), 136);
    (void)a;
    (void)b;

    zulTaggedMemory::Purge(tag, __FILE__, __LINE__);
    EXPECT_EQ(CountBlocks(tag), 1);
    EXPECT_EQ(tag.FirstBlock(), zulTaggedMemory::GetBlock(kept, __FILE__, __LINE__));
    EXPECT_EQ(tag.MemoryStat(), 8);
    EXPECT_EQ(zulTaggedMemory::GetBlock(other, __FILE__, __LINE__)->tag, &zulTag_Static);
    EXPECT_EQ(((unsigned char*)other)[15], 0x5a);
    ZUL_FREE(kept);
    ZUL_FREE(other);
    EXPECT_EQ(tag.MemoryStat(), 0);
    EXPECT_EQ(tag.FirstBlock(), nullptr);
}

TEST(TaggedMemory, PurgeOfAutoEmptiesIt)
{
    // This tag is shared with the rest of the program, so the test measures against what is
    // already there. The loop adds 10 + 20 + 30 + 40 + 50 = 150 bytes. After the purge the total
    // is 0 and not the earlier value, because blocks from before the test go as well.
    const i32 before = zulTag_Auto.MemoryStat();
    for (int i = 1; i <= 5; ++i)
        ZUL_MALLOC((size_t)i * 10, zulTag_Auto);
    EXPECT_EQ(zulTag_Auto.MemoryStat(), before + 150);
    zulTaggedMemory::Purge(zulTag_Auto, __FILE__, __LINE__);
    EXPECT_EQ(zulTag_Auto.FirstBlock(), nullptr);
    EXPECT_EQ(zulTag_Auto.MemoryStat(), 0);
}

TEST(TaggedMemory, SerialsCountUpAndAllocationCountNeverFalls)
{
    zulMemoryTag tag("serial-test");
    std::vector<void*> blocks;
    for (int i = 0; i < 3; ++i)
        blocks.push_back(ZUL_MALLOC(4, tag));
    // Serials are counted per tag and start at 1, which is why a fresh tag is used.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(zulTaggedMemory::GetBlock(blocks[i], __FILE__, __LINE__)->serial, (u64)(i + 1));
    // Newest first in the list.
    EXPECT_EQ(tag.FirstBlock(), zulTaggedMemory::GetBlock(blocks[2], __FILE__, __LINE__));
    for (void* p : blocks)
        ZUL_FREE(p);
    // This counts allocations made, not live blocks: it is still 3 after three frees, and the next
    // block gets serial 4 rather than reusing a number.
    EXPECT_EQ(tag.AllocationCount(), 3);
    void* again = ZUL_MALLOC(4, tag);
    EXPECT_EQ(zulTaggedMemory::GetBlock(again, __FILE__, __LINE__)->serial, 4u);
    EXPECT_EQ(tag.AllocationCount(), 4);
    ZUL_FREE(again);
}

TEST(TaggedMemory, FreeingAMiddleBlockKeepsTheListLinked)
{
    zulMemoryTag tag("unlink-test");
    void* p[4];
    for (auto& q : p)
        q = ZUL_MALLOC(8, tag);
    // New blocks go in at the head, so the list reads p[3], p[2], p[1], p[0]. Freeing p[1], then
    // p[3], then p[0] unlinks from the middle, the head and the tail in turn, and p[2] must end
    // with both links null.
    ZUL_FREE(p[1]);
    ZUL_FREE(p[3]); // the head
    ZUL_FREE(p[0]); // the tail
    ASSERT_EQ(CountBlocks(tag), 1);
    zulMemBlock* only = tag.FirstBlock();
    EXPECT_EQ(only, zulTaggedMemory::GetBlock(p[2], __FILE__, __LINE__));
    EXPECT_EQ(only->prev, nullptr);
    EXPECT_EQ(only->next, nullptr);
    ZUL_FREE(p[2]);
}

TEST(TaggedMemory, OwnerPointerIsClearedExceptDuringShutdown)
{
    ShutdownApp app;
    zulPlatformApp* old = zulPlatform::cApp;
    zulPlatform::cApp = &app;
    zulMemoryTag tag("owner-test");

    for (bool shuttingDown : {false, true})
    {
        app.SetShuttingDown(shuttingDown);
        void* byFree = ZUL_MALLOC(8, tag);
        void* byPurge = ZUL_MALLOC(8, tag);
        void* ownerA = byFree;
        void* ownerB = byPurge;
        // The owner field holds the address of the caller's pointer variable, not of the block.
        // Releasing the block writes null through it, so that variable must live as long as the
        // block does.
        zulTaggedMemory::GetBlock(byFree, __FILE__, __LINE__)->owner = &ownerA;
        zulTaggedMemory::GetBlock(byPurge, __FILE__, __LINE__)->owner = &ownerB;
        ZUL_FREE(byFree);
        zulTaggedMemory::Purge(tag, __FILE__, __LINE__);
        // One comparison serves both passes: the pointer must be null in the normal pass and
        // untouched in the shutdown pass. ownerA covers ZUL_FREE and ownerB covers Purge.
        EXPECT_EQ(ownerA == nullptr, !shuttingDown);
        EXPECT_EQ(ownerB == nullptr, !shuttingDown);
    }
    // The global must stop pointing at app before app goes out of scope.
    zulPlatform::cApp = old;
}

TEST(TaggedMemory, ReallocMovesBetweenTagsAndHandlesNullAndZero)
{
    zulMemoryTag from("realloc-from"), to("realloc-to");
    // With a null pointer the call acts as a plain allocation under the given tag.
    char* p = (char*)ZUL_REALLOC(nullptr, 16, from);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(from.MemoryStat(), 16);
    strcpy(p, "keep me");
    zulMemBlock* block = zulTaggedMemory::GetBlock(p, __FILE__, __LINE__);
    // Fills the header fields so that the move below shows which of them travel. The keep mark and
    // the destructor go along, while the owner variable is set to null and the new header has no
    // owner.
    block->keep = 1;
    block->destructor = &RecordDestroy;
    block->dwCtorCount = 1;
    block->dwCtorSize = 4;
    void* owner = p;
    block->owner = &owner;

    p = (char*)ZUL_REALLOC(p, 4000, to);
    EXPECT_STREQ(p, "keep me");
    EXPECT_EQ(owner, nullptr);
    // The header has to be looked up again, because the block now lives elsewhere and the old
    // header pointer is stale.
    block = zulTaggedMemory::GetBlock(p, __FILE__, __LINE__);
    EXPECT_EQ(block->tag, &to);
    // The serial comes from the target tag, where this is the first allocation.
    EXPECT_EQ(block->serial, 1u);
    EXPECT_EQ(block->size, 4000u);
    EXPECT_EQ(block->keep, 1);
    EXPECT_EQ(block->destructor, &RecordDestroy);
    EXPECT_EQ(block->owner, nullptr);
    EXPECT_EQ(from.MemoryStat(), 0);
    EXPECT_EQ(from.FirstBlock(), nullptr);
    EXPECT_EQ(to.MemoryStat(), 4000);

    // Moved out of "from": a purge there cannot touch it.
    zulTaggedMemory::Purge(from, __FILE__, __LINE__);
    EXPECT_STREQ(p, "keep me");

    g_destroyed.clear();
    // Size zero frees the block and returns null. The destructor runs once because dwCtorCount is
    // 1, whatever the block's size; the keep mark does not stop the release.
    EXPECT_EQ(ZUL_REALLOC(p, 0, to), nullptr);
    EXPECT_EQ(g_destroyed.size(), 1u);
    EXPECT_EQ(to.FirstBlock(), nullptr);
    EXPECT_EQ(to.MemoryStat(), 0);
}

TEST(TaggedMemory, DestructorsRunOverEveryElementOnFreeAndPurge)
{
    zulMemoryTag tag("dtor-test");
    for (bool purge : {false, true})
    {
        char* p = (char*)ZUL_MALLOC(24, tag);
        zulMemBlock* block = zulTaggedMemory::GetBlock(p, __FILE__, __LINE__);
        block->destructor = &RecordDestroy;
        // Three elements of 8 bytes fill the 24-byte block, so the destructor must see p, p + 8
        // and p + 16, in that order, on both release paths.
        block->dwCtorCount = 3;
        block->dwCtorSize = 8;
        g_destroyed.clear();
        if (purge)
            zulTaggedMemory::Purge(tag, __FILE__, __LINE__);
        else
            ZUL_FREE(p);
        EXPECT_EQ(g_destroyed, (std::vector<char*>{p, p + 8, p + 16}));
    }
}

TEST(TaggedMemory, BadDestructorFieldsAndZeroSizeAssert)
{
    // Records the text of each failed assertion, so the test can go on past it and compare the
    // list at the end.
    zultest::AssertRecorder rec;
    zulMemoryTag tag("assert-test");
    char* p = (char*)zulTaggedMemory::Malloc(0, tag, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr); // proceeds after the assertion
    zulMemBlock* block = zulTaggedMemory::GetBlock(p, __FILE__, __LINE__);
    block->destructor = &RecordDestroy;
    // With a count of zero there is no element to destroy, so the free only adds its two
    // assertions, size before count, and never calls the destructor.
    block->dwCtorCount = 0;
    block->dwCtorSize = 0;
    g_destroyed.clear();
    ZUL_FREE(p);
    EXPECT_EQ(rec.asserts,
              (std::vector<std::string>{"size > 0", "block->dwCtorSize != 0", "block->dwCtorCount != 0"}));
    EXPECT_TRUE(g_destroyed.empty());
}

TEST(TaggedMemory, ForeignPointerIsFatalNamingTheCaller)
{
    // 96 bytes of room in front, so the header read stays inside the buffer.
    static char buffer[256] = {};
    // The statement runs in a child process, so the fatal exit with code 3 does not end the test
    // run. The message must carry the file and line handed to Free, and the parentheses are
    // escaped because the text is matched as a regular expression.
    EXPECT_EXIT(zulTaggedMemory::Free(buffer + 96, "game/foo.cpp", 42), ::testing::ExitedWithCode(3),
                "Error - zulTaggedMemory::GetBlock: found a pointer without heap tag \\(game/foo.cpp:42\\)");
}

TEST(TaggedMemory, ThreadsAllocateAndFreeConcurrently)
{
    zulMemoryTag tag("thread-test");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&tag]
            {
                std::vector<void*> mine;
                for (int i = 0; i < 500; ++i)
                {
                    mine.push_back(ZUL_MALLOC(16, tag));
                    // Every third block, 167 of each thread's 500, is freed at once and the other
                    // 333 after the loop, so unlinking in one thread overlaps with inserting in
                    // others.
                    if (i % 3 == 0)
                    {
                        ZUL_FREE(mine.back());
                        mine.pop_back();
                    }
                }
                for (void* p : mine)
                    ZUL_FREE(p);
            });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(tag.FirstBlock(), nullptr);
    EXPECT_EQ(tag.MemoryStat(), 0);
    // 4 threads * 500 blocks = 2000. A lost update to either counter would leave it short.
    EXPECT_EQ(tag.AllocationCount(), 2000);
    EXPECT_EQ(tag.Serial(), 2000u);
}

TEST(TaggedMemory, BuiltInTagsAreListedInOrder)
{
    std::vector<std::string> names;
    // Only the first six names are compared, so further tags behind them do not matter.
    for (zulMemoryTag* t = zulMemoryTag::FirstTag(); t && names.size() < 6; t = t->NextTag())
        names.push_back(t->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"sound", "static", "auto", "object", "script", "mission"}));
    // Indexes start at zero, so the second tag in the list has index 1.
    EXPECT_EQ(zulTag_Static.Index(), 1);
}

namespace
{
// Looks a counter up by its tag's name and returns null if there is none. The cast is unchecked,
// so the matched stat must really be a zulStatMemoryCounter.
zulStatMemoryCounter* FindTagStat(const char* name)
{
    for (zulStatBase* stat : zulTaggedMemory::GetStatGroup().m_stats)
        if (stat->m_name == name)
            return static_cast<zulStatMemoryCounter*>(stat);
    return nullptr;
}
} // namespace

TEST(TaggedMemory, StatTaggedmemShowsEveryTagsLiveBytes)
{
    {
        zultest::ScopedRecordingApp capture;
        Cmd_ExecuteString("stat");
        EXPECT_NE(capture.app.printed.find("taggedmem\n"), std::string::npos);
    }
    zulStatGroup* group = nullptr;
    ASSERT_TRUE(zulStatGroup::GetRegistry().Find("taggedmem", group));
    EXPECT_EQ(group, &zulTaggedMemory::GetStatGroup());
    EXPECT_STREQ(group->m_title.CStr(), "Tagged Memory");
    for (zulMemoryTag* tag = zulMemoryTag::FirstTag(); tag; tag = tag->NextTag())
    {
        zulStatMemoryCounter* stat = FindTagStat(tag->Name());
        ASSERT_NE(stat, nullptr) << tag->Name();
        EXPECT_EQ(stat->m_bytes, tag->MemoryStat()) << tag->Name();
    }

    {
        // The tag lives only in this block. Its counter appears with it and must be gone from the
        // group after the closing brace, so stat may not be used beyond that point.
        zulMemoryTag tag("Stat Test Tag");
        zulStatMemoryCounter* stat = FindTagStat("Stat Test Tag");
        ASSERT_NE(stat, nullptr);
        Cmd_ExecuteString("stat taggedmem");
        EXPECT_TRUE(stat->IsEnabled());
        void* a = ZUL_MALLOC(100, tag);
        void* b = ZUL_MALLOC(28, tag);
        EXPECT_EQ(stat->m_bytes, 128);
        // The old size is taken off and the new one added: 128 - 100 + 300 = 328.
        a = ZUL_REALLOC(a, 300, tag);
        EXPECT_EQ(stat->m_bytes, 328);
        // Moving a block to another tag moves its bytes with it.
        b = ZUL_REALLOC(b, 28, zulTag_Auto);
        EXPECT_EQ(stat->m_bytes, 300);
        // This block now belongs to zulTag_Auto, so only the free of a brings the counter from 300
        // to 0.
        ZUL_FREE(b);
        ZUL_FREE(a);
        EXPECT_EQ(stat->m_bytes, 0);
        ZUL_MALLOC(64, tag);
        zulTaggedMemory::Purge(tag, __FILE__, __LINE__);
        EXPECT_EQ(stat->m_bytes, 0);
        // Toggles the group off again, since it outlives this test.
        Cmd_ExecuteString("stat taggedmem");
    }
    EXPECT_EQ(FindTagStat("Stat Test Tag"), nullptr);
}
