// Decoding a 2048 x 2048 PNG and JPEG through the engine's image policies
// beside libpng's simplified API and libjpeg-turbo's decompressor on the
// same bytes, both to RGBA; and 10,000 glyphs measured and batched per
// frame. Prints the rate ratios and the time per glyph after the runs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "bench/support/benchmarkPairs.h"
#include "bench/support/sameOutput.h"
#include "rhiRecorder.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/rendering/batchedVertices.h"
#include "zulEngine/source/rendering/image.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/renderFont.h"
#include "zulEngine/source/rendering/renderer.h"

namespace
{
// Supplies the inputs, timed loops and correctness check for comparing image decoding and for
// timing text drawing. One synthetic picture is encoded once per format with libpng and
// libjpeg-turbo, and those cached bytes feed both the timed runs and the check, so both sides of a
// pair decode identical input. Main compares the decoded pictures first, then runs the registered
// benchmarks, then prints the figures. The text benchmark instead swaps global engine state, the
// rendering backend and the pak file, and puts the pak back at the end.
const int kSize = 2048;

// A photograph-like picture: smooth gradients with some texture.
std::vector<u8> Picture()
{
    std::vector<u8> rgba((size_t)kSize * kSize * 4);
    // The fixed seed makes every call return the same pixels, so the PNG and the JPEG are encoded
    // from one picture.
    u32 seed = 12345;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            seed = seed * 1664525u + 1013904223u;
            u8* p = &rgba[((size_t)y * kSize + x) * 4];
            // The top four bits of the seed give noise of 0 to 15.
            const int noise = (int)(seed >> 28);
            // The mask makes red wrap: at x = 2047 the gradient is 255, and noise of 15 gives 270,
            // stored as 14.
            p[0] = (u8)((x / 8 + noise) & 255);
            // Green stays between 28 and 243 even with full noise (128 + 100 + 15), so the cast to
            // u8 cannot overflow.
            p[1] = (u8)(128 + 100 * std::sin(y * 0.01) + noise);
            p[2] = (u8)(((x + y) / 16) & 255);
            p[3] = 255;
        }
    return rgba;
}

// Encodes on the first call and returns the same string afterwards; callers may keep the reference
// for the whole run.
const std::string& PngBytes()
{
    static std::string bytes;
    if (bytes.empty())
    {
        const std::vector<u8> rgba = Picture();
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kSize;
        image.height = kSize;
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        // With a null buffer libpng only reports the size needed; the second call does the
        // writing. The row stride of 0 means tightly packed rows.
        png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
        bytes.resize(size);
        png_image_write_to_memory(&image, &bytes[0], &size, 0, rgba.data(), 0, nullptr);
        // The second call sets size to the bytes really written, so the string is cut to that.
        bytes.resize(size);
    }
    return bytes;
}

const std::string& JpegBytes()
{
    static std::string bytes;
    if (bytes.empty())
    {
        const std::vector<u8> rgba = Picture();
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        // Given a null buffer, the library allocates and grows the output itself. Buffer and size
        // are only final after jpeg_finish_compress, and the caller must free the memory.
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = kSize;
        info.image_height = kSize;
        info.input_components = 4;
        // The colour space has to be set before jpeg_set_defaults, which chooses its parameters
        // from it. The fourth byte of each pixel is ignored, since the JPEG holds no alpha.
        info.in_color_space = JCS_EXT_RGBA;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height)
        {
            // The cast is needed because JSAMPROW is not const; the compressor only reads the row.
            // Writing it advances next_scanline, which ends the loop.
            JSAMPROW row = const_cast<u8*>(&rgba[(size_t)info.next_scanline * kSize * 4]);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        bytes.assign(reinterpret_cast<char*>(buffer), size);
        std::free(buffer);
    }
    return bytes;
}

// Callers pass the bytes already encoded, and the policy is looked up before the loop, so neither
// cost is timed.
void EngineDecode(benchmark::State& state, const char* extension, const std::string& bytes)
{
    zulImagePolicy* policy = zulImagePolicy::Find(extension);
    for (auto _ : state)
    {
        // A new image for each pass puts its construction and destruction inside the timing. The
        // args hold pointers into it, so Read fills in this image's fields directly.
        zulImage image;
        imagePolicyArgs_s args{&image.data, &image.width, &image.height, &image.format, "bench", &image};
        if (!policy->Read(args, reinterpret_cast<const u8*>(bytes.data()), bytes.size()))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.data);
    }
    // Counts decoded RGBA bytes, 2048 * 2048 * 4 = 16,777,216 per pass, not compressed ones, so
    // the rates of both formats share one unit.
    state.SetBytesProcessed(state.iterations() * (int64_t)kSize * kSize * 4);
}

void BM_EnginePng(benchmark::State& state)
{
    EngineDecode(state, "png", PngBytes());
}

void BM_LibpngSimplified(benchmark::State& state)
{
    const std::string& bytes = PngBytes();
    for (auto _ : state)
    {
        // A decoded image is new memory every time, as the engine's is.
        std::unique_ptr<u8, decltype(&std::free)> out(
            static_cast<u8*>(std::malloc((size_t)kSize * kSize * 4)), &std::free);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
        // Must come between the two calls: begin_read fills in the file's own format, and
        // finish_read converts to whatever is set here.
        image.format = PNG_FORMAT_RGBA;
        png_image_finish_read(&image, nullptr, out.get(), 0, nullptr);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)kSize * kSize * 4);
}

void BM_EngineJpeg(benchmark::State& state)
{
    EngineDecode(state, "jpg", JpegBytes());
}

void BM_LibjpegTurbo(benchmark::State& state)
{
    const std::string& bytes = JpegBytes();
    // The row table is allocated once, but its pointers are refilled on each pass because the
    // pixel buffer is new.
    std::vector<JSAMPROW> rows(kSize);
    for (auto _ : state)
    {
        std::unique_ptr<u8, decltype(&std::free)> out(
            static_cast<u8*>(std::malloc((size_t)kSize * kSize * 4)), &std::free);
        for (int y = 0; y < kSize; ++y)
            rows[y] = out.get() + (size_t)y * kSize * 4;
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        jpeg_read_header(&info, TRUE);
        // jpeg_read_header sets a default output colour space, so the choice of RGBA has to follow
        // it and precede jpeg_start_decompress.
        info.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&info);
        // One call may return fewer rows than asked for, so each request starts at output_scanline
        // and covers the rows still left.
        while (info.output_scanline < info.output_height)
            jpeg_read_scanlines(&info, rows.data() + info.output_scanline,
                                info.output_height - info.output_scanline);
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)kSize * kSize * 4);
}

// The font file from the host, served as the engine's packaged font.
class FontPak : public zulPakFileLocal
{
public:
    // Ignores the name and returns the same host file for every request. A missing or empty file
    // gives -1 and leaves data untouched; otherwise the block passes to the caller.
    i64 ReadFile(const char* name, void** data, zulMemoryTag& tag) override
    {
        std::ifstream in(ZUL_BENCH_FONT_FILE, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        const std::string bytes = s.str();
        if (bytes.empty())
            return -1;
        // The extra byte holds a terminating zero, which the returned size does not count.
        char* block = static_cast<char*>(ZUL_MALLOC(bytes.size() + 1, tag));
        std::memcpy(block, bytes.data(), bytes.size());
        block[bytes.size()] = '\0';
        *data = block;
        return (i64)bytes.size();
    }
};

// 100 lines of 100 characters: measured, then drawn into the batcher.
void BM_TextGlyphs(benchmark::State& state)
{
    // Kept for the life of the process, since the benchmark library may call this function several
    // times while it settles the iteration count.
    static zultest::RecordingRHI* rhi = new zultest::RecordingRHI;
    rhi->Install();
    zulRenderer::OnInit();
    FontPak pak;
    zulPakFileLocal* oldPak = zul::cPakFile;
    // Swapped in before the font is requested, so that reads through the global pak reach FontPak.
    zul::cPakFile = &pak;
    zulFont* font = zulFont::GetDefaultFont(16);
    std::string line;
    // 7 and 94 share no factor, so the first 94 characters visit each code from '!' to '~' once,
    // and the last six repeat the start. No spaces occur.
    for (int i = 0; i < 100; ++i)
        line.push_back((char)('!' + (i * 7) % 94));
    for (auto _ : state)
    {
        for (int l = 0; l < 100; ++l)
        {
            f32 w = 0, h = 0;
            font->MeasureString(line.c_str(), 1, (u64)-1, w, h);
            fontDrawInfo_s info;
            // Lines sit 16 units apart, matching the requested font size, from y = 0 to 1584.
            info.y = (f32)(l * 16);
            font->SetText(line.c_str(), 0, (u64)-1);
            font->DrawText(info);
        }
        zulRHI::cState->SwapBuffers();
        // Emptied every frame so the recorded calls do not pile up over the iterations.
        rhi->ClearLog();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    // The fonts go while pak is still installed; the old pointer must then be restored, because
    // pak is a local that dies on return.
    zulFonts::DestroyAll();
    zul::cPakFile = oldPak;
}

// Before any timing, each picture decoded once by each side, outside the
// timed runs: the same RGBA pixels (both JPEG sides use libjpeg-turbo's
// decoding), or the program ends with exit code 1. The wrong reference asks
// for BGRA.
std::vector<u8> EnginePicture(const char* extension, const std::string& bytes)
{
    zulImage image;
    imagePolicyArgs_s args{&image.data, &image.width, &image.height, &image.format, "bench", &image};
    if (!zulImagePolicy::Find(extension)->Read(args, reinterpret_cast<const u8*>(bytes.data()),
                                               bytes.size()) ||
        image.width != kSize || image.height != kSize || image.format != RPF_RGBA8 || !image.data)
        return {};
    // Copies the pixels out so the result does not depend on the image, which ends with this
    // function. A failed read, or a wrong size or format, gives an empty vector instead.
    return std::vector<u8>(image.data, image.data + (size_t)kSize * kSize * 4);
}

std::vector<u8> LibpngPicture(bool bgra)
{
    const std::string& bytes = PngBytes();
    std::vector<u8> out((size_t)kSize * kSize * 4);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return {};
    image.format = bgra ? PNG_FORMAT_BGRA : PNG_FORMAT_RGBA;
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr))
        return {};
    return out;
}

std::vector<u8> LibjpegPicture(bool bgra)
{
    const std::string& bytes = JpegBytes();
    std::vector<u8> out((size_t)kSize * kSize * 4);
    std::vector<JSAMPROW> rows(kSize);
    for (int y = 0; y < kSize; ++y)
        rows[y] = out.data() + (size_t)y * kSize * 4;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // The standard error manager ends the process on a fatal decoding error, so the calls below
    // have no failure path of their own.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = bgra ? JCS_EXT_BGRA : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, rows.data() + info.output_scanline,
                            info.output_height - info.output_scanline);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

void RequireSamePictures()
{
    // One switch spoils both references, the PNG and the JPEG one.
    const bool wrong = zulbench::WrongSide("images");
    zulbench::RequireSamePicture("images.png", EnginePicture("png", PngBytes()), LibpngPicture(wrong), kSize,
                                 kSize);
    zulbench::RequireSamePicture("images.jpeg", EnginePicture("jpg", JpegBytes()), LibjpegPicture(wrong),
                                 kSize, kSize);
}

BENCHMARK(BM_EnginePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngSimplified)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurbo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextGlyphs)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    using zulbench::Sense;
    zulbench::StartBenchmarks(argc, argv);
    RequireSamePictures();
    std::map<std::string, double> t = zulbench::RunTable();
    // Same image on both sides: the rate ratio is the speed ratio.
    zulbench::PrintPair({"images.png", "BM_EnginePng", "BM_LibpngSimplified", Sense::Speed});
    zulbench::PrintPair({"images.jpeg", "BM_EngineJpeg", "BM_LibjpegTurbo", Sense::Speed});
    // Indexing the map with a name that did not run yields 0, so a filtered-out text benchmark
    // prints nothing. The table holds seconds per frame: 0.001 would print as 100 ns per glyph.
    if (t["BM_TextGlyphs"] > 0)
        std::printf("text measured and batched: %.1f ns per glyph\n", t["BM_TextGlyphs"] / 10000 * 1e9);
    benchmark::Shutdown();
    return 0;
}
