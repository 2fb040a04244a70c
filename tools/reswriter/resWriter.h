// Writer of resource files ("TW Res File v2"), independent of the game's
// resource library so tests can check one against the other. Resources are
// laid out in the order they were added, 4-aligned, with the directory
// after the data; compound resources carry their item table; holes are
// removed entries whose bytes still occupy the data area. Items with flag 1
// are stored LZW-compressed (a compound resource's item table stays plain),
// or plain without the flag when compression would not make them smaller.
//
// Usage: resw::Writer w;
//        w.Add(0x100, 1, "hello");
//        w.AddCompound(0x101, 0, {"a", "", "ccc"});
//        w.WriteFile("out.res");
#pragma once
#include <string>
#include <vector>

#include "zulEngine/source/common/ztypes.h"

namespace resw
{

struct Entry
{
    u16 id = 0;       // 0 for a hole
    u8 type = 0;      // 1 text, 2 bitmap, 3 font, else raw
    u8 flags = 0;     // 1 LZW, 2 compound, 8 load at open
    std::string data; // as stored: for compound resources with the item table
    u32 size = 0;     // the size before compression (0: the size of data)
};

class Writer
{
public:
    void Add(u16 id, u8 type, const std::string& bytes, u8 flags = 0);
    void AddCompound(u16 id, u8 type, const std::vector<std::string>& items, u8 flags = 0);
    void AddHole(const std::string& bytes);
    // The whole file.
    std::string Bytes() const;
    bool WriteFile(const std::string& path) const;
    const std::vector<Entry>& Entries() const { return m_entries; }

    // The stored form of a compound resource: u16 count, count + 1 offsets
    // from its start, then the items.
    static std::string CompoundData(const std::vector<std::string>& items);

private:
    std::vector<Entry> m_entries;
};

} // namespace resw
