// The replaced global operator new of the Direct3D test program: every
// allocation is counted while an AllocCount is alive.
#include "allocCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<size_t> s_allocations{0};
std::atomic<int> s_armed{0};

void* Allocate(size_t size)
{
    if (s_armed.load(std::memory_order_relaxed))
        s_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(size_t size)
{
    return Allocate(size);
}
void* operator new[](size_t size)
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

namespace zuld3dtest
{
AllocCount::AllocCount() : m_start(s_allocations.load())
{
    s_armed.fetch_add(1);
}
AllocCount::~AllocCount()
{
    s_armed.fetch_sub(1);
}
size_t AllocCount::Taken() const
{
    return s_allocations.load() - m_start;
}
} // namespace zuld3dtest
