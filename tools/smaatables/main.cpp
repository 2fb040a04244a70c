// Writes the two lookup tables of the morphological anti-aliasing passes as
// a C++ source of constant data:
//   smaatables <output.cpp>
// The search table (64 x 16, one byte a texel) answers, for the bilinear
// fetch that ended an edge search, how many more pixels the edge runs. The
// area table (160 x 560, two bytes a texel) holds the coverage of a pixel by
// the line that reconstructs an edge pattern: its left half the orthogonal
// patterns (16 x 16 quadratically spaced distances for each of the 5 x 5
// pairs of end codes), its right half the diagonal ones (20 x 20 linear
// distances, 4 x 4 pairs), one 80-row band per sub-sample offset.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// ---------------------------------------------------------------------------
// Search table

// The value a bilinear fetch between four edge flags gives, when it samples
// 0.25 pixel left of a pixel's centre and 0.125 above it: the flags of the
// pixel above-left, above, left and the pixel itself.
int BilinearCode(const int e[4])
{
    return e[0] * 1 + e[1] * 3 + e[2] * 7 + e[3] * 21; // in 32nds
}

// Extra pixels the edge continues past the last fetch of a search leftwards.
int DeltaLeft(const int left[4], const int top[4])
{
    int d = 0;
    if (top[3] == 1)
        d += 1;
    if (d == 1 && top[2] == 1 && left[1] != 1 && left[3] != 1)
        d += 1;
    return d;
}

// The same for a search rightwards.
int DeltaRight(const int left[4], const int top[4])
{
    int d = 0;
    if (top[3] == 1 && left[1] != 1 && left[3] != 1)
        d += 1;
    if (d == 1 && top[2] == 1 && left[0] != 1 && left[2] != 1)
        d += 1;
    return d;
}

void SearchTable(std::vector<unsigned char>& out)
{
    // The flags behind each of the 33 fetch values (-1: no pattern).
    int patterns[33][4];
    bool known[33] = {};
    for (int bits = 0; bits < 16; ++bits)
    {
        const int e[4] = {bits & 1, (bits >> 1) & 1, (bits >> 2) & 1, (bits >> 3) & 1};
        const int code = BilinearCode(e);
        known[code] = true;
        std::copy(e, e + 4, patterns[code]);
    }
    // Left searches fill x 0..32, right ones x 33..65, of 33 rows; the table
    // keeps rows 17..32 upside down (a fetch of a continuing edge has its
    // top value above 0.5) and the first 64 columns.
    unsigned char full[33][66] = {};
    for (int x = 0; x < 33; ++x)
        for (int y = 0; y < 33; ++y)
            if (known[x] && known[y])
            {
                full[y][x] = (unsigned char)(127 * DeltaLeft(patterns[x], patterns[y]));
                full[y][x + 33] = (unsigned char)(127 * DeltaRight(patterns[x], patterns[y]));
            }
    out.assign(64 * 16, 0);
    for (int row = 0; row < 16; ++row)
        for (int x = 0; x < 64; ++x)
            out[(size_t)row * 64 + x] = full[32 - row][x];
}

// ---------------------------------------------------------------------------
// Area table

constexpr int kSizeOrtho = 16;
constexpr int kSizeDiag = 20;
constexpr int kSamplesDiag = 30;
constexpr double kSmoothMaxDistance = 32.0;
constexpr int kWidth = 160;
constexpr int kHeight = 560;
constexpr double kOffsetsOrtho[7] = {0.0, -0.25, 0.25, -0.125, 0.125, -0.375, 0.375};
constexpr double kOffsetsDiag[5][2] = {
    {0.0, 0.0}, {0.25, -0.25}, {-0.25, 0.25}, {0.125, -0.125}, {-0.125, 0.125}};

// Pattern bits: 1 crossing edge down at the left end, 2 down at the right
// end, 4 up at the left, 8 up at the right. The grid cell of each pattern:
// the end codes 0 (none), 1 (up), 3 (down) and 4 (both).
constexpr int kEdgesOrtho[16][2] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}, {1, 0}, {4, 0}, {1, 3}, {4, 3},
                                    {0, 1}, {3, 1}, {0, 4}, {3, 4}, {1, 1}, {4, 1}, {1, 4}, {4, 4}};
constexpr int kEdgesDiag[16][2] = {{0, 0}, {1, 0}, {0, 2}, {1, 2}, {2, 0}, {3, 0}, {2, 2}, {3, 2},
                                   {0, 1}, {1, 1}, {0, 3}, {1, 3}, {2, 1}, {3, 1}, {2, 3}, {3, 3}};

struct Area
{
    double below = 0.0; // the part of the pixel under the edge the line covers
    double above = 0.0;
    Area operator+(const Area& o) const { return {below + o.below, above + o.above}; }
    Area operator*(double s) const { return {below * s, above * s}; }
};

// The area between the edge (y = 0) and the line p1 -> p2 over the pixel
// column x .. x + 1 (the part of the line inside it): under the edge
// (y < 0) in below, over it in above. Where the line crosses the edge in
// the pixel, each side's triangle counts on its own side.
Area LineArea(double p1x, double p1y, double p2x, double p2y, double x)
{
    const double lo = std::max(x, p1x), hi = std::min(x + 1.0, p2x);
    if (hi <= lo)
        return {};
    const double slope = (p2y - p1y) / (p2x - p1x);
    const double y1 = p1y + slope * (lo - p1x);
    const double y2 = p1y + slope * (hi - p1x);
    Area area;
    auto add = [&area](double y, double width)
    { (y < 0.0 ? area.below : area.above) += std::fabs(y) * width; };
    if ((y1 <= 0.0 && y2 <= 0.0) || (y1 >= 0.0 && y2 >= 0.0))
    {
        add((y1 + y2) / 2.0, hi - lo);
        return area;
    }
    const double cross = lo + (hi - lo) * y1 / (y1 - y2);
    add(y1 / 2.0, cross - lo);
    add(y2 / 2.0, hi - cross);
    return area;
}

// U shapes of short edges are softened towards the square root of their
// area, fading out with the edge's length.
Area Smooth(double d, const Area& a1, const Area& a2)
{
    const double p = std::min(1.0, std::max(0.0, d / kSmoothMaxDistance));
    auto lerp = [p](double a, double b) { return a + (b - a) * p; };
    auto soft = [](double a) { return std::sqrt(a * 2.0) * 0.5; };
    return {lerp(soft(a1.below), a1.below) + lerp(soft(a2.below), a2.below),
            lerp(soft(a1.above), a1.above) + lerp(soft(a2.above), a2.above)};
}

Area AreaOrtho(int pattern, double left, double right, double offset)
{
    const double d = left + right + 1.0;
    const double o1 = 0.5 + offset, o2 = 0.5 + offset - 1.0;
    const double h = d / 2.0;
    // Patterns with one L end are reconstructed only when the pixel is on
    // the L's half, so they fade into the unfiltered straight edge.
    switch (pattern)
    {
        case 1:
            return left <= right ? LineArea(0.0, o2, h, 0.0, left) : Area{};
        case 2:
            return left >= right ? LineArea(h, 0.0, d, o2, left) : Area{};
        case 3:
            return Smooth(d, LineArea(0.0, o2, h, 0.0, left), LineArea(h, 0.0, d, o2, left));
        case 4:
            return left <= right ? LineArea(0.0, o1, h, 0.0, left) : Area{};
        case 6:
        case 9:
        {
            // Z shapes: with an offset, a blend of the whole Z and its two
            // L halves, so the pixels in the middle agree with the sides.
            const double from = pattern == 6 ? o1 : o2, to = pattern == 6 ? o2 : o1;
            if (offset == 0.0)
                return LineArea(0.0, from, d, to, left);
            const Area whole = LineArea(0.0, from, d, to, left);
            const Area halves = LineArea(0.0, from, h, 0.0, left) + LineArea(h, 0.0, d, to, left);
            return (whole + halves) * 0.5;
        }
        case 7:
        case 14:
            return LineArea(0.0, o1, d, o2, left);
        case 8:
            return left >= right ? LineArea(h, 0.0, d, o1, left) : Area{};
        case 11:
        case 13:
            return LineArea(0.0, o2, d, o1, left);
        case 12:
            return Smooth(d, LineArea(0.0, o1, h, 0.0, left), LineArea(h, 0.0, d, o1, left));
        default: // 0, 5, 10, 15: nothing to reconstruct
            return {};
    }
}

// The share of the unit pixel at (px, py) on the positive side of the line
// p1 -> p2, by sampling.
double SampledArea(double p1x, double p1y, double p2x, double p2y, double px, double py)
{
    if (p1x == p2x && p1y == p2y)
        return 1.0;
    const double xm = (p1x + p2x) / 2.0, ym = (p1y + p2y) / 2.0;
    const double a = p2y - p1y, b = p1x - p2x;
    int count = 0;
    for (int x = 0; x < kSamplesDiag; ++x)
        for (int y = 0; y < kSamplesDiag; ++y)
        {
            const double sx = px + (double)x / (kSamplesDiag - 1);
            const double sy = py + (double)y / (kSamplesDiag - 1);
            count += a * (sx - xm) + b * (sy - ym) > 0.0;
        }
    return (double)count / (kSamplesDiag * kSamplesDiag);
}

// The diagonal line p1 -> p2 (p2 given before adding the distance) over the
// pixel and its opposite; the ends that have a crossing edge are offset.
Area DiagLine(int pattern, double p1x, double p1y, double p2x, double p2y, double left, double d,
              const double offset[2])
{
    const int e1 = kEdgesDiag[pattern][0], e2 = kEdgesDiag[pattern][1];
    p2x += d;
    p2y += d;
    if (e1 > 0)
    {
        p1x += offset[0];
        p1y += offset[1];
    }
    if (e2 > 0)
    {
        p2x += offset[0];
        p2y += offset[1];
    }
    const double a1 = SampledArea(p1x, p1y, p2x, p2y, 1.0 + left, 0.0 + left);
    const double a2 = SampledArea(p1x, p1y, p2x, p2y, 1.0 + left, 1.0 + left);
    return {1.0 - a1, a2};
}

Area AreaDiag(int pattern, double left, double right, const double offset[2])
{
    const double d = left + right + 1.0;
    // The ends of diagonal edges are not known exactly (an L end and a U end
    // look alike), so most patterns blend both readings.
    auto line = [&](double ax, double ay, double bx, double by)
    { return DiagLine(pattern, ax, ay, bx, by, left, d, offset); };
    auto both = [&](const Area& a, const Area& b) { return (a + b) * 0.5; };
    switch (pattern)
    {
        case 0:
            return both(line(1, 1, 1, 1), line(1, 0, 1, 0));
        case 1:
            return both(line(1, 0, 0, 0), line(1, 0, 1, 0));
        case 2:
            return both(line(0, 0, 1, 0), line(1, 0, 1, 0));
        case 3:
            return line(0, 0, 0, 0);
        case 4:
            return both(line(1, 1, 0, 0), line(1, 1, 1, 0));
        case 5:
            return both(line(1, 1, 0, 0), line(1, 0, 1, 0));
        case 6:
            return line(1, 1, 1, 0);
        case 7:
            return both(line(1, 1, 1, 0), line(1, 0, 1, 0));
        case 8:
            return both(line(0, 0, 1, 1), line(1, 0, 1, 1));
        case 9:
            return line(1, 0, 1, 1);
        case 10:
            return both(line(0, 0, 1, 1), line(1, 0, 1, 0));
        case 11:
            return both(line(1, 0, 1, 1), line(1, 0, 1, 0));
        case 12:
            return line(1, 1, 1, 1);
        case 13:
            return both(line(1, 1, 1, 1), line(1, 0, 1, 1));
        case 14:
            return both(line(1, 1, 1, 1), line(1, 1, 1, 0));
        default:
            return both(line(1, 1, 1, 1), line(1, 0, 1, 0));
    }
}

unsigned char Byte(double a)
{
    return (unsigned char)std::lround(std::min(1.0, std::max(0.0, a)) * 255.0);
}

void AreaTable(std::vector<unsigned char>& out)
{
    out.assign((size_t)kWidth * kHeight * 2, 0);
    auto put = [&](int x, int y, const Area& a)
    {
        unsigned char* p = &out[((size_t)y * kWidth + x) * 2];
        p[0] = Byte(a.below);
        p[1] = Byte(a.above);
    };
    for (int band = 0; band < 7; ++band)
        for (int pattern = 0; pattern < 16; ++pattern)
            for (int left = 0; left < kSizeOrtho; ++left)
                for (int right = 0; right < kSizeOrtho; ++right)
                    put(kSizeOrtho * kEdgesOrtho[pattern][0] + left,
                        band * 80 + kSizeOrtho * kEdgesOrtho[pattern][1] + right,
                        AreaOrtho(pattern, (double)(left * left), (double)(right * right),
                                  kOffsetsOrtho[band]));
    for (int band = 0; band < 5; ++band)
        for (int pattern = 0; pattern < 16; ++pattern)
            for (int left = 0; left < kSizeDiag; ++left)
                for (int right = 0; right < kSizeDiag; ++right)
                    put(80 + kSizeDiag * kEdgesDiag[pattern][0] + left,
                        band * 80 + kSizeDiag * kEdgesDiag[pattern][1] + right,
                        AreaDiag(pattern, left, right, kOffsetsDiag[band]));
}

bool WriteArray(FILE* f, const char* name, const std::vector<unsigned char>& data)
{
    std::fprintf(f, "const u8 %s[%zu] = {\n", name, data.size());
    for (size_t i = 0; i < data.size(); ++i)
        std::fprintf(f, "%u,%s", data[i], (i % 32 == 31) ? "\n" : "");
    std::fprintf(f, "};\n");
    return !std::ferror(f);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: smaatables <output.cpp>\n");
        return 2;
    }
    std::vector<unsigned char> area, search;
    AreaTable(area);
    SearchTable(search);
    FILE* f = std::fopen(argv[1], "wb");
    if (!f)
    {
        std::fprintf(stderr, "smaatables: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(f, "// Made by tools/smaatables at build time; do not edit.\n"
                    "#include \"zulEngine/source/rendering/smaaTables.h\"\n\n");
    bool ok = WriteArray(f, "zulSMAATables::kArea", area) && WriteArray(f, "zulSMAATables::kSearch", search);
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
    {
        std::fprintf(stderr, "smaatables: writing %s failed\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
