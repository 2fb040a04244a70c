// Writer of Ogg movies (.ogv): a Theora picture (4:2:0) and, optionally, a
// Vorbis sound track, with their pages interleaved by time.
//
// Usage:
//   ogvw::Picture p{w, h, y, cb, cr};           // cb and cr at half size
//   std::string file = ogvw::Write(pictures, 10, pcm, 44100, 2);
#pragma once
#include <string>
#include <vector>

#include "zulEngine/source/common/ztypes.h"

namespace ogvw
{
struct Picture
{
    int width, height; // multiples of 16
    std::vector<u8> y, cb, cr;
};
// pcm: interleaved float samples; empty for a movie without sound.
std::string Write(const std::vector<Picture>& pictures, int fps, const std::vector<float>& pcm, int rate,
                  int channels);
} // namespace ogvw
