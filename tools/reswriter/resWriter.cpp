/*
 * Builds a resource file in memory and writes it out in one go. Adding a resource settles its
 * stored form at once, compressed or plain, and appends it to the entry list, whose order is both
 * the data order and the directory order. The directory holds no per-entry offsets, so a reader
 * finds a resource by summing the padded stored sizes before it.
 */
#include "tools/reswriter/resWriter.h"

#include <cstdio>

#include "tools/reswriter/lzwWriter.h"

namespace resw
{

static void put16(std::string& s, u32 v)
{
    s += (char)(v & 0xFF);
    s += (char)((v >> 8) & 0xFF);
}

static void put32(std::string& s, u32 v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

void Writer::Add(u16 id, u8 type, const std::string& bytes, u8 flags)
{
    Entry e;
    e.id = id;
    e.type = type;
    e.flags = flags;
    e.data = bytes;
    if (flags & 1)
    {
        // A compound resource keeps its item table plain.
        size_t table = 0;
        // The count sits in the first two bytes: 3 items give a table of 2 + 4 * 4 = 18 bytes.
        if ((flags & 2) && bytes.size() >= 2)
            table = 2 + 4 * ((size_t)(u8)bytes[0] + ((size_t)(u8)bytes[1] << 8) + 1);
        // A count claiming more than the bytes hold would otherwise make substr throw.
        if (table > bytes.size())
            table = bytes.size();
        std::string packed = bytes.substr(0, table) + LzwCompress(bytes.substr(table));
        if (packed.size() < bytes.size())
        {
            e.size = (u32)bytes.size();
            e.data = packed;
        }
        else
            e.flags = (u8)(flags & ~1);
    }
    m_entries.push_back(e);
}

std::string Writer::CompoundData(const std::vector<std::string>& items)
{
    std::string out;
    u32 n = (u32)items.size();
    put16(out, n);
    // Items "a", "" and "ccc" get offsets 18, 19 and 19, with 22 as the end; an empty item repeats
    // its neighbour's offset.
    u32 offset = 2 + 4 * (n + 1);
    for (const std::string& item : items)
    {
        put32(out, offset);
        offset += (u32)item.size();
    }
    put32(out, offset);
    for (const std::string& item : items)
        out += item;
    return out;
}

void Writer::AddCompound(u16 id, u8 type, const std::vector<std::string>& items, u8 flags)
{
    Add(id, type, CompoundData(items), (u8)(flags | 2));
}

void Writer::AddHole(const std::string& bytes)
{
    Add(0, 0, bytes, 0);
}

std::string Writer::Bytes() const
{
    std::string data;
    for (const Entry& e : m_entries)
    {
        data += e.data;
        data.append((4 - data.size() % 4) % 4, '\0');
    }
    std::string out("TW Res File v2\r\n", 16);
    out += '\x1A';
    // 16 + 1 + 107 bytes put the directory offset at 124, so data starts at 128.
    out.append(95 + 12, '\0');
    put32(out, (u32)(128 + data.size()));
    out += data;
    put16(out, (u32)m_entries.size());
    put32(out, 128);
    for (const Entry& e : m_entries)
    {
        put16(out, e.id);
        u32 size = e.size ? e.size : (u32)e.data.size();
        put32(out, (size & 0xFFFFFF) | ((u32)e.flags << 24));
        put32(out, ((u32)e.data.size() & 0xFFFFFF) | ((u32)e.type << 24));
    }
    return out;
}

bool Writer::WriteFile(const std::string& path) const
{
    std::string bytes = Bytes();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first so it happens even after a short write, and a failed final flush counts
    // too.
    return std::fclose(f) == 0 && ok;
}

} // namespace resw
