// zulTMap: the engine's chained hash map; zulDict: the string-to-string
// dictionary of the scripts.
//
// A map starts with 53 buckets and grows through a fixed prime table (up to
// 98317) once its load factor passes 0.75, keeping every node's hash so keys
// are never rehashed and chains keep their order. Add never replaces: a
// repeated key makes a second entry that Find sees first. Keys hash with
// zulTMapHash (the 65599 string hash for zulStr and C strings; integers,
// enums and pointers built in); other key types provide zulTMapHash and
// zulTMapKeyEqual overloads next to their type. Lookups take the key as
// KeyRef (const char* for zulStr keys). No locks: the owner locks.
//
// Usage: zulTMap<zulFont, zulStr> fonts; fonts.Add("console", font);
//        if (auto* n = fonts.Find("console")) Use(n->value);
#pragma once
#include <cstring>
#include <type_traits>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"

// Next bucket count of the growth table for a map with bucketCount buckets,
// or 0 when the map does not grow any more.
u64 zulTMapNextBucketCount(u64 bucketCount);

// Moves every node into a larger bucket table from the prime list, keeping
// each chain's order. Nodes carry next, link (the address that points at the
// node) and hash. Returns false when the table cannot grow any more.
template <class Node> bool zulTMapRehashChains(Node**& buckets, u64& bucketCount)
{
    const u64 newSize = zulTMapNextBucketCount(bucketCount);
    if (newSize == 0)
        return false;
    Node** grown = new Node*[newSize]();
    Node** tails = new Node*[newSize]();
    for (u64 b = 0; b < bucketCount; ++b)
    {
        while (Node* n = buckets[b])
        {
            buckets[b] = n->next;
            if (n->next)
                n->next->link = &buckets[b];
            const u64 nb = n->hash % newSize;
            n->next = nullptr;
            n->link = tails[nb] ? &tails[nb]->next : &grown[nb];
            *n->link = n;
            tails[nb] = n;
        }
    }
    delete[] buckets;
    delete[] tails;
    buckets = grown;
    bucketCount = newSize;
    return true;
}

// Puts node at the head of the chain that starts at slot.
template <class Node> void zulTMapLinkFirst(Node** slot, Node* node)
{
    node->next = *slot;
    if (node->next)
        node->next->link = &node->next;
    node->link = slot;
    *slot = node;
}

inline u32 zulTMapHash(const char* key)
{
    return zulStr::Hash(key);
}
inline u32 zulTMapHash(const zulStr& key)
{
    return zulStr::Hash(key.CStr(), key.Length());
}
template <class K> u32 zulTMapHash(const K& key)
{
    static_assert(std::is_integral<K>::value || std::is_enum<K>::value || std::is_pointer<K>::value,
                  "declare zulTMapHash/zulTMapKeyEqual for this key type");
    u64 v;
    if constexpr (std::is_pointer<K>::value)
        v = u64(reinterpret_cast<std::uintptr_t>(key)) >> 3;
    else
        v = u64(key);
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdull;
    v ^= v >> 33;
    return u32(v);
}

inline bool zulTMapKeyEqual(const zulStr& key, const char* ref)
{
    return std::strcmp(key.CStr(), ref ? ref : "") == 0;
}
inline bool zulTMapKeyEqual(const zulStr& key, const zulStr& ref)
{
    return key == ref;
}
inline bool zulTMapKeyEqual(const char* key, const char* ref)
{
    return std::strcmp(key, ref) == 0;
}
template <class K, class R> bool zulTMapKeyEqual(const K& key, const R& ref)
{
    return key == ref;
}

// Whether a stored value counts as present for Find(key, out); refCount.h
// adds the overload that treats an empty shared pointer as missing.
template <class V> bool zulTMapValuePresent(const V&)
{
    return true;
}

template <class Key> struct zulTMapDefaultKeyRef
{
    typedef const Key& type;
};
template <> struct zulTMapDefaultKeyRef<zulStr>
{
    typedef const char* type;
};

// Back-reference through which a node that unlinks itself tells its map.
class zulTMapRefBase
{
public:
    virtual ~zulTMapRefBase() {}
    virtual void EntryRemoved() = 0;
};

template <class Map> class zulTMapRef : public zulTMapRefBase
{
public:
    explicit zulTMapRef(Map* map) : m_pMap(map) {}
    void EntryRemoved() override { m_pMap->OnEntryRemoved(); }
    Map* m_pMap;
};

template <class T, class Key, class KeyRef = typename zulTMapDefaultKeyRef<Key>::type> class zulTMap
{
public:
    struct Node
    {
        Key key;
        T value;
        Node* next;
        Node** link;
        u32 hash;
        zulTMapRef<zulTMap>* ref;

        // Takes the node out of its chain and tells the owning map; the
        // caller deletes the node.
        void Unlink()
        {
            if (next)
                next->link = link;
            *link = next;
            next = nullptr;
            link = nullptr;
            ref->EntryRemoved();
        }
    };

    class Iterator
    {
    public:
        Iterator(const zulTMap* map, u64 bucket, Node* node) : m_map(map), m_bucket(bucket), m_node(node) {}
        Node& operator*() const { return *m_node; }
        Node* operator->() const { return m_node; }
        bool operator!=(const Iterator& o) const { return m_node != o.m_node; }
        Iterator& operator++()
        {
            m_node = m_node->next;
            if (!m_node)
                Skip(m_bucket + 1);
            return *this;
        }
        void Skip(u64 bucket)
        {
            for (m_bucket = bucket; m_bucket < m_map->m_dwHashSize; ++m_bucket)
            {
                if ((m_node = m_map->m_ppBuckets[m_bucket]) != nullptr)
                    return;
            }
            m_node = nullptr;
        }

    private:
        const zulTMap* m_map;
        u64 m_bucket;
        Node* m_node;
    };

    zulTMap() : m_ref(this) { m_ppBuckets = new Node*[m_dwHashSize](); }
    ~zulTMap()
    {
        Clear();
        delete[] m_ppBuckets;
        m_ppBuckets = nullptr;
    }
    zulTMap(const zulTMap&) = delete;
    zulTMap& operator=(const zulTMap&) = delete;

    u64 Count() const { return m_dwCount; }
    u64 HashSize() const { return m_dwHashSize; }
    float LoadFactor() const { return m_fLoadFactor; }

    Node* Add(const Key& key, const T& value)
    {
        Node* node = new Node{key, value, nullptr, nullptr, zulTMapHash(key), &m_ref};
        Rehash();
        zulAssert(m_dwHashSize != 0);
        zulTMapLinkFirst(&m_ppBuckets[node->hash % m_dwHashSize], node);
        ++m_dwCount;
        UpdateLoad();
        return node;
    }

    Node* Find(KeyRef key) const
    {
        zulAssert(m_dwHashSize != 0);
        for (Node* n = m_ppBuckets[zulTMapHash(key) % m_dwHashSize]; n; n = n->next)
        {
            if (zulTMapKeyEqual(n->key, key))
                return n;
        }
        return nullptr;
    }
    // Copies a present value into out (a shared pointer takes a reference);
    // a missing key or an empty stored pointer leaves out alone.
    bool Find(KeyRef key, T& out) const
    {
        Node* n = Find(key);
        if (!n || !zulTMapValuePresent(n->value))
            return false;
        out = n->value;
        return true;
    }

    // Unlinks and frees one entry.
    void Remove(Node* node)
    {
        node->Unlink();
        delete node;
    }
    // Frees every entry; the buckets are kept.
    void Clear()
    {
        for (u64 b = 0; b < m_dwHashSize; ++b)
        {
            while (Node* n = m_ppBuckets[b])
                Remove(n);
        }
    }

    Iterator begin() const
    {
        Iterator it(this, 0, nullptr);
        it.Skip(0);
        return it;
    }
    Iterator end() const { return Iterator(this, m_dwHashSize, nullptr); }

    void OnEntryRemoved()
    {
        --m_dwCount;
        UpdateLoad();
    }

private:
    void UpdateLoad() { m_fLoadFactor = float(m_dwCount) / float(m_dwHashSize); }
    void Rehash()
    {
        if (m_fLoadFactor > 0.75f && zulTMapRehashChains(m_ppBuckets, m_dwHashSize))
            UpdateLoad();
    }

    u64 m_dwHashSize = 53;
    u64 m_dwCount = 0;
    float m_fLoadFactor = 0.0f;
    Node** m_ppBuckets = nullptr;
    zulTMapRef<zulTMap> m_ref;
};

// String-to-string map of the scripts (zDict). Keys compare byte-exactly.
class zulDict
{
public:
    struct Node
    {
        zulStr key;
        zulStr value;
        Node* next;
        Node** link;
        u32 hash;
    };

    zulDict();
    ~zulDict();
    zulDict(const zulDict&) = delete;
    zulDict& operator=(const zulDict&) = delete;

    u64 Count() const { return m_dwCount; }
    u64 HashSize() const { return m_dwHashSize; }
    float LoadFactor() const { return m_fLoadFactor; }

    void Add(const char* key, const char* value);
    void Empty();
    void SetValue(const char* key, const char* value);
    bool HasKey(const char* key) const { return Find(key) != nullptr; }
    bool GetFloat(const char* key, float& out, float def) const;
    bool GetInt(const char* key, int& out, int def) const;
    bool GetBool(const char* key, bool& out, bool def) const;
    bool GetString(const char* key, zulStr& out) const;
    // Zeroes x, y, z, then reads them with "%f %f %f".
    bool GetVector(const char* key, float& x, float& y, float& z) const;
    template <class V> bool GetVector(const char* key, V& out) const
    {
        return GetVector(key, out.x, out.y, out.z);
    }
    Node* Find(const char* key) const;

private:
    void Rehash();
    void UpdateLoad() { m_fLoadFactor = float(m_dwCount) / float(m_dwHashSize); }

    u64 m_dwHashSize = 53;
    u64 m_dwCount = 0;
    float m_fLoadFactor = 0.0f;
    Node** m_ppBuckets = nullptr;
};
