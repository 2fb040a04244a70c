// A scene capture as the replay programs read it (the layout the program's
// "test_scenecapture" writes; see source/present/impRenderer/sceneCapture.h),
// plain structs only: the replay programs use no engine code.
#pragma once
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/sameOutput.h"

namespace replay
{
struct Texture
{
    int32_t format = 0, width = 0, height = 0; // format 0 R8, 1 RGBA8
    std::vector<uint8_t> texels;
};

struct Draw
{
    int32_t primitive, culling, depthTest, blend, paletteOnly, table, textureA, textureB, firstIndex,
        indexCount;
};

// A quad of the window's composite (see the capture's layout).
struct Quad
{
    int32_t texture, palette, blend; // texture -1: the view's own image
    uint8_t colour[4];
    float x, y, width, height, u0, v0, u1, v1;
    int32_t scissor[4]; // bottom-up; width -1: none
};

struct Scene
{
    int32_t width = 0, height = 0, linear = 0, enginePixels = 0, models = 0, voxels = 0;
    float projection[16] = {}, modelView[16] = {};
    std::vector<Texture> textures;
    std::vector<uint8_t> vertices; // 36 bytes a vertex
    std::vector<uint32_t> indices;
    std::vector<Draw> draws;
    std::vector<uint8_t> image; // the program's view, RGBA8 rows in its back end's order (may be empty)
    // The window's composite drawn with the view (no quads: none recorded).
    int32_t windowWidth = 0, windowHeight = 0, palette = -1;
    std::vector<Quad> quads;

    size_t VertexCount() const { return vertices.size() / 36; }
    // Triangles (and lines) the draws submit.
    size_t Primitives() const
    {
        size_t n = 0;
        for (const Draw& d : draws)
            n += d.indexCount / (d.primitive == 1 ? 2 : 3);
        return n;
    }
};

// Reads a capture; false with a message on stderr when it is not one.
inline bool Load(const char* path, Scene& s)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
    {
        std::fprintf(stderr, "replay: cannot open %s\n", path);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    size_t at = 0;
    bool ok = true;
    auto take = [&](void* out, size_t size)
    {
        if (!ok || size > bytes.size() - at)
        {
            ok = false;
            return;
        }
        if (size) // an empty array has no storage to copy to
            std::memcpy(out, bytes.data() + at, size);
        at += size;
    };
    auto count = [&](size_t each)
    {
        int32_t n = 0;
        take(&n, 4);
        if (n < 0 || (size_t)n > (bytes.size() - at) / (each ? each : 1))
            ok = false;
        return ok ? (size_t)n : 0;
    };
    char magic[8] = {};
    take(magic, 8);
    ok = ok && std::memcmp(magic, "VSCENE2", 8) == 0;
    int32_t header[6] = {};
    take(header, sizeof header);
    s.width = header[0], s.height = header[1], s.linear = header[2], s.enginePixels = header[3];
    s.models = header[4], s.voxels = header[5];
    take(s.projection, 64);
    take(s.modelView, 64);
    s.textures.resize(count(12));
    for (Texture& t : s.textures)
    {
        int32_t fields[3] = {};
        take(fields, sizeof fields);
        t.format = fields[0], t.width = fields[1], t.height = fields[2];
        const size_t size = (size_t)t.width * t.height * (t.format ? 4 : 1);
        if (!ok || t.width <= 0 || t.height <= 0 || size > bytes.size() - at)
        {
            ok = false;
            break;
        }
        t.texels.resize(size);
        take(t.texels.data(), size);
    }
    s.vertices.resize(count(36) * 36);
    take(s.vertices.data(), s.vertices.size());
    s.indices.resize(count(4));
    take(s.indices.data(), s.indices.size() * 4);
    s.draws.resize(count(sizeof(Draw)));
    take(s.draws.data(), s.draws.size() * sizeof(Draw));
    s.image.resize(count(1));
    take(s.image.data(), s.image.size());
    int32_t window[3] = {};
    take(window, sizeof window);
    s.windowWidth = window[0], s.windowHeight = window[1], s.palette = window[2];
    s.quads.resize(count(sizeof(Quad)));
    take(s.quads.data(), s.quads.size() * sizeof(Quad));
    const int32_t textureCount = (int32_t)s.textures.size();
    for (const Quad& q : s.quads)
    {
        // 8-bit pictures are R8 textures read through the palette; the rest
        // RGBA8 (or the view).
        const bool indices = q.texture >= 0 && q.texture < textureCount && s.textures[q.texture].format == 0;
        ok = ok && q.texture >= -1 && q.texture < textureCount && (q.palette ? indices : !indices);
    }
    ok = ok && at == bytes.size() &&
         (s.quads.empty() || (s.windowWidth > 0 && s.windowHeight > 0 && s.palette >= 0 &&
                              s.palette < textureCount && s.textures[s.palette].format == 1));
    for (const Draw& d : s.draws)
    {
        const int32_t n = (int32_t)s.textures.size();
        ok = ok && d.table >= 0 && d.table < n && d.textureA >= 0 && d.textureA < n && d.textureB >= 0 &&
             d.textureB < n && d.firstIndex >= 0 && d.indexCount >= 0 &&
             (size_t)d.firstIndex + d.indexCount <= s.indices.size();
    }
    for (uint32_t i : s.indices)
        ok = ok && i < s.VertexCount();
    ok = ok && s.width > 0 && s.height > 0 &&
         (s.image.empty() || s.image.size() == (size_t)s.width * s.height * 4);
    if (!ok)
        std::fprintf(stderr, "replay: %s is not a whole scene capture\n", path);
    return ok;
}

// A composite quad's corners as a triangle strip, positions in clip space
// (y up for OpenGL, down for Vulkan).
struct QuadVertex
{
    float x, y, u, v;
    uint8_t colour[4];
};
inline std::vector<QuadVertex> QuadVertices(const Scene& s, bool yDown)
{
    std::vector<QuadVertex> out;
    const float sx = 2.f / (float)s.windowWidth, sy = (yDown ? 2.f : -2.f) / (float)s.windowHeight;
    const float oy = yDown ? -1.f : 1.f;
    for (const Quad& q : s.quads)
        for (int corner = 0; corner < 4; corner++)
        {
            const int right = corner & 1, bottom = corner >> 1;
            QuadVertex v = {(q.x + right * q.width) * sx - 1.f,
                            (q.y + bottom * q.height) * sy + oy,
                            right ? q.u1 : q.u0,
                            bottom ? q.v1 : q.v0,
                            {}};
            std::memcpy(v.colour, q.colour, 4);
            out.push_back(v);
        }
    return out;
}

// Pixels of an RGBA8 view of the scene's size that differ from the program's
// by more than 2 in a channel, rows in the same order or flipped (back ends
// read images back bottom-up or top-down); -1 without the program's.
inline long DifferentPixels(const Scene& s, const uint8_t* pixels)
{
    if (s.image.empty())
        return -1;
    long best = -1;
    for (int flip = 0; flip < 2; flip++)
    {
        long n = 0;
        for (int y = 0; y < s.height; y++)
        {
            const uint8_t* a = pixels + (size_t)y * s.width * 4;
            const uint8_t* b = s.image.data() + (size_t)(flip ? s.height - 1 - y : y) * s.width * 4;
            for (int i = 0; i < s.width * 4; i += 4)
            {
                bool differs = false;
                for (int c = 0; c < 4; c++)
                    differs = differs || std::abs(a[i + c] - b[i + c]) > 2;
                n += differs;
            }
        }
        best = best < 0 || n < best ? n : best;
    }
    return best;
}

// Whether a replay drew the captured frame: at most one pixel in a thousand
// may differ by more than 2 in a channel (rounding in the two pipelines'
// blending), and a capture without its picture compares nothing. Otherwise
// prints the refusal ("replay: refused ...") for the bench's table and ends
// the program with exit code 1, the check named `what` (sameOutput.h).
inline void RequireSamePicture(const char* what, const Scene& s, long differing)
{
    const long allowed = (long)s.width * s.height / 1000;
    if (differing >= 0 && differing <= allowed)
        return;
    char why[160];
    if (differing < 0)
        std::snprintf(why, sizeof why, "the capture holds no picture to compare");
    else
        std::snprintf(why, sizeof why, "%ld pixels differ from the program's, %ld allowed", differing,
                      allowed);
    std::printf("replay: refused: %s\n", why);
    zulbench::RefuseOutput(what, why);
}

// Median of the frame times in milliseconds.
inline double MedianMs(std::vector<double> ms)
{
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    return n % 2 ? ms[n / 2] : 0.5 * (ms[n / 2 - 1] + ms[n / 2]);
}
// A replay program's arguments: CAPTURE WIDTH HEIGHT FRAMES, the capture
// read. Returns the program's exit code when they do not serve (2: usage,
// 1: no capture; the reason on stderr), else 0.
inline int ReadArguments(int argc, char** argv, Scene& scene, int& width, int& height, int& frames)
{
    if (argc < 5)
    {
        std::fprintf(stderr, "usage: %s CAPTURE WIDTH HEIGHT FRAMES\n", argv[0]);
        return 2;
    }
    if (!Load(argv[1], scene))
        return 1;
    width = std::atoi(argv[2]);
    height = std::atoi(argv[3]);
    frames = std::atoi(argv[4]);
    return 0;
}
} // namespace replay
