// Image file writers of the image tests.
#include "imageFiles.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/rendering/imageFormats/pngEncode.h"

namespace imagetest
{
namespace
{
// Appends the low 16 bits, least significant byte first, whatever the byte order of the host.
// Higher bits are masked off, so a value above 65535 wraps without notice.
void Put16(std::string& s, unsigned v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}
// Goes through Put16 twice, low half first: 0x00010203 comes out as 03 02 01 00.
void Put32(std::string& s, unsigned v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
} // namespace

Pixels Pattern(int width, int height, bool withAlpha)
{
    Pixels p;
    p.width = width;
    p.height = height;
    p.rgba.resize((size_t)width * height * 4);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            std::uint8_t* px = &p.rgba[((size_t)y * width + x) * 4];
            // The sums wrap modulo 256: red at x 7, y 0 is 259 and is stored as 3. Red changes
            // along a row and green from row to row, so swapped or shifted pixels show up in a
            // comparison.
            px[0] = std::uint8_t(x * 37 + y * 11);
            px[1] = std::uint8_t(y * 53 + 7);
            px[2] = std::uint8_t(x * 5 + y * 91 + 3);
            px[3] = withAlpha ? std::uint8_t(x * 17 + y * 29 + 1) : 255;
        }
    }
    return p;
}

// The 8-bit form needs at most 256 distinct colours, because an index is written as one byte. The
// tests patch header bytes at fixed offsets, so the order and size of the fields must stay as they
// are.
std::string WriteBMP(const Pixels& image, int bits, bool fullPalette, bool topDown, int headerSize, int gap)
{
    std::vector<unsigned> palette;
    std::vector<int> indices;
    if (bits == 8)
    {
        for (size_t i = 0; i < image.rgba.size(); i += 4)
        {
            // Alpha is left out of the key, so pixels that differ only in alpha share an entry.
            // Put32 later writes this value as blue, green, red, zero, the byte order of a bitmap
            // palette.
            const unsigned c = image.rgba[i] << 16 | image.rgba[i + 1] << 8 | image.rgba[i + 2];
            size_t k = 0;
            while (k < palette.size() && palette[k] != c)
                ++k;
            if (k == palette.size())
                palette.push_back(c);
            indices.push_back((int)k);
        }
        if (fullPalette)
            palette.resize(256, 0);
    }
    const int bpp = bits / 8;
    // Bitmap rows fill whole groups of four bytes: 3 pixels at 24 bits take 9 bytes and are
    // rounded up to 12.
    const int stride = (image.width * bpp + 3) & ~3;
    std::string s = "BM";
    const unsigned paletteBytes = (unsigned)palette.size() * 4;
    // Six colours behind a 124-byte header with a gap of 6 put the pixels at 14 + 124 + 24 + 6 =
    // 168.
    const unsigned pixelOffset = 14 + (unsigned)headerSize + paletteBytes + (unsigned)gap;
    Put32(s, pixelOffset + stride * image.height);
    Put32(s, 0);
    Put32(s, pixelOffset);
    Put32(s, (unsigned)headerSize);
    Put32(s, (unsigned)image.width);
    // A negative height marks rows stored top first, so it must agree with the row order chosen in
    // the loop below.
    Put32(s, topDown ? (unsigned)-image.height : (unsigned)image.height);
    Put16(s, 1);
    Put16(s, (unsigned)bits);
    Put32(s, 0);
    Put32(s, (unsigned)(stride * image.height));
    Put32(s, 2835);
    Put32(s, 2835);
    Put32(s, bits == 8 && !fullPalette ? (unsigned)palette.size() : 0);
    Put32(s, 0);
    // The fields above fill 14 + 40 bytes, so this adds nothing for a 40-byte header and 84 zero
    // bytes for a 124-byte one. A headerSize below 40 would cut fields off.
    s.resize(14 + (size_t)headerSize, '\0');
    for (unsigned c : palette)
        Put32(s, c);
    // Filler a reader must skip, not take for pixels.
    s.append((size_t)gap, '\x5A');
    for (int r = 0; r < image.height; ++r)
    {
        const int y = topDown ? r : image.height - 1 - r;
        std::string row;
        for (int x = 0; x < image.width; ++x)
        {
            const std::uint8_t* p = image.At(x, y);
            switch (bits)
            {
                case 8:
                    row.push_back(char(indices[(size_t)y * image.width + x]));
                    break;
                case 16:
                    // Five bits per channel with red highest and the top bit zero. The low three
                    // bits are lost, so 37 can only come back as 32.
                    Put16(row, (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
                    break;
                case 24:
                    row += {char(p[2]), char(p[1]), char(p[0])};
                    break;
                default:
                    row += {char(p[2]), char(p[1]), char(p[0]), char(p[3])};
                    break;
            }
        }
        row.resize((size_t)stride, '\0');
        s += row;
    }
    return s;
}

std::string WriteTGA(const Pixels& image, int type, int depth, int mapBits)
{
    std::vector<const std::uint8_t*> map;
    std::vector<int> indices;
    if (type == 1)
    {
        for (size_t i = 0; i < image.rgba.size(); i += 4)
        {
            // Entries are compared with their alpha, unlike the bitmap palette, so colours
            // differing only in alpha stay apart even in a 24-bit map. The map holds pointers into
            // image.rgba, which does not change during the call.
            size_t k = 0;
            while (k < map.size() && std::memcmp(map[k], &image.rgba[i], 4) != 0)
                ++k;
            if (k == map.size())
                map.push_back(&image.rgba[i]);
            indices.push_back((int)k);
        }
    }
    std::string s;
    s.push_back(3); // image ID length: the ID is skipped
    s.push_back(type == 1 ? 1 : 0);
    s.push_back(char(type));
    Put16(s, 0);
    Put16(s, (unsigned)map.size());
    s.push_back(char(type == 1 ? mapBits : 0));
    Put16(s, 0);
    Put16(s, 0);
    Put16(s, (unsigned)image.width);
    Put16(s, (unsigned)image.height);
    s.push_back(char(depth));
    // Bit 5 of this descriptor byte is clear, which means bottom row first, as the pixel loop
    // writes them.
    s.push_back(8);
    s += "IDX";
    for (const std::uint8_t* c : map)
    {
        s += {char(c[2]), char(c[1]), char(c[0])};
        if (mapBits == 32)
            s.push_back(char(c[3]));
    }
    for (int y = image.height - 1; y >= 0; --y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const std::uint8_t* p = image.At(x, y);
            if (type == 1)
                s.push_back(char(indices[(size_t)y * image.width + x]));
            else
            {
                s += {char(p[2]), char(p[1]), char(p[0])};
                if (depth == 32)
                    s.push_back(char(p[3]));
            }
        }
    }
    return s;
}

std::string WriteDDS(int width, int height, const char* fourCC, const Bytes& payload, unsigned mipCount,
                     unsigned caps2, unsigned flags)
{
    std::string s = "DDS ";
    std::string h(124, '\0');
    // Offsets count from the start of the header, after the four magic bytes, so offset 12 here is
    // byte 16 of the file.
    auto set = [&h](size_t at, unsigned v)
    {
        for (int i = 0; i < 4; ++i)
            h[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    set(0, 124);
    set(4, 0x1007 | (mipCount > 1 ? 0x20000 : 0));
    set(8, (unsigned)height);
    set(12, (unsigned)width);
    set(24, mipCount);
    set(72, 32);
    // A non-zero flags value replaces only the pixel format flags; the other fields stay those of
    // the chosen branch. The masks of the second branch put blue in the lowest byte, so its
    // payload must be ordered blue, green, red, alpha.
    if (fourCC && *fourCC)
    {
        set(76, flags ? flags : 4);
        std::memcpy(&h[80], fourCC, 4);
    }
    else
    {
        set(76, flags ? flags : 0x41);
        set(84, 32);
        set(88, 0xFF0000);
        set(92, 0xFF00);
        set(96, 0xFF);
        set(100, 0xFF000000u);
    }
    set(104, 0x1000);
    set(108, caps2);
    s += h;
    s.append(payload.begin(), payload.end());
    return s;
}

namespace
{
// Output callback for zulEncodePNG. The out pointer must be the std::string that WritePNG passes
// along with it.
bool AppendBytes(void* out, const u8* data, u64 size)
{
    static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), (size_t)size);
    return true;
}
} // namespace

std::string WritePNG(const Pixels& image, int colourType, int bitDepth)
{
    const int channels = colourType == 0   ? 1
                         : colourType == 2 ? 3
                         : colourType == 3 ? 1
                         : colourType == 4 ? 2
                                           : 4;
    Bytes rows;
    size_t rowBytes = 0;
    for (int y = 0; y < image.height; ++y)
    {
        Bytes row;
        int bitPos = 0;
        for (int x = 0; x < image.width; ++x)
        {
            const std::uint8_t* p = image.At(x, y);
            std::uint8_t v[4] = {p[0], p[1], p[2], p[3]};
            // Grey is taken from red alone, so an image only reads back unchanged if its three
            // colour channels are equal.
            if (channels <= 2)
                v[1] = p[3], v[0] = p[0];
            // Paletted output ignores the pixels and cycles through the four palette entries by
            // column.
            if (colourType == 3)
                v[0] = std::uint8_t(x % 4);
            for (int c = 0; c < channels; ++c)
            {
                if (bitDepth == 16)
                {
                    row.push_back(v[c]);
                    // PNG stores the high byte first, so a reader that keeps the high byte gets
                    // v[c] back exactly. The low byte always differs from it, which exposes a
                    // reader that takes the wrong one.
                    row.push_back(std::uint8_t(v[c] ^ 0x5A));
                }
                else if (bitDepth == 8)
                    row.push_back(v[c]);
                else
                {
                    if (bitPos % 8 == 0)
                        row.push_back(0);
                    const int value = colourType == 3 ? v[c] : v[c] >> (8 - bitDepth);
                    // Samples are packed from the top bit down, and each row starts a new byte. At
                    // depth 2 the greys 0, 37, 74, 111 become 0, 0, 1, 1 and give the byte 0x05.
                    row.back() |= std::uint8_t(value << (8 - bitDepth - bitPos % 8));
                    bitPos += bitDepth;
                }
            }
        }
        rowBytes = row.size();
        rows.insert(rows.end(), row.begin(), row.end());
    }
    std::uint8_t palette[4 * 3];
    for (int i = 0; i < 4; ++i)
    {
        palette[3 * i] = std::uint8_t(i * 60);
        palette[3 * i + 1] = std::uint8_t(i * 20);
        palette[3 * i + 2] = std::uint8_t(255 - i);
    }
    zulPNGImage png;
    png.width = image.width;
    png.height = image.height;
    png.colourType = colourType;
    png.bitDepth = bitDepth;
    png.pixels = rows.data();
    png.rowBytes = rowBytes;
    png.palette = palette;
    png.paletteCount = 4;
    std::string out;
    // Bytes already appended are dropped on failure, so an empty string is the only sign of it.
    if (!zulEncodePNG(png, &AppendBytes, &out, nullptr))
        return std::string();
    return out;
}

std::string WriteJPEG(const Pixels& image, bool grey, int quality)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so there is no failure
    // return here.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the memory itself, and the caller has to
    // free it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = (JDIMENSION)image.width;
    info.image_height = (JDIMENSION)image.height;
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space and also reset the quantisation tables, so this call
    // belongs after the colour space and before the quality.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    Bytes row((size_t)image.width * 3);
    while (info.next_scanline < info.image_height)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const std::uint8_t* p = image.At(x, (int)info.next_scanline);
            // For grey the index c % 1 is 0 each time, so the three writes hit one byte and blue,
            // the last, remains.
            for (int c = 0; c < 3; ++c)
                row[(size_t)x * info.input_components + c % info.input_components] = p[c];
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer and size are final only after jpeg_finish_compress. Destroying the compressor
    // does not release the buffer, hence the separate free.
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

// Hands out a fresh copy that the pak keeps no pointer to, so releasing it is up to the caller. An
// unknown name gives -1 and null data, while an empty file gives 0 and a valid block.
i64 MemoryPak::ReadFile(const char* name, void** data, zulMemoryTag& tag)
{
    *data = nullptr;
    auto it = files.find(name ? name : "");
    if (it == files.end())
        return -1;
    // The extra byte holds a terminating zero and is not counted in the returned size.
    char* block = static_cast<char*>(ZUL_MALLOC(it->second.size() + 1, tag));
    std::memcpy(block, it->second.data(), it->second.size());
    block[it->second.size()] = '\0';
    *data = block;
    return (i64)it->second.size();
}
} // namespace imagetest
