/*
 * Picks the next size for the chained maps from a prime table and implements the string dictionary
 * on the shared chain helpers. Adding hashes the key once, grows the table if earlier adds left it
 * too full, then links the node at the head of its chain. The typed getters look the text up
 * through Find and convert it again on each call.
 */
#include "zulEngine/source/common/typeMap.h"

#include <cstdio>
#include <cstdlib>

namespace
{
const u64 kBucketCounts[] = {53, 97, 193, 389, 769, 1543, 3079, 6151, 12289, 24593, 49157, 98317};
} // namespace

u64 zulTMapNextBucketCount(u64 bucketCount)
{
    if (bucketCount > 98316)
        return 0;
    for (u64 n : kBucketCounts)
    {
        if (n > bucketCount)
            return n;
    }
    return 0;
}

zulDict::zulDict()
{
    m_ppBuckets = new Node*[m_dwHashSize]();
}

zulDict::~zulDict()
{
    Empty();
    delete[] m_ppBuckets;
    m_ppBuckets = nullptr;
}

void zulDict::Rehash()
{
    // The factor is the one left by the previous add: 40 entries in 53 buckets give about 0.755,
    // so the 41st Add moves to 97 buckets.
    if (m_fLoadFactor > 0.75f && zulTMapRehashChains(m_ppBuckets, m_dwHashSize))
        UpdateLoad();
}

void zulDict::Add(const char* key, const char* value)
{
    Node* node = new Node{zulStr(key), zulStr(value), nullptr, nullptr, 0};
    node->hash = node->key.Hash();
    // Must run before the bucket is chosen, since growing replaces both the table and
    // m_dwHashSize.
    Rehash();
    zulTMapLinkFirst(&m_ppBuckets[node->hash % m_dwHashSize], node);
    ++m_dwCount;
    UpdateLoad();
}

void zulDict::Empty()
{
    for (u64 b = 0; b < m_dwHashSize; ++b)
    {
        Node* n = m_ppBuckets[b];
        m_ppBuckets[b] = nullptr;
        while (n)
        {
            Node* next = n->next;
            delete n;
            n = next;
        }
    }
    m_dwCount = 0;
    m_fLoadFactor = 0.0f;
}

zulDict::Node* zulDict::Find(const char* key) const
{
    if (!key)
        key = "";
    // Add hashes by length and this by terminator; both agree for keys built from C strings.
    for (Node* n = m_ppBuckets[zulStr::Hash(key) % m_dwHashSize]; n; n = n->next)
    {
        if (n->key == key)
            return n;
    }
    return nullptr;
}

void zulDict::SetValue(const char* key, const char* value)
{
    // Among repeated keys only the newest entry changes; a missing key is not added.
    if (Node* n = Find(key))
        n->value = value;
}

namespace
{
// out is the key's text converted, or def when the key is missing (text
// null); true when it was there.
template <class T, class Convert> bool ReadAs(const char* text, T& out, T def, Convert convert)
{
    // A present but non-numeric value such as "abc" converts to 0, not def, and still returns
    // true.
    out = text ? convert(text) : def;
    return text != nullptr;
}
} // namespace

bool zulDict::GetFloat(const char* key, float& out, float def) const
{
    const Node* n = Find(key);
    return ReadAs(n ? n->value.CStr() : nullptr, out, def, [](const char* t) { return float(std::atof(t)); });
}

bool zulDict::GetInt(const char* key, int& out, int def) const
{
    const Node* n = Find(key);
    return ReadAs(n ? n->value.CStr() : nullptr, out, def, [](const char* t) { return std::atoi(t); });
}

bool zulDict::GetBool(const char* key, bool& out, bool def) const
{
    const Node* n = Find(key);
    return ReadAs(n ? n->value.CStr() : nullptr, out, def, [](const char* t) { return std::atoi(t) != 0; });
}

bool zulDict::GetString(const char* key, zulStr& out) const
{
    const Node* n = Find(key);
    if (!n)
        return false;
    out = n->value;
    return true;
}

bool zulDict::GetVector(const char* key, float& x, float& y, float& z) const
{
    x = y = z = 0.0f;
    const Node* n = Find(key);
    if (!n)
        return false;
    // A value of "1 2" leaves z at 0 and still returns true.
    std::sscanf(n->value.CStr(), "%f %f %f", &x, &y, &z);
    return true;
}
