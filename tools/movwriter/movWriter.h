// Writer of resource movies: the 1024-byte header, the chunk table and the
// chunk data, with every chunk kind (4x4-block frames, bitmaps, sound,
// subtitles, palettes, colour and decode tables). The block encoder picks a
// block type per block, builds a canonical Huffman code over the frame's
// block codes and emits its decode table as run words.
//
// Usage:
//   movw::Movie m(320, 200);
//   m.Palette(0, rgb768);
//   m.Frames(0, frames, 65536 / 10);   // encodes with one table for all
//   m.Sound(0, pcm8);
//   m.End(65536 * 2);
//   std::string resource = m.Bytes();
#pragma once
#include <string>
#include <vector>

#include "zulEngine/source/common/ztypes.h"

namespace movw
{

struct Chunk
{
    u32 time; // 1/65536 s
    int type, subtype;
    bool noClear;
    std::string data;
};

// The block-code encoding of a run of 8-bit frames: one colour table, one
// decode table and the frame chunks.
struct EncodedFrames
{
    std::string colourTable;
    std::string decodeTable;
    std::vector<std::string> frames;
};
EncodedFrames EncodeFrames(const std::vector<std::vector<u8>>& frames, int width, int height);

class Movie
{
public:
    Movie(int width, int height, int soundChannels = 0, bool rate11025 = false);
    void SetHeaderPalette(const std::vector<u8>& rgb768);
    void Add(u32 time, int type, int subtype, const std::string& data, bool noClear = false);
    void Palette(u32 time, const std::vector<u8>& rgb768, bool noClear = false);
    // Encodes the frames (width x height bytes each) and adds the tables at
    // the first frame's time, then one frame every `step`.
    void Frames(u32 time, const std::vector<std::vector<u8>>& frames, u32 step);
    void Sound(u32 time, const std::vector<u8>& samples);
    // Text entries {tag, text}; tags are four characters ("AREA", "CLR ").
    void Text(u32 time, const std::vector<std::pair<std::string, std::string>>& entries);
    void End(u32 time);
    std::string Bytes() const;

private:
    int m_width, m_height, m_channels;
    bool m_rate11025;
    std::vector<u8> m_palette;
    std::vector<Chunk> m_chunks;
};

} // namespace movw
