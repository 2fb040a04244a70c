// Image loading and writing: every format variant the readers take, the
// refusals with their messages and the placeholder, truncated files and
// headers that claim more than the file holds, and the writers read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <png.h>

#include "imageFiles.h"
#include "tests/support/recordingApp.h"
#include "tests/support/tempDir.h"
#include "zulEngine/source/rendering/image.h"
#include "zulEngine/source/rendering/texture.h"

namespace
{
using imagetest::Pixels;

// Replaces the global package file system with one in memory for the length of each test, so an
// image loads from bytes the test has built. Warnings collect in capture.app.warnings, which tests
// clear when they need to tell one load from the next.
class ImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old pointer must be saved before the global is overwritten; TearDown puts it back,
        // as pak dies with the fixture.
        m_oldPak = zul::cPakFile;
        zul::cPakFile = &pak;
    }
    void TearDown() override { zul::cPakFile = m_oldPak; }

    // Loads bytes stored under a name; the image is freed by its destructor.
    bool Load(zulImage& image, const std::string& name, const std::string& bytes)
    {
        // Storing under a name used before replaces the earlier bytes, which the loop over the DXT
        // codes relies on.
        pak.files[name] = bytes;
        return image.LoadFromFile(name.c_str());
    }
    // Recognises the placeholder by its size, its format and two pixels of the top row: green at
    // column 0 and red at column 40, in the right half. The null test comes first so that the
    // pixel reads below have data.
    static bool IsPlaceholder(const zulImage& image)
    {
        if (image.width != 64 || image.height != 64 || image.format != RPF_RGBA8 || !image.data)
            return false;
        const u8* topLeft = image.data;
        const u8* topRight = image.data + 40 * 4;
        return topLeft[0] == 0 && topLeft[1] == 255 && topRight[0] == 255 && topLeft[3] == 255;
    }
    // Compares decoded RGBA pixels, each channel passed through adjust.
    static void ExpectPixels(const zulImage& image, const Pixels& want, int tolerance = 0,
                             const std::function<int(int, int)>& adjust = nullptr)
    {
        // These assertions guard the loop below, which indexes image.data by the size of want. A
        // failed one leaves only this helper, and the calling test carries on.
        ASSERT_EQ(image.width, want.width);
        ASSERT_EQ(image.height, want.height);
        ASSERT_EQ(image.format, RPF_RGBA8);
        ASSERT_NE(image.data, nullptr);
        int worst = 0;
        for (size_t i = 0; i < want.rgba.size(); ++i)
        {
            // The channel number is i % 4, so 3 is alpha. The adjustment turns the drawn value
            // into what the format can still hold.
            const int expected = adjust ? adjust((int)(i % 4), want.rgba[i]) : want.rgba[i];
            // Only the largest difference is kept, so a bad image gives one failure line instead
            // of one for each byte.
            worst = std::max(worst, std::abs(expected - (int)image.data[i]));
        }
        EXPECT_LE(worst, tolerance) << image.name;
    }

    zultest::ScopedRecordingApp capture;
    imagetest::MemoryPak pak;

private:
    zulPakFileLocal* m_oldPak = nullptr;
};

// JPEG keeps smooth pictures close; the pattern's sharp steps it does not.
Pixels Smooth(int width, int height)
{
    // Pattern supplies the size and the opaque alpha; the three colour channels are overwritten
    // below.
    Pixels p = imagetest::Pattern(width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            u8* px = &p.rgba[((size_t)y * width + x) * 4];
            // Red stays within a byte up to 36 columns (40 + 35 * 6 = 250) and green up to 41
            // rows; a larger picture would wrap and lose its smoothness. At 16 x 16 red runs from
            // 40 to 130 and green from 200 down to 125.
            px[0] = u8(40 + x * 6);
            px[1] = u8(200 - y * 5);
            px[2] = 128;
        }
    return p;
}

// Adjustment for formats that store no alpha: the decoded alpha must be 255 whatever was drawn.
int Opaque(int channel, int value)
{
    return channel == 3 ? 255 : value;
}

TEST_F(ImageTest, EveryFormatVariantDecodesToTheDrawnPixels)
{
    // Three pixels make a row that needs padding in a bitmap: 9 bytes at 24 bits are stored as 12.
    // A reader that ignores the padding shifts the second row.
    const Pixels odd = imagetest::Pattern(3, 2, false);
    const Pixels alpha = imagetest::Pattern(5, 4, true);
    const Pixels grey = []
    {
        // Red is copied into green and blue because WritePNG takes grey from red alone. Six pixels
        // at 2 bits fill one and a half bytes, so the end of a row is tested inside a byte.
        Pixels p = imagetest::Pattern(6, 3, true);
        for (size_t i = 0; i < p.rgba.size(); i += 4)
            p.rgba[i + 1] = p.rgba[i + 2] = p.rgba[i];
        return p;
    }();
    struct Case
    {
        std::string name;
        std::string bytes;
        Pixels want;
        int tolerance;
        std::function<int(int, int)> adjust;
    };
    // The expected value follows the loss in each format. At 16 bits a channel keeps five bits, so
    // 37 becomes 32; 2-bit grey spreads 0 to 3 over the full range, so 111 becomes 1 * 85. Only
    // the JPEG case needs a tolerance.
    const std::vector<Case> cases = {
        {"bmp8.bmp", imagetest::WriteBMP(odd, 8), odd, 0, nullptr},
        {"bmp8full.bmp", imagetest::WriteBMP(alpha, 8, true), alpha, 0, Opaque},
        {"bmp16.bmp", imagetest::WriteBMP(alpha, 16), alpha, 0,
         [](int c, int v) { return c == 3 ? 255 : (v >> 3) << 3; }},
        {"bmp24odd.bmp", imagetest::WriteBMP(odd, 24), odd, 0, nullptr},
        {"bmp32.bmp", imagetest::WriteBMP(alpha, 32), alpha, 0, nullptr},
        {"bmp24topdown.bmp", imagetest::WriteBMP(alpha, 24, false, true), alpha, 0, Opaque},
        // Newer headers, and pixels that do not follow the palette directly.
        {"bmp24v4.bmp", imagetest::WriteBMP(alpha, 24, false, false, 108), alpha, 0, Opaque},
        {"bmp32v5.bmp", imagetest::WriteBMP(alpha, 32, false, true, 124), alpha, 0, nullptr},
        {"bmp8v5gap.bmp", imagetest::WriteBMP(odd, 8, false, false, 124, 6), odd, 0, nullptr},
        {"bmp24gap.bmp", imagetest::WriteBMP(odd, 24, false, false, 40, 16), odd, 0, nullptr},
        {"map24.tga", imagetest::WriteTGA(alpha, 1, 8, 24), alpha, 0, Opaque},
        {"map32.tga", imagetest::WriteTGA(alpha, 1, 8, 32), alpha, 0, nullptr},
        {"true24.tga", imagetest::WriteTGA(alpha, 2, 24), alpha, 0, Opaque},
        {"true32.tga", imagetest::WriteTGA(alpha, 2, 32), alpha, 0, nullptr},
        {"rgb.png", imagetest::WritePNG(alpha, PNG_COLOR_TYPE_RGB, 8), alpha, 0, Opaque},
        {"rgba.png", imagetest::WritePNG(alpha, PNG_COLOR_TYPE_RGBA, 8), alpha, 0, nullptr},
        {"rgba16.png", imagetest::WritePNG(alpha, PNG_COLOR_TYPE_RGBA, 16), alpha, 0, nullptr},
        {"grey.png", imagetest::WritePNG(grey, PNG_COLOR_TYPE_GRAY, 8), grey, 0, Opaque},
        {"grey16.png", imagetest::WritePNG(grey, PNG_COLOR_TYPE_GRAY, 16), grey, 0, Opaque},
        {"grey2.png", imagetest::WritePNG(grey, PNG_COLOR_TYPE_GRAY, 2), grey, 0,
         [](int c, int v) { return c == 3 ? 255 : (v >> 6) * 85; }},
        {"greyalpha.png", imagetest::WritePNG(grey, PNG_COLOR_TYPE_GRAY_ALPHA, 8), grey, 0, nullptr},
        {"UPPER.PNG", imagetest::WritePNG(alpha, PNG_COLOR_TYPE_RGBA, 8), alpha, 0, nullptr},
        {"rgb.jpg", imagetest::WriteJPEG(Smooth(16, 16), false, 100), Smooth(16, 16), 4, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // WritePNG reports failure as an empty string, so this separates a writer that failed from
        // a reader that did.
        ASSERT_FALSE(c.bytes.empty());
        zulImage image;
        EXPECT_TRUE(Load(image, c.name, c.bytes)) << capture.app.warnings;
        ExpectPixels(image, c.want, c.tolerance, c.adjust);
        EXPECT_STREQ(image.name, c.name.c_str());
    }
    // The warnings are not cleared inside the loop, so this one check covers all the cases.
    EXPECT_EQ(capture.app.warnings, "");
}

TEST_F(ImageTest, DirectDrawSurfacesKeepBlocksAndSwizzleRGBA)
{
    for (const char* code : {"DXT1", "DXT3", "DXT5"})
    {
        SCOPED_TRACE(code);
        // 6 x 5 pixels are 2 x 2 blocks.
        const size_t blockBytes = std::string(code) == "DXT1" ? 8 : 16;
        // Four blocks give 32 bytes for DXT1 and 64 for the other two.
        imagetest::Bytes blocks(4 * blockBytes);
        for (size_t i = 0; i < blocks.size(); ++i)
            blocks[i] = u8(i * 7 + 1);
        zulImage image;
        ASSERT_TRUE(Load(image, "tex.dds", imagetest::WriteDDS(6, 5, code, blocks)));
        EXPECT_EQ(image.format, code[3] == '1' ? RPF_DXT1 : code[3] == '3' ? RPF_DXT3 : RPF_DXT5);
        // Block data has to arrive undecoded, so the size must match before memcmp may read that
        // many bytes.
        ASSERT_EQ(image.size, blocks.size());
        EXPECT_EQ(0, std::memcmp(image.data, blocks.data(), blocks.size()));
    }
    const Pixels rgba = imagetest::Pattern(3, 3, true);
    imagetest::Bytes bgra;
    // WriteDDS declares masks with blue in the lowest byte, so the payload is reordered here and
    // the loader has to turn it back into RGBA.
    for (size_t i = 0; i < rgba.rgba.size(); i += 4)
        bgra.insert(bgra.end(), {rgba.rgba[i + 2], rgba.rgba[i + 1], rgba.rgba[i], rgba.rgba[i + 3]});
    zulImage image;
    ASSERT_TRUE(Load(image, "rgba.dds", imagetest::WriteDDS(3, 3, "", bgra)));
    ExpectPixels(image, rgba);

    // Three mip levels: a warning, then the first level.
    bgra.resize(bgra.size() + 4 + 4);
    // The payload is now 36 bytes for the first level plus 4 for each of the two smaller ones,
    // enough for the three levels the header claims.
    zulImage mips;
    ASSERT_TRUE(Load(mips, "mips.dds", imagetest::WriteDDS(3, 3, "", bgra, 3)));
    ExpectPixels(mips, rgba);
    EXPECT_NE(capture.app.warnings.find("Mip maps are not yet supported. Only the first mip will be read "
                                        "(file=mips.dds)"),
              std::string::npos);
}

// Each refusal names its reason, and the image becomes the placeholder.
TEST_F(ImageTest, RefusedFilesGiveTheirMessageAndThePlaceholder)
{
    const Pixels p = imagetest::Pattern(4, 4, true);
    std::string compressed = imagetest::WriteBMP(p, 24);
    // Byte 30 begins the compression field, which WriteBMP leaves at zero.
    compressed[30] = 1;
    std::string fourBit = imagetest::WriteBMP(p, 24);
    // Byte 28 is the low byte of the bits per pixel; the pixel data itself stays at 24 bits.
    fourBit[28] = 4;
    std::string twelveBit = imagetest::WriteBMP(p, 24);
    twelveBit[28] = 12;
    std::string coreHeader = imagetest::WriteBMP(p, 24);
    // Byte 14 is the low byte of the header size, which goes from 40 to 12.
    coreHeader[14] = 12;
    std::string hugeHeader = imagetest::WriteBMP(p, 24);
    hugeHeader[16] = 1; // 65576 bytes
    std::string pixelsPast = imagetest::WriteBMP(p, 24);
    pixelsPast[12] = 1; // pixels at 65590
    std::string pixelsInHeader = imagetest::WriteBMP(p, 24, false, false, 124);
    // The header ends at 14 + 124 = 138, where the pixels really start; an offset of 54 points
    // into the middle of it.
    pixelsInHeader[10] = 54;
    std::string tga16Map = imagetest::WriteTGA(p, 1, 8, 24);
    // Byte 7 is the size of a colour map entry in bits.
    tga16Map[7] = 16;
    std::string tgaIndexed24 = imagetest::WriteTGA(p, 2, 24);
    // Byte 2 is the image type. Only the type changes here, so the file claims indices while its
    // depth stays at 24.
    tgaIndexed24[2] = 1;
    std::string tgaRle = imagetest::WriteTGA(p, 2, 24);
    tgaRle[2] = 10;
    std::string tgaGrey = imagetest::WriteTGA(p, 2, 8);
    tgaGrey[2] = 3;
    std::string tgaBadIndex = imagetest::WriteTGA(p, 1, 8, 24);
    // The last byte of the file is the index of the last pixel. The 16 pixels all differ in
    // colour, so the map has 16 entries and 200 lies far outside it.
    tgaBadIndex[tgaBadIndex.size() - 1] = char(200);
    // 64 bytes cover 4 x 4 pixels at 32 bits and more than cover one block, so a short payload
    // cannot be the reason for a refusal.
    const imagetest::Bytes one(64);
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // The number 844388420 is 0x32545844, the letters DXT2 read as a little-endian word. The file
    // x.jpeg holds a valid JPEG and is refused for its extension, while notpng.png has a known
    // extension over bitmap content.
    const std::vector<Case> cases = {
        {"a.bmp", compressed, "compression not supported for bitmap (a.bmp)\n"},
        {"b.bmp", fourBit, "monochrome and 4-bit pixels not supported for bitmap (b.bmp)\n"},
        {"c.bmp", twelveBit, "bitmap (c.bmp) has unknown pixel format (12)\n"},
        {"core.bmp", coreHeader, "bitmap (core.bmp) has a 12-byte header, at least 40 are needed\n"},
        {"hh.bmp", hugeHeader, "bitmap (hh.bmp) has its header or pixels outside the file\n"},
        {"past.bmp", pixelsPast, "bitmap (past.bmp) has its header or pixels outside the file\n"},
        {"inhead.bmp", pixelsInHeader, "bitmap (inhead.bmp) has its header or pixels outside the file\n"},
        {"grey.jpg", imagetest::WriteJPEG(p, true),
         "zulImagePolicyJPG::Read: Only RGB JPEG format is supported\n"},
        {"pal.png", imagetest::WritePNG(p, PNG_COLOR_TYPE_PALETTE, 8), "Paletted PNGs is not yet supported"},
        {"m.tga", tga16Map, "16-bit color map not supported for m.tga"},
        {"i.tga", tgaIndexed24, "24 bits (indexed) is not supported for i.tga"},
        {"r.tga", tgaRle, "RLE images is not supported for r.tga"},
        {"g.tga", tgaGrey, "grayscale images is not supported for g.tga"},
        {"x.tga", tgaBadIndex, "colour index 200 outside the 16-entry map for x.tga"},
        {"cube.dds", imagetest::WriteDDS(4, 4, "DXT1", one, 1, 0x200),
         "zulImagePolicyDDS::Read: Cubemaps are not yet supported (file=cube.dds)\n"},
        {"vol.dds", imagetest::WriteDDS(4, 4, "DXT1", one, 1, 0x200000),
         "zulImagePolicyDDS::Read: Volumes are not yet supported (file=vol.dds)\n"},
        {"dxt2.dds", imagetest::WriteDDS(4, 4, "DXT2", one),
         "zulImagePolicyDDS::Read: Unsupported format (pHeader->ddspf.fourCC=844388420)\n"},
        {"lum.dds", imagetest::WriteDDS(4, 4, "", one, 1, 0, 0x20000),
         "zulImagePolicyDDS::Read: Luminance format is not yet supported (file=lum.dds)\n"},
        {"pal.dds", imagetest::WriteDDS(4, 4, "", one, 1, 0, 0x20),
         "zulImagePolicyDDS::Read: Pal8 format is not yet supported (file=pal.dds)\n"},
        {"x.jpeg", imagetest::WriteJPEG(p, false), "zulImage::LoadFromFile(x.jpeg) - Unknown file format\n"},
        {"notpng.png", imagetest::WriteBMP(p, 24),
         "zulImage::LoadFromFile(notpng.png) - File corrupted or invalid\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this, a message left by an earlier case could satisfy the search below.
        capture.app.warnings.clear();
        // A new image for each case means the placeholder must come from this load and not from
        // the one before.
        zulImage image;
        EXPECT_FALSE(Load(image, c.name, c.bytes));
        EXPECT_TRUE(IsPlaceholder(image));
        EXPECT_NE(capture.app.warnings.find(c.message), std::string::npos) << capture.app.warnings;
    }
}

TEST_F(ImageTest, AMissingFileLeavesTheImageAsItWas)
{
    zulImage image;
    ASSERT_TRUE(Load(image, "ok.tga", imagetest::WriteTGA(imagetest::Pattern(2, 2, true), 2, 32)));
    // The pointer is kept to show that a failed read neither replaces the pixels nor installs the
    // placeholder, unlike a file that is found but refused.
    u8* before = image.data;
    EXPECT_FALSE(image.LoadFromFile("gone.png"));
    EXPECT_EQ(image.data, before);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(capture.app.warnings, "");
}

// Files cut short, and headers claiming more than the file holds, are
// refused with a message before any byte past the end is read.
TEST_F(ImageTest, TruncatedFilesAndLyingHeadersAreRefused)
{
    const Pixels p = imagetest::Pattern(16, 16, true);
    std::string hugeBmp = imagetest::WriteBMP(p, 24);
    // Byte 19 is the second byte of the width. A row would then take 97584 bytes, while the whole
    // file has 822.
    hugeBmp[19] = char(0x7F); // width 0x7F10 wide
    std::string negativeMax = imagetest::WriteBMP(p, 24);
    // Bytes 22 to 25 hold the height and become 0x80000000. A reader that negates it to get a row
    // count finds that the result does not fit in an int.
    for (int i = 22; i < 26; ++i)
        negativeMax[i] = i == 25 ? char(0x80) : 0; // height INT_MIN
    std::string paletteLie = imagetest::WriteBMP(p, 8);
    // All 256 pixels differ in colour, so the colours-used field holds 0x0100, and changing its
    // second byte gives 0x1000. Such a palette would need 16384 bytes in a file of 1334.
    paletteLie[47] = 0x10; // 4096 colours used
    std::string tgaTall = imagetest::WriteTGA(p, 2, 32);
    // Byte 15 is the high byte of the height, which becomes 16 + 0x4000 = 16400 rows over data for
    // 16.
    tgaTall[15] = 0x40;
    std::string ddsHeader = imagetest::WriteDDS(4, 4, "DXT1", imagetest::Bytes(8));
    // The header size starts at byte 4, after the magic, and becomes 0x7F7C, or 32636.
    ddsHeader[5] = 0x7F; // header size far beyond the file
    std::string ddsWide = imagetest::WriteDDS(4, 4, "", imagetest::Bytes(64));
    ddsWide[4 + 12 + 1] = 0x10; // width 4100 wide
    const std::string png = imagetest::WritePNG(p, PNG_COLOR_TYPE_RGBA, 8);
    const std::string jpg = imagetest::WriteJPEG(p, false);
    std::string pngTall = png;
    pngTall[16 + 4 + 2] = 0x01; // IHDR height 65552 (the CRC now fails too)

    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // The cuts fall at different stages: head.bmp ends inside its 54 header bytes, cutmap.tga
    // inside the colour map that starts at byte 21, and cut.bmp inside the pixels. For cut.dds the
    // payload is short instead: 8 x 8 pixels in DXT5 need 64 bytes and get 40.
    const std::vector<Case> cases = {
        {"cut.bmp", imagetest::WriteBMP(p, 24).substr(0, 300)},
        {"head.bmp", imagetest::WriteBMP(p, 24).substr(0, 40)},
        {"huge.bmp", hugeBmp},
        {"intmin.bmp", negativeMax},
        {"palette.bmp", paletteLie},
        {"cut.tga", imagetest::WriteTGA(p, 2, 32).substr(0, 500)},
        {"cutmap.tga", imagetest::WriteTGA(p, 1, 8, 32).substr(0, 40)},
        {"tall.tga", tgaTall},
        {"cut.dds", imagetest::WriteDDS(8, 8, "DXT5", imagetest::Bytes(40))},
        {"header.dds", ddsHeader},
        {"wide.dds", ddsWide},
        {"cut.png", png.substr(0, png.size() / 2)},
        {"head.png", png.substr(0, 20)},
        {"tall.png", pngTall},
        {"cut.jpg", jpg.substr(0, jpg.size() / 2)},
        {"head.jpg", jpg.substr(0, 30)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        capture.app.warnings.clear();
        zulImage image;
        EXPECT_FALSE(Load(image, c.name, c.bytes));
        EXPECT_TRUE(IsPlaceholder(image));
        // The wording differs between readers, so only the presence of a warning is required.
        EXPECT_NE(capture.app.warnings, "");
    }
}

TEST_F(ImageTest, LongNamesAreCutToTheNameField)
{
    // The name has 704 characters, more than the name field of the image holds.
    const std::string name = std::string(700, 'a') + ".png";
    zulImage image;
    EXPECT_FALSE(Load(image, name, "garbage"));
    // A length of exactly one less than the field shows that it is filled to the end and still
    // terminated.
    EXPECT_EQ(std::strlen(image.name), sizeof(image.name) - 1);
    EXPECT_TRUE(IsPlaceholder(image));
}

// Written files read back: PNG keeps every byte, the TGA writer's rows come
// back in order, JPEG drops alpha at quality 90.
TEST_F(ImageTest, WritersRoundTrip)
{
    zultest::TempDir dir;
    const Pixels p = imagetest::Pattern(7, 5, true);
    // Runs the writer registered for the extension on a real file and returns the bytes it
    // produced, so they can be loaded through the pak like the others.
    auto write = [&](const char* extension, i32 format, const Pixels& src)
    {
        // The arguments take pointers to changeable data, so the writer gets a copy and the source
        // stays intact for the comparison.
        imagetest::Bytes data = src.rgba;
        // Three bytes per pixel without alpha: 7 x 5 pixels shrink from 140 to 105 bytes.
        if (format == RPF_RGB8)
        {
            data.clear();
            for (size_t i = 0; i < src.rgba.size(); i += 4)
                data.insert(data.end(), {src.rgba[i], src.rgba[i + 1], src.rgba[i + 2]});
        }
        u8* bytes = data.data();
        i32 w = src.width, h = src.height, f = format;
        imagePolicyArgs_s args{&bytes, &w, &h, &f, nullptr, nullptr};
        const std::string path = dir.File(std::string("out.") + extension);
        // Binary mode keeps the bytes as written on platforms that translate line ends in text
        // mode.
        FILE* file = std::fopen(path.c_str(), "wb");
        zulImagePolicy::Find(extension)->Write(args, file);
        // Closing flushes what is still buffered; reading the file before that could find it
        // short.
        std::fclose(file);
        FILE* in = std::fopen(path.c_str(), "rb");
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), in)) > 0)
            out.append(buf, n);
        std::fclose(in);
        return out;
    };

    const std::string png = write("png", RPF_RGBA8, p);
    ASSERT_GT(png.size(), 26u);
    // The colour type follows the 8-byte signature, the chunk length and name, the width, the
    // height and the bit depth: 8 + 8 + 8 + 1 = 25.
    EXPECT_EQ(png[25], 6); // colour type RGBA
    zulImage a;
    ASSERT_TRUE(Load(a, "a.png", png));
    ExpectPixels(a, p);

    const std::string rgb = write("png", RPF_RGB8, p);
    EXPECT_EQ(rgb[25], 2);
    zulImage b;
    ASSERT_TRUE(Load(b, "b.png", rgb));
    ExpectPixels(b, p, 0, Opaque);

    zulImage c;
    ASSERT_TRUE(Load(c, "c.tga", write("tga", RPF_RGBA8, p)));
    ExpectPixels(c, p);

    // An alpha of 7 is far from opaque, so the check for 255 after loading proves that JPEG did
    // not carry it.
    Pixels smooth = Smooth(16, 8);
    for (size_t i = 3; i < smooth.rgba.size(); i += 4)
        smooth.rgba[i] = 7;
    zulImage d;
    ASSERT_TRUE(Load(d, "d.jpg", write("jpg", RPF_RGBA8, smooth)));
    ExpectPixels(d, smooth, 6, Opaque);

    capture.app.warnings.clear();
    i32 w = 4, h = 4, f = RPF_DXT1;
    u8 block[8] = {};
    u8* data = block;
    imagePolicyArgs_s args{&data, &w, &h, &f, nullptr, nullptr};
    // The file is null, so the format has to be refused before anything is written.
    zulImagePolicy::Find("png")->Write(args, nullptr);
    EXPECT_EQ(capture.app.warnings,
              "zulImagePolicyPNG::Write: Only RGB and RGBA pixel formats are supported\n");
}

TEST_F(ImageTest, RegistryKeepsTheFirstPolicyAndCopiesCarryExtraWords)
{
    zulImagePolicy* png = zulImagePolicy::Find("png");
    ASSERT_NE(png, nullptr);
    // Registering a second policy under a name already in use must leave the first in place.
    zulImagePolicy::Register("png", zulImagePolicy::Find("bmp"));
    EXPECT_EQ(zulImagePolicy::Find("png"), png);
    // This matches the refusal of x.jpeg in the test above: the registry knows jpg but not the
    // longer spelling.
    EXPECT_EQ(zulImagePolicy::Find("jpeg"), nullptr);

    zulImage image;
    image.width = 2;
    image.height = 2;
    image.Allocate();
    image.data[5] = 9;
    // Eight bytes hold the two words set below. The test does not free the block itself and leaves
    // that to the image.
    image.extraWords = static_cast<u32*>(std::malloc(8));
    image.extraWords[0] = 1;
    image.extraWords[1] = 2;
    image.extraWordCount = 2;
    zulImage copy(image);
    // The copy must own its own pixels, as both objects release theirs; a shared pointer would be
    // freed twice.
    EXPECT_NE(copy.data, image.data);
    EXPECT_EQ(copy.data[5], 9);
    ASSERT_EQ(copy.extraWordCount, 2u);
    EXPECT_EQ(copy.extraWords[1], 2u);
    copy.Free();
    // Free must reset the size and the word count too, so that the emptied copy does not claim
    // data it no longer has.
    EXPECT_EQ(copy.size, 0u);
    EXPECT_EQ(copy.extraWordCount, 0u);
}

TEST_F(ImageTest, TheTextureLoaderHandsOverDecodedPixels)
{
    const Pixels p = imagetest::Pattern(4, 2, true);
    // The file goes straight into the pak because LoadTextureImage takes only a name and does its
    // own loading.
    pak.files["gfx/t.png"] = imagetest::WritePNG(p, PNG_COLOR_TYPE_RGBA, 8);
    zulTextureImage out;
    ASSERT_TRUE(zulImages::LoadTextureImage("gfx/t.png", out));
    EXPECT_EQ(out.width, 4);
    EXPECT_EQ(out.format, RPF_RGBA8);
    // All 4 x 2 pixels, 32 bytes, must match, alpha included.
    EXPECT_EQ(0, std::memcmp(out.pixels.Get(), p.rgba.data(), p.rgba.size()));
    zulTextureImage none;
    // A missing file must give false and leave the texture without pixels, so the caller cannot
    // mistake a placeholder for a loaded texture.
    EXPECT_FALSE(zulImages::LoadTextureImage("gfx/none.png", none));
    EXPECT_FALSE(none.HasPixels());
}
} // namespace
