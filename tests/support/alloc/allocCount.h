// Counts the program's heap allocations through operator new while a
// counter is armed, for tests that a path allocates nothing.
//
// Usage: zuld3dtest::AllocCount count; draw(); EXPECT_EQ(count.Taken(), 0u);
#pragma once
#include <cstddef>

namespace zuld3dtest
{
class AllocCount
{
public:
    AllocCount();
    ~AllocCount();
    size_t Taken() const;

private:
    size_t m_start;
};
} // namespace zuld3dtest
