/*
 * Compares the outputs of a benchmark's two sides and ends the process when they do not match.
 * Pictures are compared pixel by pixel within a tolerance, sparse byte maps by the share of equal
 * set bytes, and samples and payloads element by element. A check that passes prints a line to
 * stdout and returns; one that fails goes through RefuseOutput and does not return, so code after
 * a check can rely on matching output. The checks also refuse when our side is blank or empty,
 * since two empty outputs would otherwise count as equal. Two environment variables steer the
 * code: one asks a program to spoil its reference side, the other names a folder for pictures that
 * failed.
 */
#include "bench/support/sameOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zulbench
{
// _Exit runs no destructors or atexit handlers and need not flush stdio, so both streams are
// flushed by hand first; otherwise lines already printed to a pipe could be lost.
void RefuseOutput(const char* what, const char* why)
{
    std::fprintf(stderr, "%s: the two sides did not make the same output: %s\n", what, why);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

// Only answers and prints a notice; spoiling the reference output is left to the caller. The name
// must match `what` exactly, and an unset variable gives false.
bool WrongSide(const char* what)
{
    const char* named = std::getenv("ZUL_BENCH_WRONG_SIDE");
    if (!named || (std::strcmp(named, what) != 0 && std::strcmp(named, "all") != 0))
        return false;
    std::printf("%s: the reference side is made wrong on purpose\n", what);
    return true;
}

namespace
{
[[noreturn]] void Refuse(const char* what, const char* why)
{
    RefuseOutput(what, why);
}

// Both pictures as PPM files in the folder ZUL_BENCH_PICTURES, when set, for
// a look at what differed.
void KeepPictures(const char* what, const std::vector<uint8_t>& ours, const std::vector<uint8_t>& reference,
                  int width, int height)
{
    const char* folder = std::getenv("ZUL_BENCH_PICTURES");
    if (!folder || !*folder)
        return;
    const std::vector<uint8_t>* sides[2] = {&ours, &reference};
    for (int s = 0; s < 2; ++s)
    {
        // For "glbatch" the files are glbatch-ours.ppm and glbatch-reference.ppm. A file that
        // cannot be opened is skipped, so the refusal that follows still gives its reason.
        const std::string path = std::string(folder) + "/" + what + (s ? "-reference.ppm" : "-ours.ppm");
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            continue;
        std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        // PPM has no alpha, so three of each pixel's four bytes are written. Rows keep the order
        // they have in memory.
        for (size_t i = 0; i < (size_t)width * height; ++i)
            std::fwrite(&(*sides[s])[i * 4], 1, 3, f);
        std::fclose(f);
    }
}
} // namespace

void RequireSamePicture(const char* what, const std::vector<uint8_t>& ours,
                        const std::vector<uint8_t>& reference, int width, int height, Tolerance tolerance,
                        size_t leastDrawn, uint32_t background)
{
    const size_t count = (size_t)width * (size_t)height;
    // Has to come before the loop, which indexes both vectors up to count * 4 without further
    // checks.
    if (width <= 0 || height <= 0 || ours.size() != count * 4 || reference.size() != count * 4)
        Refuse(what, "the pictures are missing or of different sizes");
    // Red is the top byte: the default 0x000000FF becomes 0, 0, 0, 255, opaque black.
    const uint8_t bg[4] = {(uint8_t)(background >> 24), (uint8_t)(background >> 16),
                           (uint8_t)(background >> 8), (uint8_t)background};
    // `first` starts at `count`, an index no pixel has, to mean that no difference was found yet.
    size_t drawn = 0, differing = 0, first = count;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* a = &ours[i * 4];
        const uint8_t* b = &reference[i * 4];
        drawn += a[0] != bg[0] || a[1] != bg[1] || a[2] != bg[2];
        // Colour only: a target's alpha is never shown.
        int worst = 0;
        for (int c = 0; c < 3; ++c)
        {
            const int d = a[c] > b[c] ? a[c] - b[c] : b[c] - a[c];
            worst = d > worst ? d : worst;
        }
        // The worst channel decides, not the sum. With a tolerance of 2, (10, 20, 30) against (12,
        // 20, 33) has a worst of 3 and counts as one differing pixel.
        if (worst > tolerance.channel)
        {
            ++differing;
            if (first == count)
                first = i;
        }
    }
    std::printf("%s: %zu pixels drawn, %zu of %zu differ between the sides\n", what, drawn, differing, count);
    // The pictures must be saved before the checks below, because Refuse does not return.
    if (drawn < leastDrawn || differing > tolerance.pixels)
        KeepPictures(what, ours, reference, width, height);
    if (drawn < leastDrawn)
        Refuse(what, "our side drew (almost) nothing");
    if (differing > tolerance.pixels)
    {
        char why[160];
        const uint8_t* a = &ours[first * 4];
        const uint8_t* b = &reference[first * 4];
        // The index is turned into column and row: with a width of 640, pixel 1300 is at (20, 2),
        // counted in the order the rows are stored.
        std::snprintf(why, sizeof why,
                      "%zu pixels differ, the first at (%zu, %zu): %u %u %u %u against %u %u %u %u",
                      differing, first % (size_t)width, first / (size_t)width, a[0], a[1], a[2], a[3], b[0],
                      b[1], b[2], b[3]);
        Refuse(what, why);
    }
}

// Row y goes to row height - 1 - y, so with three rows 0 and 2 change places and 1 stays. The
// picture should hold `height` full rows, as the target is counted from the last one.
std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& picture, int width, int height)
{
    const size_t row = (size_t)width * 4;
    std::vector<uint8_t> out(picture.size());
    for (int y = 0; y < height && (size_t)(y + 1) * row <= picture.size(); ++y)
        std::memcpy(&out[(size_t)(height - 1 - y) * row], &picture[(size_t)y * row], row);
    return out;
}

// Positions that are 0 on both sides are left out, or a large blank area would hide a bad match.
// For 0, 5, 7, 0 against 0, 5, 0, 9, three bytes are set and one is the same, a share of a third.
void RequireMostlySame(const char* what, const std::vector<uint8_t>& ours,
                       const std::vector<uint8_t>& reference, double leastShare)
{
    if (ours.size() != reference.size())
        Refuse(what, "the outputs are of different sizes");
    size_t set = 0, same = 0, oursSet = 0;
    for (size_t i = 0; i < ours.size(); ++i)
    {
        oursSet += ours[i] != 0;
        if (ours[i] || reference[i])
        {
            ++set;
            same += ours[i] == reference[i];
        }
    }
    std::printf("%s: %zu of %zu set bytes the same on both sides\n", what, same, set);
    if (oursSet == 0)
        Refuse(what, "our side set nothing");
    if ((double)same < leastShare * (double)set)
    {
        char why[96];
        std::snprintf(why, sizeof why, "only %zu of %zu set bytes are the same", same, set);
        Refuse(what, why);
    }
}

namespace
{
// Both sides' elements equal, one by one; MADE and UNIT word the messages
// ("decoded", "sample").
template <class T>
void RequireSameElements(const char* what, const std::vector<T>& ours, const std::vector<T>& reference,
                         const char* made, const char* unit)
{
    char why[96];
    // Tested before the sizes, so two empty outputs are refused rather than passed as equal.
    if (ours.empty())
    {
        std::snprintf(why, sizeof why, "our side %s nothing", made);
        Refuse(what, why);
    }
    if (ours.size() != reference.size())
    {
        std::snprintf(why, sizeof why, "%zu %ss against %zu", ours.size(), unit, reference.size());
        Refuse(what, why);
    }
    for (size_t i = 0; i < ours.size(); ++i)
        if (ours[i] != reference[i])
        {
            // The casts to long let one format serve both element types. The index counts from 0,
            // as in "sample 3 of 8: 12 against -5".
            std::snprintf(why, sizeof why, "%s %zu of %zu: %ld against %ld", unit, i, ours.size(), (long)ours[i],
                          (long)reference[i]);
            Refuse(what, why);
        }
    std::printf("%s: both sides %s the same %zu %ss\n", what, made, ours.size(), unit);
}
} // namespace

void RequireSameSamples(const char* what, const std::vector<int16_t>& ours,
                        const std::vector<int16_t>& reference)
{
    RequireSameElements(what, ours, reference, "decoded", "sample");
}

void RequireSameBytes(const char* what, const std::vector<uint8_t>& ours,
                      const std::vector<uint8_t>& reference)
{
    RequireSameElements(what, ours, reference, "made", "byte");
}
} // namespace zulbench
