// Image files of the package: bitmaps, Truevision, DirectDraw, PNG and JPEG,
// read by zulImage::LoadFromFile. A damaged file is refused with a warning and
// leaves the placeholder; a decoded image holds exactly the bytes its size and
// format give, and nothing reads or writes outside the buffers.
#include <cstdlib>
#include <string>

#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tests/zulEngine/source/rendering/imageFiles.h"
#include "zulEngine/source/rendering/image.h"

namespace
{
const char* const kNames[] = {"pic.bmp", "pic.tga", "pic.dds", "pic.png", "pic.jpg"};

// The first byte picks the file name (and so the reader), the rest is the file.
void Run(const u8* data, size_t size)
{
    if (size < 1)
        return;
    zulfuzz::ScopedQuietApp quiet;
    static imagetest::MemoryPak pak;
    const char* name = kNames[data[0] % 5];
    pak.files.clear();
    pak.files[name] = zulfuzz::Bytes(data + 1, size - 1);
    zulPakFileLocal* old = zul::cPakFile;
    zul::cPakFile = &pak;
    zulImage image;
    const bool ok = image.LoadFromFile(name);
    zul::cPakFile = old;
    // A decoded image holds at least its top level (a DDS file adds its
    // smaller levels).
    if (ok && (!image.data || image.size < zulImage::ComputeSize(image.width, image.height, image.format)))
        std::abort();
    volatile u8 sink = 0;
    for (u64 i = 0; i < image.size; i += 61)
        sink = sink + image.data[i];
    if (image.size)
        sink = sink + image.data[image.size - 1];
}

std::string With(int kind, const std::string& file)
{
    return std::string(1, char(kind)) + file;
}

void Seeds(zulfuzz::Seeds& out)
{
    using namespace imagetest;
    const Pixels rgb = Pattern(5, 3, false);
    const Pixels rgba = Pattern(4, 4, true);
    for (int bits : {8, 16, 24, 32})
        out.push_back(With(0, WriteBMP(bits == 32 ? rgba : rgb, bits)));
    out.push_back(With(0, WriteBMP(rgb, 8, true, true)));
    out.push_back(With(0, WriteBMP(rgb, 8, false, false, 124, 6)));
    out.push_back(With(0, WriteBMP(rgba, 32, false, true, 108, 12)));
    out.push_back(With(1, WriteTGA(rgb, 1, 8, 24)));
    out.push_back(With(1, WriteTGA(rgb, 2, 24)));
    out.push_back(With(1, WriteTGA(rgba, 2, 32)));
    out.push_back(With(2, WriteDDS(4, 4, "DXT1", Bytes(8, 0x5A))));
    out.push_back(With(2, WriteDDS(8, 8, "DXT5", Bytes(16 * 4 + 16 + 16, 0xA5), 3)));
    out.push_back(With(2, WriteDDS(2, 2, "", Bytes(16, 0x33), 1, 0, 0x41)));
    for (int type : {0, 2, 3, 4, 6})
        out.push_back(With(3, WritePNG(type == 4 || type == 6 ? rgba : rgb, type, 8)));
    out.push_back(With(3, WritePNG(rgba, 6, 16)));
    out.push_back(With(3, WritePNG(rgb, 0, 2)));
    out.push_back(With(4, WriteJPEG(rgb, false, 90)));
    out.push_back(With(4, WriteJPEG(rgba, true, 50)));
}
} // namespace

ZUL_FUZZ_TARGET(images, Run, Seeds)
