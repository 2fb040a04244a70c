// Writers of the classic game's digital sample files: Creative Voice files
// with one 8-bit data block, and PCM WAVE files.
//
// Usage:
//   std::vector<u8> voc = VocWrite(samples, 0xA6);   // rate byte 0xA6
//   std::vector<u8> wav = WavWrite16(pcm, 22050, 1);
#pragma once
#include <vector>

#include "zulEngine/source/common/ztypes.h"

// One type-1 block (rate byte, pack 0, unsigned 8-bit samples) and the
// terminator block; extraBlocks adds that many silence blocks (type 3)
// before the terminator.
std::vector<u8> VocWrite(const std::vector<u8>& samples, u8 rateByte, int extraBlocks = 0);
std::vector<u8> WavWrite16(const std::vector<i16>& samples, u32 rate, u16 channels);
// A synthesised effect: a decaying tone of the given frequency, unsigned 8-bit.
std::vector<u8> SynthTone8(u32 rate, u32 count, float frequency);
