// Writers of the engine's compressed and chunked sound files: WAVE images
// from an ordered list of chunks (any order, odd sizes, with or without pad
// bytes), FLAC files on libFLAC's encoder (4 to 24 bits) and Ogg Vorbis files
// on libvorbisenc. For tests, benchmarks, fuzz seeds and the data generator.
//
// Usage:
//   std::vector<i32> pcm = SynthStereo(44100, 44100, 16);  // 1 s, 16 bits
//   std::vector<u8> flac = FlacWrite(pcm, 44100, 2, 16);
//   std::vector<u8> ogg = VorbisWrite(pcm16, 44100, 2);
#pragma once
#include <string>
#include <vector>

#include "zulEngine/source/common/ztypes.h"

struct WavChunk
{
    std::string id; // four characters
    std::vector<u8> content;
};

// "RIFF", the size, "WAVE" and the chunks; pad adds a zero after odd chunks.
std::vector<u8> WavWriteChunks(const std::vector<WavChunk>& chunks, bool pad);
// The 16 bytes of a PCM "fmt " chunk.
WavChunk WavFmtChunk(u16 channels, u32 rate, u16 bits);

// Interleaved samples of the given width: two tones, one per channel.
std::vector<i32> SynthStereo(u32 rate, u32 frames, u32 bits, u16 channels = 2);
// Empty when the encoder fails.
std::vector<u8> FlacWrite(const std::vector<i32>& samples, u32 rate, u16 channels, u32 bits);
// Quality 0.4; exactly samples.size() / channels frames.
// serial: the Ogg stream's serial number (links of a chained file differ).
std::vector<u8> VorbisWrite(const std::vector<i16>& samples, u32 rate, u16 channels, int serial = 0x5a554c);
