// zulBitDeltaBuffer; see bitDelta.h.
#include "zulEngine/source/network/bitDelta.h"

#include <cstring>
#include <new>

namespace
{
constexpr u32 kFirstCapacity = 64;
constexpr std::align_val_t kAlignment{16};
} // namespace

zulBitDeltaBuffer::~zulBitDeltaBuffer()
{
    if (m_pData)
        ::operator delete(m_pData, kAlignment);
}

bool zulBitDeltaBuffer::WriteByte(u8 value)
{
    if (m_position >= m_capacity)
    {
        u32 capacity = m_capacity ? m_capacity * 2 : kFirstCapacity;
        while (capacity <= m_position)
            capacity *= 2;
        u8* data = static_cast<u8*>(::operator new(capacity, kAlignment));
        std::memset(data, 0, capacity);
        if (m_pData)
        {
            std::memcpy(data, m_pData, m_capacity);
            ::operator delete(m_pData, kAlignment);
        }
        m_pData = data;
        m_capacity = capacity;
    }
    m_pData[m_position] = value;
    // Overwriting after a rewind must not stretch the length past the
    // storage, or a later read would run off its end.
    if (m_position >= m_length)
        m_length = m_position + 1;
    ++m_position;
    return true;
}

u8 zulBitDeltaBuffer::ReadByte()
{
    if (!m_bError && m_length >= m_position + 1)
        return m_pData[m_position++];
    m_bError = true;
    return 0;
}
