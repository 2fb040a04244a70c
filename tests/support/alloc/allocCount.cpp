// The replaced global operators new and delete: allocations are counted per
// thread while an AllocCount is alive on it (other threads, an audio mixer
// say, do not disturb the count).
#include "tests/support/alloc/allocCount.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local int t_armed = 0;
thread_local size_t t_allocations = 0;

void* Allocate(size_t size)
{
    if (t_armed)
        ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* AllocateNoThrow(size_t size) noexcept
{
    try
    {
        return Allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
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
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return AllocateNoThrow(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return AllocateNoThrow(size);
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
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace zultest
{
AllocCount::AllocCount() : m_start(t_allocations)
{
    ++t_armed;
}
AllocCount::~AllocCount()
{
    --t_armed;
}
size_t AllocCount::Taken() const
{
    return t_allocations - m_start;
}
} // namespace zultest
