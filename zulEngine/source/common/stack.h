// zulStack: a growable stack of constructed elements. The first Push
// allocates one step of elements; a full stack grows by the step (linear,
// no doubling), copy-assigning the old elements into the new storage.
//
// Usage: zulStack<Pool*> pools(8); pools.PushPtr(pool); ... pools.Clear();
#pragma once
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/ztypes.h"

namespace zul
{
[[noreturn]] void ContainerIndexFault();
}

template <class T> class zulStack
{
public:
    explicit zulStack(u32 stackSize = 16) : m_dwStep(stackSize) {}
    ~zulStack() { Clear(); }
    zulStack(const zulStack&) = delete;
    zulStack& operator=(const zulStack&) = delete;

    void Init(u32 stackSize)
    {
        zulAssert(stackSize != 0);
        delete[] m_pData;
        m_pData = new T[stackSize];
        m_dwStep = stackSize;
        m_dwCapacity = stackSize;
        m_dwCount = 0;
    }

    // Returns the new top slot for the caller to fill.
    T& Push()
    {
        Grow();
        return m_pData[m_dwCount++];
    }
    T& Push(const T& value)
    {
        T& slot = Push();
        slot = value;
        return slot;
    }
    template <class P> T& PushPtr(P* p) { return Push(p); }

    T& Top()
    {
        CheckIndex(m_dwCount - 1);
        return m_pData[m_dwCount - 1];
    }
    void Pop()
    {
        zulAssert(m_dwCount > 0);
        if (m_dwCount > 0)
            --m_dwCount;
    }

    u32 Length() const { return m_dwCount; }
    u32 Capacity() const { return m_dwCapacity; }
    bool IsEmpty() const { return m_dwCount == 0; }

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

    void Clear()
    {
        delete[] m_pData;
        m_pData = nullptr;
        m_dwCapacity = 0;
        m_dwCount = 0;
    }

private:
    void CheckIndex(u32 index) const
    {
        const u32 length = m_dwCount;
        zulAssert(index < length);
        if (index >= length)
            zul::ContainerIndexFault();
    }
    void Grow()
    {
        const u32 size = m_dwStep;
        zulAssert(size != 0);
        if (size == 0)
            zul::ContainerIndexFault();
        if (!m_pData)
            Init(size);
        if (m_dwCount == m_dwCapacity)
        {
            T* data = new T[m_dwCapacity + m_dwStep];
            for (u32 i = 0; i < m_dwCapacity; ++i)
                data[i] = m_pData[i];
            delete[] m_pData;
            m_pData = data;
            m_dwCapacity += m_dwStep;
        }
    }

    T* m_pData = nullptr;
    u32 m_dwCapacity = 0;
    u32 m_dwCount = 0;
    u32 m_dwStep;
};
