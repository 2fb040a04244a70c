// zulArray: the engine's dynamic array; zulStaticArray: a fixed count of
// elements on the heap.
//
// zulArray grows linearly by its granularity (64 unless the owner sets
// another), keeps one slot free after every Add and shrinks back with
// Compact after Remove. Elements are moved by realloc as raw bytes, so T
// must be relocatable. The index operator checks against the capacity:
// slots between the length and the capacity are zero-filled and may be used
// as a raw buffer after Resize. No locks: the owner locks when shared.
//
// Usage: zulArray<zulStr> names; names.Add("a"); for (auto& n : names) ...
#pragma once
#include <cstring>
#include <new>
#include <utility>

#include "zulEngine/source/common/heapAllocator.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/ztypes.h"

namespace zul
{
// Ends the process after an out-of-range index that an assertion handler let
// through; an array never reads or writes outside its storage.
[[noreturn]] void ContainerIndexFault();
} // namespace zul

template <class T, class Alloc = zulHeapAllocator> class zulArray
{
public:
    zulArray() = default;
    explicit zulArray(u32 granularity) : m_dwGranularity(granularity) {}
    zulArray(const zulArray& other) : m_dwGranularity(other.m_dwGranularity) { CopyFrom(other); }
    zulArray(zulArray&& other) noexcept { Swap(other); }
    ~zulArray() { Free(); }
    zulArray& operator=(const zulArray& other)
    {
        if (this != &other)
        {
            Free();
            m_dwGranularity = other.m_dwGranularity;
            CopyFrom(other);
        }
        return *this;
    }
    zulArray& operator=(zulArray&& other) noexcept
    {
        if (this != &other)
        {
            Free();
            Swap(other);
        }
        return *this;
    }

    u32 Length() const { return m_dwLength; }
    u32 Size() const { return m_dwSize; }
    u32 Granularity() const { return m_dwGranularity; }
    void SetGranularity(u32 granularity) { m_dwGranularity = granularity; }
    bool IsEmpty() const { return m_dwLength == 0; }
    T* Data() { return m_pData; }
    const T* Data() const { return m_pData; }
    T* begin() { return m_pData; }
    T* end() { return m_pData + m_dwLength; }
    const T* begin() const { return m_pData; }
    const T* end() const { return m_pData + m_dwLength; }

    // Checked against the capacity, not the length.
    T& operator[](u32 index)
    {
        CheckIndex(index);
        return m_pData[index];
    }
    const T& operator[](u32 index) const
    {
        CheckIndex(index);
        return m_pData[index];
    }

    u32 RoundToGranularity(u32 n) const
    {
        zulAssert(m_dwGranularity > 0);
        const u32 g = m_dwGranularity ? m_dwGranularity : 1;
        return (n + g - 1) / g * g;
    }

    // Sets the capacity to n rounded up to the granularity; elements past n
    // are destroyed and the length lowered to match.
    void Resize(u32 n);

    T& Add(const T& value)
    {
        GrowForOneMore();
        T* slot = new (m_pData + m_dwLength) T(value);
        ++m_dwLength;
        return *slot;
    }
    T& Add(T&& value)
    {
        GrowForOneMore();
        T* slot = new (m_pData + m_dwLength) T(std::move(value));
        ++m_dwLength;
        return *slot;
    }

    // Opens a default-constructed slot at index for the caller to fill;
    // an index past the length extends the array with default elements.
    T& Insert(u32 index);

    // Removes count elements from index, keeping the order of the rest.
    void Remove(u32 index, u32 nCount = 1);
    // Removes the first element equal to value; false when there is none.
    bool RemoveValue(const T& value)
    {
        for (u32 i = 0; i < m_dwLength; ++i)
        {
            if (m_pData[i] == value)
            {
                Remove(i, 1);
                return true;
            }
        }
        return false;
    }
    void Compact()
    {
        if (m_dwLength != 0 && RoundToGranularity(m_dwLength) != m_dwSize)
            Resize(m_dwLength);
    }
    // Destroys every element and frees the storage.
    void Clear() { Resize(0); }

private:
    void CheckIndex(u32 index) const
    {
        zulAssert(index < m_dwSize);
        if (index >= m_dwSize)
            zul::ContainerIndexFault();
    }
    void GrowForOneMore()
    {
        if (m_dwLength + 1 >= m_dwSize)
            Resize(m_dwSize + 1);
    }
    void DestroyRange(u32 from, u32 to)
    {
        for (u32 i = from; i < to; ++i)
            m_pData[i].~T();
    }
    void Free()
    {
        if (m_pData)
        {
            zulAssert(m_dwSize > 0);
            DestroyRange(0, m_dwLength);
            Alloc::Free(m_pData);
        }
        m_pData = nullptr;
        m_dwSize = 0;
        m_dwLength = 0;
    }
    void CopyFrom(const zulArray& other)
    {
        if (other.m_dwSize == 0)
            return;
        Resize(other.m_dwSize);
        for (u32 i = 0; i < other.m_dwLength; ++i)
            new (m_pData + i) T(other.m_pData[i]);
        m_dwLength = other.m_dwLength;
    }
    void Swap(zulArray& other)
    {
        std::swap(m_pData, other.m_pData);
        std::swap(m_dwSize, other.m_dwSize);
        std::swap(m_dwLength, other.m_dwLength);
        std::swap(m_dwGranularity, other.m_dwGranularity);
    }

    T* m_pData = nullptr;
    u32 m_dwSize = 0;
    u32 m_dwLength = 0;
    u32 m_dwGranularity = 64;
};

template <class T, class Alloc> void zulArray<T, Alloc>::Resize(u32 n)
{
    if (n == m_dwSize)
        return;
    if (n == 0)
    {
        Free();
        return;
    }
    if (n < m_dwLength)
    {
        DestroyRange(n, m_dwLength);
        std::memset(static_cast<void*>(m_pData + n), 0, std::size_t(m_dwLength - n) * sizeof(T));
        m_dwLength = n;
    }
    const u32 newSize = RoundToGranularity(n);
    if (newSize == m_dwSize)
        return;
    zulAssert(newSize != 0);
    if (newSize == 0)
        zul::ContainerIndexFault();
    T* data = static_cast<T*>(Alloc::Realloc(m_pData, std::size_t(newSize) * sizeof(T)));
    if (!data)
        throw std::bad_alloc();
    // Slots past the length are reachable through the index operator.
    if (newSize > m_dwLength)
        std::memset(static_cast<void*>(data + m_dwLength), 0, std::size_t(newSize - m_dwLength) * sizeof(T));
    m_pData = data;
    m_dwSize = newSize;
}

template <class T, class Alloc> T& zulArray<T, Alloc>::Insert(u32 index)
{
    // Room for the slot at index and the free slot Add keeps.
    const u32 needed = (index >= m_dwLength ? index : m_dwLength) + 1;
    if (needed >= m_dwSize)
        Resize(needed + 1);
    if (index >= m_dwLength)
    {
        for (u32 i = m_dwLength; i <= index; ++i)
            new (m_pData + i) T();
        m_dwLength = index + 1;
    }
    else
    {
        std::memmove(static_cast<void*>(m_pData + index + 1), static_cast<const void*>(m_pData + index),
                     std::size_t(m_dwLength - index) * sizeof(T));
        new (m_pData + index) T();
        ++m_dwLength;
    }
    return m_pData[index];
}

template <class T, class Alloc> void zulArray<T, Alloc>::Remove(u32 index, u32 nCount)
{
    zulAssert(index < m_dwSize);
    zulAssert(m_dwGranularity > 0);
    zulAssert(index + nCount <= m_dwLength);
    if (index > m_dwLength || nCount > m_dwLength - index)
        zul::ContainerIndexFault();
    DestroyRange(index, index + nCount);
    const u32 tail = m_dwLength - index - nCount;
    if (tail != 0)
    {
        zulAssert(index + nCount < m_dwLength);
        std::memmove(static_cast<void*>(m_pData + index), static_cast<const void*>(m_pData + index + nCount),
                     std::size_t(tail) * sizeof(T));
    }
    m_dwLength -= nCount;
    std::memset(static_cast<void*>(m_pData + m_dwLength), 0, std::size_t(nCount) * sizeof(T));
    Compact();
}

// Storage for N elements from the allocator, built with the array and kept
// at that count; Release frees it early.
template <class T, u32 N, class Alloc = zulHeapAllocator> class zulStaticArray
{
public:
    zulStaticArray()
    {
        m_pData = static_cast<T*>(Alloc::Alloc(sizeof(T) * N));
        if (!m_pData)
            throw std::bad_alloc();
        for (u32 i = 0; i < N; ++i)
            new (m_pData + i) T();
        m_dwLength = N;
    }
    ~zulStaticArray() { Release(); }
    zulStaticArray(const zulStaticArray&) = delete;
    zulStaticArray& operator=(const zulStaticArray&) = delete;

    u64 Length() const { return m_dwLength; }
    T* Data() { return m_pData; }
    T& operator[](u64 index)
    {
        CheckIndex(index);
        return m_pData[index];
    }
    const T& operator[](u64 index) const
    {
        CheckIndex(index);
        return m_pData[index];
    }
    void Release()
    {
        if (m_pData)
        {
            for (u64 i = 0; i < m_dwLength; ++i)
                m_pData[i].~T();
            Alloc::Free(m_pData);
        }
        m_pData = nullptr;
        m_dwLength = 0;
    }

private:
    void CheckIndex(u64 index) const
    {
        zulAssert(index < m_dwLength);
        if (index >= m_dwLength)
            zul::ContainerIndexFault();
    }

    T* m_pData = nullptr;
    u64 m_dwLength = 0;
};
