// Counts the calling thread's heap allocations through operator new while a
// counter is alive, for tests that a path allocates nothing. The replaced
// operators come with this file's object, so only the test programs that add
// tests/support/alloc/allocCount.cpp to their sources count (a library would
// hand its operator new to every program that links it).
//
// Usage: zultest::AllocCount count; draw(); EXPECT_EQ(count.Taken(), 0u);
#pragma once
#include <cstddef>

namespace zultest
{
class AllocCount
{
public:
    AllocCount();
    ~AllocCount();
    AllocCount(const AllocCount&) = delete;
    AllocCount& operator=(const AllocCount&) = delete;
    // Allocations on this thread since the counter was made.
    size_t Taken() const;

private:
    size_t m_start;
};
} // namespace zultest
