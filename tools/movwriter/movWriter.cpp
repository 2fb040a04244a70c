// Resource movie layout.
#include "tools/movwriter/movWriter.h"

#include <cstring>

namespace movw
{
namespace
{
// Writes v low byte first whatever the host's byte order, over four bytes that must already exist
// in o; 0x400 becomes 00 04 00 00.
void put32(std::string& o, size_t at, u32 v)
{
    for (int i = 0; i < 4; i++)
        o[at + i] = (char)(v >> (8 * i));
}
void put16(std::string& o, size_t at, u32 v)
{
    o[at] = (char)v;
    o[at + 1] = (char)(v >> 8);
}
void append32(std::string& o, u32 v)
{
    for (int i = 0; i < 4; i++)
        o.push_back((char)(v >> (8 * i)));
}
} // namespace

Movie::Movie(int width, int height, int soundChannels, bool rate11025)
    : m_width(width), m_height(height), m_channels(soundChannels), m_rate11025(rate11025)
{
}

void Movie::SetHeaderPalette(const std::vector<u8>& rgb768)
{
    m_palette = rgb768;
}

void Movie::Add(u32 time, int type, int subtype, const std::string& data, bool noClear)
{
    m_chunks.push_back({time, type, subtype, noClear, data});
}

void Movie::Palette(u32 time, const std::vector<u8>& rgb, bool noClear)
{
    Add(time, 4, 0, std::string(rgb.begin(), rgb.end()), noClear);
}

void Movie::Frames(u32 time, const std::vector<std::vector<u8>>& frames, u32 step)
{
    EncodedFrames e = EncodeFrames(frames, m_width, m_height);
    // Both tables go in ahead of the frames because Bytes keeps the order of adding.
    Add(time, 5, 0, e.colourTable);
    Add(time, 5, 1, e.decodeTable);
    for (size_t i = 0; i < e.frames.size(); i++)
        Add(time + (u32)i * step, 1, 15, e.frames[i]);
}

void Movie::Sound(u32 time, const std::vector<u8>& samples)
{
    Add(time, 2, 0, std::string(samples.begin(), samples.end()));
}

void Movie::Text(u32 time, const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string d;
    // Text offsets count from the start of this chunk, past one 8-byte row per entry and the zero
    // row that ends the list. With two entries the first text is at 24; if it is "AB", its closing
    // zero puts the second at 27.
    size_t textAt = (entries.size() + 1) * 8;
    std::string texts;
    for (auto& e : entries)
    {
        // Shorter tags are padded with spaces and longer ones cut to four characters.
        std::string tag = (e.first + "    ").substr(0, 4);
        u32 t;
        std::memcpy(&t, tag.data(), 4);
        append32(d, t);
        append32(d, (u32)(textAt + texts.size()));
        texts += e.second;
        texts.push_back('\0');
    }
    append32(d, 0);
    append32(d, 0);
    Add(time, 3, 0, d + texts);
}

void Movie::End(u32 time)
{
    Add(time, 0, 0, std::string());
}

std::string Movie::Bytes() const
{
    std::string header(1024, '\0');
    std::memcpy(&header[0], "MOVI", 4);
    std::string table, data;
    for (const Chunk& c : m_chunks)
    {
        // The time keeps its low 24 bits, the type starts at bit 24 and the subtype at bit 27, so
        // a frame (type 1, subtype 15) at time 0 gives 0x79000000.
        u32 info = (c.time & 0xFFFFFF) | ((u32)c.type << 24) | ((u32)(c.subtype & 15) << 27);
        if (c.noClear)
            info |= 0x40000000u;
        append32(table, info);
        // The offset is relative to the start of the data block, not of the file.
        append32(table, (u32)data.size());
        data += c.data;
        // The first type 0 chunk still gets its table row and then ends the output, so chunks
        // added after it are not written.
        if (c.type == 0)
            break;
    }
    put32(header, 8, (u32)table.size());
    put32(header, 12, (u32)data.size());
    put16(header, 24, (u32)m_width);
    put16(header, 26, (u32)m_height);
    put16(header, 30, m_palette.empty() ? 0 : 1);
    put16(header, 32, (u32)m_channels);
    put32(header, 36, m_rate11025 ? 0x2B770000u : 0x56EE0000u);
    // The palette area runs from 256 to the header's end at 1024, so at most 768 bytes are copied;
    // a shorter palette leaves zeros after it.
    if (!m_palette.empty())
        std::memcpy(&header[256], m_palette.data(), m_palette.size() < 768 ? m_palette.size() : 768);
    return header + table + data;
}

} // namespace movw
