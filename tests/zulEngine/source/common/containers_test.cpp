// Containers: array growth and compaction, bounds handling, the hash maps'
// growth through the prime table, the dictionary, the stack and the two
// reference-counted pointers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/assertRecorder.h"
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/stack.h"
#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/assertHandler.h"

namespace
{
// Prints the condition and carries on; death tests match it in the output.
void PrintAssert(const char* condition, const char*, int)
{
    // EXPECT_DEATH matches its pattern against stderr, so the text has to go there.
    std::fprintf(stderr, "assert: %s\n", condition);
}
// Counts live instances so leaks and double destruction show up.
struct Tracked
{
    // A plain int, so instances must not be built or destroyed on two threads at once. The
    // threaded test below shares a single instance and copies only pointers to it.
    static int live;
    int value = 0;
    Tracked() { ++live; }
    Tracked(int v) : value(v) { ++live; }
    Tracked(const Tracked& o) : value(o.value) { ++live; }
    // Assignment leaves the count alone, as no instance appears or goes away.
    Tracked& operator=(const Tracked& o) = default;
    ~Tracked() { --live; }
    bool operator==(const Tracked& o) const { return value == o.value; }
};
int Tracked::live = 0;

std::vector<int> Values(const zulArray<int>& a)
{
    // The range from begin to end covers the length only, not the spare capacity behind it.
    return std::vector<int>(a.begin(), a.end());
}
} // namespace

TEST(zulArray, GrowsByGranularityAndCompacts)
{
    zulArray<int> a;
    EXPECT_EQ(a.Size(), 0u);
    // An empty array owns no storage; the first Add allocates a whole step of 64.
    EXPECT_EQ(a.Data(), nullptr);
    a.Add(0);
    EXPECT_EQ(a.Size(), 64u);
    for (int i = 1; i < 63; ++i)
        a.Add(i);
    EXPECT_EQ(a.Length(), 63u);
    EXPECT_EQ(a.Size(), 64u);
    a.Add(63); // the 64th Add keeps one slot free
    EXPECT_EQ(a.Size(), 128u);
    // Takes 54 elements out from index 10: 64 - 54 = 10 remain, and the capacity drops from 128
    // back to 64.
    a.Remove(10, 54);
    EXPECT_EQ(a.Length(), 10u);
    EXPECT_EQ(a.Size(), 64u);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    a.Remove(2, 3);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 5, 6, 7, 8, 9}));

    zulArray<int> g(4);
    for (int i = 0; i < 4; ++i)
        g.Add(i);
    // The fourth Add would fill all 4 slots, so the array grows by another step to keep one free.
    EXPECT_EQ(g.Size(), 8u);
    // 9 lies between 8 and 12 and is rounded up to the next multiple of 4.
    EXPECT_EQ(g.RoundToGranularity(9), 12u);
}

TEST(zulArray, ResizeKeepsAndTruncates)
{
    zulArray<int> a;
    a.Resize(10);
    EXPECT_EQ(a.Size(), 64u);
    // Resize sets the capacity, here 10 rounded up to 64; it does not raise the length.
    EXPECT_EQ(a.Length(), 0u);
    // Slots between length and capacity are reachable and zero-filled.
    EXPECT_EQ(a[63], 0);
    a[5] = 3;
    const int* before = a.Data();
    a.Resize(64); // the current capacity: nothing
    EXPECT_EQ(a.Data(), before);
    a.Resize(0);
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_EQ(a.Size(), 0u);

    // Below the length, the tail goes and the length follows.
    Tracked::live = 0;
    {
        zulArray<Tracked> t;
        for (int i = 0; i < 100; ++i)
            t.Add(Tracked(i));
        // The temporaries are gone after each Add, and the spare slots up to the capacity hold no
        // counted instance, so exactly 100 are alive.
        EXPECT_EQ(Tracked::live, 100);
        t.Resize(10);
        EXPECT_EQ(t.Length(), 10u);
        EXPECT_EQ(t.Size(), 64u);
        // The 90 elements cut off must have been destroyed, not just left behind the new length.
        EXPECT_EQ(Tracked::live, 10);
        t.Resize(5); // same capacity, still truncated
        EXPECT_EQ(t.Length(), 5u);
        EXPECT_EQ(Tracked::live, 5);
        EXPECT_EQ(t[4].value, 4);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(zulArray, InsertInsideAndPastTheEnd)
{
    zulArray<int> a(4);
    for (int i = 0; i < 3; ++i)
        a.Add(i);
    // Insert returns a reference to the opened slot, and the assignment fills it after the tail
    // has moved up by one.
    a.Insert(1) = 9;
    EXPECT_EQ(Values(a), (std::vector<int>{0, 9, 1, 2}));
    EXPECT_LT(a.Length(), a.Size());

    // At and far past the capacity: the array grows first, new slots zero.
    a.Insert(a.Size()) = 7;
    // The capacity was 8, so the new element sits at index 8 and the length becomes 9, with
    // indices 4 to 7 filled by zeros.
    EXPECT_EQ(a.Length(), 9u);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 9, 1, 2, 0, 0, 0, 0, 7}));
    a.Insert(40) = 5;
    EXPECT_EQ(a.Length(), 41u);
    EXPECT_EQ(a[40], 5);
    EXPECT_EQ(a[39], 0);
    EXPECT_LT(a.Length(), a.Size());

    // Strings: the opened slot is a fresh string, not a copy of its neighbour.
    zulArray<zulStr> s;
    s.Add("a");
    s.Add("c");
    s.Insert(1) = "b";
    // The length is 3 here, so slots 3 and 4 are opened as empty strings and "f" lands in slot 5.
    s.Insert(5) = "f";
    std::vector<std::string> got;
    for (const zulStr& x : s)
        got.push_back(x.CStr());
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "", "", "f"}));
}

TEST(zulArray, CopiesMovesAndRemoveValue)
{
    zulArray<zulStr> a;
    a.Add("x");
    a.Add("y");
    zulArray<zulStr> b(a);
    // Changing the copy must leave the source as it was, so each array needs its own elements.
    b[0] = "changed";
    EXPECT_STREQ(a[0].CStr(), "x");
    zulArray<zulStr> c(std::move(b));
    // A moved-from array is left empty, not merely in some valid state.
    EXPECT_EQ(b.Length(), 0u);
    EXPECT_STREQ(c[0].CStr(), "changed");
    a = c;
    EXPECT_STREQ(a[0].CStr(), "changed");

    EXPECT_TRUE(a.RemoveValue(zulStr("changed")));
    EXPECT_FALSE(a.RemoveValue(zulStr("nope")));
    ASSERT_EQ(a.Length(), 1u);
    EXPECT_STREQ(a[0].CStr(), "y");
}

TEST(zulArray, IndexAssertionsCarryOnOnlyInsideTheStorage)
{
    zultest::AssertRecorder rec;
    zulArray<int> a;
    a.Add(1);
    a[63] = 2; // past the length, inside the capacity: allowed
    EXPECT_TRUE(rec.asserts.empty());

    zulStaticArray<int, 4> s;
    s[3] = 1;
    zulStack<int> st(4);
    st.Push(1);
    // Unlike the array, the stack checks indices against its length and not its capacity; index 0
    // is valid because of the one Push.
    st[0] = 2;
    EXPECT_TRUE(rec.asserts.empty());
}

TEST(zulArrayDeath, OutOfRangeEndsTheProgramEvenAfterContinue)
{
    using Static16 = zulStaticArray<int, 16>;
    // The handler carries on; the container must still not touch memory
    // outside its storage.
    struct
    {
        // Used as a regular expression, which is why the plus sign is escaped.
        const char* what;
        void (*run)();
    } cases[] = {
        {"index < m_dwSize",
         []
         {
             zulArray<int> a;
             a.Add(1);
             // With a capacity of 64, index 64 is the first one outside the storage.
             a[64] = 1;
         }},
        {"index \\+ nCount <= m_dwLength",
         []
         {
             zulArray<int> a;
             a.Add(1);
             // 0 + 2 exceeds the length of 1: removal is bounded by the length, though the
             // capacity would allow it.
             a.Remove(0, 2);
         }},
        {"index < m_dwLength",
         []
         {
             Static16 s;
             s[16] = 1;
         }},
        {"index < length",
         []
         {
             zulStack<int> s(4);
             s.Push(1);
             s[1] = 2;
         }},
    };
    for (const auto& c : cases)
    {
        // The statement runs in a child process, so the handler set there does not reach the
        // parent, and the second check below starts without it.
        EXPECT_DEATH(
            {
                zul::SetAssertHandler(&PrintAssert);
                c.run();
            },
            std::string("assert: ") + c.what + ".*ContainerIndexFault")
            << c.what;
        // Without a handler that carries on, the assertion itself ends it.
        EXPECT_DEATH(c.run(), "") << c.what;
    }
}

TEST(zulStaticArray, FixedCountAndRelease)
{
    Tracked::live = 0;
    zulStaticArray<Tracked, 16> s;
    EXPECT_EQ(s.Length(), 16u);
    // All 16 elements are constructed up front, before any is used.
    EXPECT_EQ(Tracked::live, 16);
    s[15].value = 3;
    EXPECT_EQ(s[15].value, 3);
    s.Release();
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_EQ(s.Data(), nullptr);
    EXPECT_EQ(Tracked::live, 0);
}

TEST(zulTMap, GrowsThroughPrimesKeepingEntries)
{
    zulTMap<int, zulStr> m;
    EXPECT_EQ(m.HashSize(), 53u);
    for (int i = 0; i < 40; ++i)
        m.Add(zul::FormatTemp("k%d", i), i);
    EXPECT_EQ(m.HashSize(), 53u);
    EXPECT_FLOAT_EQ(m.LoadFactor(), 40.0f / 53.0f);
    // 40 entries in 53 buckets, a load of about 0.755, still fit; the 41st makes the table grow to
    // 97.
    m.Add("k40", 40);
    EXPECT_EQ(m.HashSize(), 97u);
    EXPECT_EQ(m.Count(), 41u);

    const u64 primes[] = {193, 389, 769, 1543, 3079, 6151, 12289, 24593, 49157, 98317};
    int next = 41;
    for (u64 p : primes)
    {
        // Adds entries until the table grows. The equality check after the loop then proves that
        // it went to this prime and did not skip one.
        while (m.HashSize() < p)
        {
            m.Add(zul::FormatTemp("k%d", next), next);
            ++next;
        }
        EXPECT_EQ(m.HashSize(), p);
    }
    for (int i = 0; i < 1000; ++i, ++next)
        m.Add(zul::FormatTemp("k%d", next), next);
    EXPECT_EQ(m.HashSize(), 98317u);
    // Looks up every 97th key; a value equal to its number shows that the entry survived all the
    // rehashing.
    for (int i = 0; i < next; i += 97)
    {
        auto* n = m.Find(zul::FormatTemp("k%d", i));
        ASSERT_NE(n, nullptr) << i;
        EXPECT_EQ(n->value, i);
    }
    u64 walked = 0;
    for (auto& n : m)
    {
        (void)n;
        ++walked;
    }
    // The walk must visit each entry exactly once, empty buckets notwithstanding.
    EXPECT_EQ(walked, m.Count());
}

TEST(zulTMap, DuplicatesRemovalAndChainOrder)
{
    zulTMap<int, zulStr> m;
    m.Add("key", 1);
    m.Add("key", 2);
    // Add does not replace an equal key: both entries count, and Find returns the newer one.
    EXPECT_EQ(m.Count(), 2u);
    EXPECT_EQ(m.Find("key")->value, 2);
    EXPECT_EQ(m.Find("KEY"), nullptr);

    // Keys that share bucket 0 of 53 and of 97: after growth the chain keeps
    // its order, so the newer duplicate is still found first.
    zulTMap<int, int> ints;
    // Integer keys go through a mixer; collect keys in one bucket by search.
    std::vector<int> same;
    const u32 target = zulTMapHash(0) % 53;
    for (int k = 0; same.size() < 3; ++k)
    {
        // Key 0 meets both conditions itself, so same[0] is 0 and same[1] is the first other key
        // that shares its bucket at both table sizes.
        if (zulTMapHash(k) % 53 == target && zulTMapHash(k) % 97 == zulTMapHash(0) % 97)
            same.push_back(k);
    }
    ints.Add(same[1], 10);
    ints.Add(same[1], 11);
    // The two duplicates plus 39 filler keys reach 41 entries, just enough to grow the table. The
    // fillers start high to stay apart from the keys searched above.
    for (int k = 1000000; ints.Count() < 41; ++k)
        ints.Add(k, 0);
    EXPECT_EQ(ints.HashSize(), 97u);
    EXPECT_EQ(ints.Find(same[1])->value, 11);

    auto* n = m.Find("key");
    // Removes just the node passed in, so the older entry with the value 1 comes to light again.
    m.Remove(n);
    EXPECT_EQ(m.Count(), 1u);
    EXPECT_EQ(m.Find("key")->value, 1);
    m.Clear();
    EXPECT_EQ(m.Count(), 0u);
    EXPECT_EQ(m.LoadFactor(), 0.0f);
    EXPECT_EQ(m.Find("key"), nullptr);
}

TEST(zulTMap, SharedPointerValuesAndCStringKeys)
{
    struct Obj
    {
        int v;
    };
    zulTMap<zulSharedPtr<Obj>, zulStr> m;
    zulSharedPtr<Obj> a(new Obj{5});
    m.Add("a", a);
    m.Add("empty", zulSharedPtr<Obj>());
    EXPECT_EQ(a.UseCount(), 2u);

    zulSharedPtr<Obj> out(new Obj{9});
    EXPECT_TRUE(m.Find("a", out));
    EXPECT_EQ(out->v, 5);
    // The three owners are a, the map's entry and out; the object that out held before has been
    // let go.
    EXPECT_EQ(a.UseCount(), 3u);
    // A key stored with a null pointer is reported as not found, and like a missing key it leaves
    // out untouched.
    EXPECT_FALSE(m.Find("empty", out));
    EXPECT_FALSE(m.Find("missing", out));
    EXPECT_EQ(out->v, 5);

    const char* k1 = "name";
    // An array with its own storage, so its address differs from k1 while the text is the same.
    char k2[] = "name";
    zulTMap<int, const char*> c;
    c.Add(k1, 1);
    ASSERT_NE(c.Find(k2), nullptr); // compared by text, not by address
}

TEST(zulDict, StringValuesAndConversions)
{
    zulDict d;
    EXPECT_EQ(d.HashSize(), 53u);
    d.Add("speed", "2.5");
    d.Add("count", "12");
    d.Add("on", "3");
    d.Add("off", "0");
    d.Add("pos", "1 2");
    d.Add("name", "first");
    d.Add("name", "second");

    float f = 0;
    int i = 0;
    bool b = false;
    zulStr s;
    EXPECT_TRUE(d.GetFloat("speed", f, 1.0f));
    EXPECT_FLOAT_EQ(f, 2.5f);
    // For a missing key the getter returns false but still writes the default, 77.
    EXPECT_FALSE(d.GetInt("missing", i, 77));
    EXPECT_EQ(i, 77);
    EXPECT_TRUE(d.GetInt("count", i, 0));
    EXPECT_EQ(i, 12);
    EXPECT_TRUE(d.GetBool("on", b, false));
    EXPECT_TRUE(b);
    // The default of true is not used, since the key exists and its text "0" reads as false.
    EXPECT_TRUE(d.GetBool("off", b, true));
    EXPECT_FALSE(b);
    EXPECT_TRUE(d.GetString("name", s));
    EXPECT_STREQ(s.CStr(), "second");

    struct
    {
        // Starting at 9 shows that all three are written: "1 2" has no third number, and z becomes
        // 0.
        float x, y, z;
    } v{9, 9, 9};
    EXPECT_TRUE(d.GetVector("pos", v));
    EXPECT_FLOAT_EQ(v.x, 1);
    EXPECT_FLOAT_EQ(v.y, 2);
    EXPECT_FLOAT_EQ(v.z, 0);

    // SetValue changes an existing key only; it does not add one.
    d.SetValue("absent", "x");
    EXPECT_FALSE(d.HasKey("absent"));
    d.SetValue("count", "13");
    EXPECT_TRUE(d.GetInt("count", i, 0));
    EXPECT_EQ(i, 13);

    // 41 more on top of the 7 entries already there makes 48, past the 40 that 53 buckets take.
    for (int k = 0; k < 41; ++k)
        d.Add(zul::FormatTemp("k%d", k), "v");
    EXPECT_EQ(d.HashSize(), 97u);
    EXPECT_TRUE(d.HasKey("speed"));
    d.Empty();
    EXPECT_EQ(d.Count(), 0u);
    // Empty drops the entries but keeps the grown table.
    EXPECT_EQ(d.HashSize(), 97u);
    EXPECT_FALSE(d.HasKey("speed"));
}

TEST(zulStack, GrowsByStep)
{
    zulStack<int> s(512);
    for (int i = 0; i < 512; ++i)
        s.Push(i);
    // The stack fills its capacity completely, with no spare slot as in the array; only the 513th
    // push adds a step of 512.
    EXPECT_EQ(s.Capacity(), 512u);
    s.Push() = 512;
    EXPECT_EQ(s.Capacity(), 1024u);
    EXPECT_EQ(s.Length(), 513u);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[511], 511);
    EXPECT_EQ(s.Top(), 512);
    s.Pop();
    EXPECT_EQ(s.Top(), 511);
    s.Clear();
    // Clear also gives up the storage, whereas Pop only lowers the length.
    EXPECT_EQ(s.Capacity(), 0u);
    EXPECT_EQ(s.Length(), 0u);

    int x = 0;
    zulStack<int*> p(2);
    p.PushPtr(&x);
    EXPECT_EQ(p[0], &x);
}

TEST(zulSharedPtr, LastReleaseDestroysObjectThenBlock)
{
    // Static because the destructors of the local types below cannot reach an automatic variable;
    // it is cleared so that a repeated run starts empty.
    static std::vector<std::string> log;
    log.clear();
    struct Base
    {
        virtual ~Base() { log.push_back("base"); }
    };
    struct Derived : Base
    {
        ~Derived() override { log.push_back("derived"); }
    };
    {
        zulSharedPtr<Derived> d(new Derived);
        zulSharedPtr<Base> b = d;
        zulSharedPtr<Base> moved(std::move(b));
        EXPECT_FALSE(b);
        EXPECT_EQ(moved.UseCount(), 2u);
        // Drops one of two references, so the object must live on and the log stays empty.
        d.Reset();
        EXPECT_TRUE(log.empty());
        zulSharedPtr<Base> other;
        other = moved;
        zulSharedPtr<Base>& same = other;
        other = same; // self-assignment keeps the object
        EXPECT_EQ(moved.UseCount(), 2u);
    }
    // One entry each, derived before base: the object was destroyed once and as its full type,
    // although the last owners pointed to Base.
    EXPECT_EQ(log, (std::vector<std::string>{"derived", "base"}));

    // A malloc'd buffer goes back with free (ASan checks the pairing).
    zulSharedPtr<u8> buffer(static_cast<u8*>(std::malloc(64)), zulFreeDeleter());
    zulSharedPtr<u8> copy = buffer;
    EXPECT_EQ(copy.Get(), buffer.Get());
}

TEST(zulSharedPtr, CountsAreAtomicAcrossThreads)
{
    Tracked::live = 0;
    {
        zulSharedPtr<Tracked> p(new Tracked(1));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
        {
            threads.emplace_back(
                [p]
                {
                    // Each thread has its own captured copy of p, so these copies raise and lower
                    // one shared count from four threads at once. A lost update would leave the
                    // count wrong after the joins.
                    for (int i = 0; i < 10000; ++i)
                    {
                        zulSharedPtr<Tracked> c = p;
                        (void)c;
                    }
                });
        }
        for (auto& th : threads)
            th.join();
        EXPECT_EQ(p.UseCount(), 1u);
        EXPECT_EQ(Tracked::live, 1);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(zulRefCountPtr, IntrusiveAndComAdaptors)
{
    static int destroyed = 0;
    destroyed = 0;
    struct Obj : zulRefCountObject
    {
        ~Obj() override { ++destroyed; }
    };
    {
        zulRefCountPtr<Obj> a(new Obj);
        // The count lives in the object itself, and wrapping the raw pointer raises it to 1.
        EXPECT_EQ(a->m_refCount.load(), 1);
        zulRefCountPtr<Obj> b = a;
        EXPECT_EQ(a->m_refCount.load(), 2);
        // Gives back this pointer's reference and clears it; a still holds the object, so nothing
        // is destroyed.
        b.Release();
        EXPECT_EQ(b.Get(), nullptr);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);

    struct Com
    {
        int refs = 1; // as creation functions hand it out
        int AddRef() { return ++refs; }
        int Release() { return --refs; }
    } com;
    {
        zulRefCountPtr<Com, zulWinComRefAdaptor<Com>> p;
        // Attach takes over the reference that already exists, so the count stays at 1; adding
        // another would leave it at 1 after p is gone.
        p.Attach(&com);
        EXPECT_EQ(com.refs, 1);
        zulRefCountPtr<Com, zulWinComRefAdaptor<Com>> q = p;
        EXPECT_EQ(com.refs, 2);
        q.Release();
        EXPECT_EQ(q.Get(), nullptr);
        EXPECT_EQ(com.refs, 1);
    }
    // The destructor of p returned the last reference. The object is a local that Release only
    // counts down, so its field can still be read.
    EXPECT_EQ(com.refs, 0);
}
