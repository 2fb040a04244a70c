// Both sides of a benchmark must make the same output before their times mean
// anything: a side that drew or decoded nothing would look fast. These checks
// compare what the two sides made (pictures, samples, map pixels) and end the
// program with exit code 1, before any figure is printed, when they differ or
// when there is nothing to compare.
//
// A program shows that its check refuses a wrong side when the environment
// variable ZUL_BENCH_WRONG_SIDE names the check (or is "all"): WrongSide()
// is then true and the program spoils its reference side's output on
// purpose; the run must end with exit code 1.
//
// Usage: zulbench::RequireSamePicture("glbatch", ours, reference, width, height);
//        zulbench::RequireSameSamples("audio.flac", ourSamples, referenceSamples);
//        if (zulbench::WrongSide("network.snapshot")) ...feed the reference stale input...
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zulbench
{
// What may differ between two pictures (RGBA8, rows of `width` pixels; the
// colour is compared, not the alpha): a colour channel by up to `channel`, and up to `pixels` pixels by more
// than that (rasterisers may differ on an edge's pixel; say why at the call).
struct Tolerance
{
    int channel = 0;
    size_t pixels = 0;
};

// Exits the program unless the two pictures have the same size, are equal
// within the tolerance and hold at least `leastDrawn` pixels other than
// `background` (RGBA) on our side.
void RequireSamePicture(const char* what, const std::vector<uint8_t>& ours,
                        const std::vector<uint8_t>& reference, int width, int height,
                        Tolerance tolerance = {}, size_t leastDrawn = 1, uint32_t background = 0x000000FFu);

// The picture's rows in the other order (GL reads bottom-up, the engine's
// read-backs give rows top-down).
std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& picture, int width, int height);

// Exits the program unless, of the bytes either side set (not 0), at least
// `leastShare` are equal on both sides (two rasterisers of one drawing
// differ on a line's end or a circle's step), and our side set some.
void RequireMostlySame(const char* what, const std::vector<uint8_t>& ours,
                       const std::vector<uint8_t>& reference, double leastShare);

// The same for 16-bit samples.
void RequireSameSamples(const char* what, const std::vector<int16_t>& ours,
                        const std::vector<int16_t>& reference);

// The same for bytes (received payloads, rebuilt snapshots): equal lengths
// and bytes, and not empty.
void RequireSameBytes(const char* what, const std::vector<uint8_t>& ours,
                      const std::vector<uint8_t>& reference);

// For a program's own comparison: prints why and ends the program with
// exit code 1.
[[noreturn]] void RefuseOutput(const char* what, const char* why);

// True when ZUL_BENCH_WRONG_SIDE is `what` or "all" (see above); says so.
bool WrongSide(const char* what);
} // namespace zulbench
