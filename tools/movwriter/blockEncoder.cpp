// The block-code frame encoder: block types by colour count, skips for
// unchanged blocks, repeats for a code equal to the one before, and a
// canonical Huffman code laid out as a 12-bit table with 4-bit subtables.
#include <algorithm>
#include <map>
#include <queue>

#include "tools/movwriter/movWriter.h"

namespace movw
{
namespace
{
// Types 0 to 4 are the colour blocks, so 5 and 6 are free for these two. The type sits above a
// 17-bit parameter, and with types up to 6 a symbol fits in the 20 bits that a decode table entry
// has for it.
constexpr u32 kSkip = 5u << 17;
constexpr u32 kRepeat = 6u << 17;

struct Block
{
    u32 symbol;  // the Huffman symbol (type << 17 | parameter)
    int skipRun; // for skips: the 5-bit value
    // The pixel data of the block. It is written after the frame's bit stream, not within it.
    std::string params;
};

struct BitWriter
{
    std::string bytes;
    u32 acc = 0;
    int count = 0;
    // Puts out the highest bit first, as prefix codes need: Put(5, 3) adds 1, 0, 1. A byte is
    // stored once 8 bits have gathered.
    void Put(u32 value, int bits)
    {
        for (int i = bits - 1; i >= 0; i--)
        {
            acc = (acc << 1) | ((value >> i) & 1);
            if (++count == 8)
            {
                bytes.push_back((char)acc);
                acc = 0;
                count = 0;
            }
        }
    }
    void Flush()
    {
        // A part-filled byte is moved up so that its bits come first and zeros fill the rest. The
        // four zero bytes after it are part of the stream and count in the length EncodeFrames
        // writes.
        if (count)
            bytes.push_back((char)(acc << (8 - count)));
        acc = 0;
        count = 0;
        bytes.append(4, '\0');
    }
};

void put16(std::string& o, u32 v)
{
    o.push_back((char)v);
    o.push_back((char)(v >> 8));
}
void put32(std::string& o, u32 v)
{
    put16(o, v);
    put16(o, v >> 16);
}

// Lengths of a Huffman code over the frequencies.
std::map<u32, int> huffman_lengths(const std::map<u32, u64>& freq)
{
    std::map<u32, int> lengths;
    // A lone symbol would be the root of the tree at depth 0 and get a code of no bits, so it is
    // given one bit.
    if (freq.size() == 1)
    {
        lengths[freq.begin()->first] = 1;
        return lengths;
    }
    struct Node
    {
        u64 weight;
        int left, right;
        u32 symbol;
    };
    std::vector<Node> nodes;
    using Item = std::pair<u64, int>;
    // Gives the smallest weight first and, for equal weights, the node made earlier, so the same
    // frames give the same code each time.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    for (auto& f : freq)
    {
        nodes.push_back({f.second, -1, -1, f.first});
        heap.push({f.second, (int)nodes.size() - 1});
    }
    // Joins the two lightest nodes until one root is left. Weights 1, 1 and 3 first join the two
    // 1s, so these get 2 bits and the 3 gets 1.
    while (heap.size() > 1)
    {
        Item a = heap.top();
        heap.pop();
        Item b = heap.top();
        heap.pop();
        nodes.push_back({a.first + b.first, a.second, b.second, 0});
        heap.push({a.first + b.first, (int)nodes.size() - 1});
    }
    std::vector<std::pair<int, int>> stack = {{heap.top().second, 0}};
    while (!stack.empty())
    {
        auto [n, depth] = stack.back();
        stack.pop_back();
        // Leaves are the nodes without a left child, and their depth is the code length.
        if (nodes[n].left < 0)
            lengths[nodes[n].symbol] = depth;
        else
        {
            stack.push_back({nodes[n].left, depth + 1});
            stack.push_back({nodes[n].right, depth + 1});
        }
    }
    return lengths;
}

void fill_sub(std::vector<u32>& table, u32 base, u32 rem, int r, u32 value)
{
    // Places the last r bits of a long code, four per level, adding a 16-entry subtable wherever a
    // link is still missing. With r = 6, the top 4 bits choose a link and the last 2 are placed in
    // the table behind it.
    while (r > 4)
    {
        u32 nibble = rem >> (r - 4);
        u32& e = table[base + nibble];
        if (e == 0)
        {
            e = (u32)table.size();
            table.resize(table.size() + 16, 0);
        }
        base = table[base + nibble] & 0xFFFFFF;
        r -= 4;
        rem &= (1u << r) - 1;
    }
    // A rest shorter than 4 bits fills each entry that begins with it: 2 bits fill 4 of the 16.
    // The length stored is the bits used at this level, not that of the whole code.
    for (u32 k = 0; k < (1u << (4 - r)); k++)
        table[base + (rem << (4 - r)) + k] = ((u32)r << 20) | value;
}
} // namespace

// Works in two passes, because one Huffman code serves all the frames: the first turns each frame
// into blocks and counts the symbols, the second writes the blocks with the finished code. Each
// frame needs width * height bytes, one per pixel. Blocks are 4 x 4, and columns or rows beyond a
// multiple of 4 are not coded.
EncodedFrames EncodeFrames(const std::vector<std::vector<u8>>& frames, int width, int height)
{
    EncodedFrames out;
    int bw = width / 4, bh = height / 4;
    std::map<std::vector<u8>, u32> tableOffsets;
    std::vector<std::vector<Block>> coded(frames.size());
    std::map<u32, u64> freq;

    for (size_t f = 0; f < frames.size(); f++)
    {
        for (int by = 0; by < bh; by++)
        {
            // Starts afresh in each row and after a skip, so a repeat always refers to the block
            // directly to its left. The value is no possible symbol.
            u32 previous = 0xFFFFFFFF;
            int bx = 0;
            while (bx < bw)
            {
                auto pixel = [&](int fr, int i)
                { return frames[fr][(by * 4 + i / 4) * width + bx * 4 + i % 4]; };
                auto same = [&](int x)
                {
                    // The first frame has nothing before it to compare with, so it is coded in
                    // full.
                    if (f == 0)
                        return false;
                    for (int i = 0; i < 16; i++)
                        if (frames[f][(by * 4 + i / 4) * width + x * 4 + i % 4] !=
                            frames[f - 1][(by * 4 + i / 4) * width + x * 4 + i % 4])
                            return false;
                    return true;
                };
                if (same(bx))
                {
                    int run = 1;
                    while (bx + run < bw && run < 31 && same(bx + run))
                        run++;
                    // The value 31 means the rest of the row. Other runs are stored as their
                    // length less one: 5 blocks give 4, and the longest, 31, gives 30.
                    Block b{kSkip, bx + run == bw ? 31 : run - 1, {}};
                    coded[f].push_back(b);
                    freq[kSkip]++;
                    bx += run;
                    previous = 0xFFFFFFFF;
                    continue;
                }
                std::vector<u8> colours;
                for (int i = 0; i < 16; i++)
                    if (std::find(colours.begin(), colours.end(), pixel((int)f, i)) == colours.end())
                        colours.push_back(pixel((int)f, i));
                std::sort(colours.begin(), colours.end(), std::greater<u8>()); // a non-zero colour first
                Block b{0, 0, {}};
                if (colours.size() == 1)
                    b.symbol = colours[0] | (colours[0] << 8);
                else if (colours.size() == 2)
                {
                    // Bit i is set where pixel i, counted row by row, has the second and lower
                    // colour. Colours 9 and 4 give the parameter 9 | 4 << 8.
                    u32 mask = 0;
                    for (int i = 0; i < 16; i++)
                        if (pixel((int)f, i) == colours[1])
                            mask |= 1u << i;
                    b.symbol = (1u << 17) | colours[0] | (colours[1] << 8);
                    put16(b.params, mask);
                }
                else
                {
                    int type = colours.size() <= 4 ? 2 : colours.size() <= 8 ? 3 : 4;
                    size_t slots = type == 2 ? 4 : type == 3 ? 8 : 16;
                    // Padding repeats the last colour to fill the table. The search below stops at
                    // the first match, so the padded slots are never used as an index.
                    colours.resize(slots, colours.back());
                    // A set of colours that was stored before is shared, so blocks with the same
                    // colours get the same symbol and can become repeats.
                    auto it = tableOffsets.find(colours);
                    u32 offset;
                    if (it != tableOffsets.end())
                        offset = it->second;
                    else
                    {
                        offset = (u32)out.colourTable.size();
                        out.colourTable.append(colours.begin(), colours.end());
                        tableOffsets[colours] = offset;
                    }
                    u32 idx[16];
                    for (int i = 0; i < 16; i++)
                        idx[i] = (u32)(std::find(colours.begin(), colours.end(), pixel((int)f, i)) -
                                       colours.begin()) %
                                 slots;
                    if (type == 2)
                    {
                        u32 v = 0;
                        for (int i = 0; i < 16; i++)
                            v |= idx[i] << (2 * i);
                        put32(b.params, v);
                    }
                    else if (type == 3)
                    {
                        // Sixteen 3-bit indexes make 48 bits: a holds the first eight, c the other
                        // eight. The low byte of c fills the top of the 32-bit word, and its upper
                        // 16 bits follow.
                        u32 a = 0, c = 0;
                        for (int i = 0; i < 8; i++)
                        {
                            a |= idx[i] << (3 * i);
                            c |= idx[8 + i] << (3 * i);
                        }
                        put32(b.params, a | (c << 24));
                        put16(b.params, c >> 8);
                    }
                    else
                        for (int i = 0; i < 8; i++)
                            b.params.push_back((char)(idx[2 * i] | (idx[2 * i + 1] << 4)));
                    b.symbol = ((u32)type << 17) | (offset & 0x1FFFF);
                }
                u32 code = b.symbol;
                // A repeat replaces only the symbol. The pixel data of the block is still written,
                // so two blocks with the same colours but other patterns qualify. previous keeps
                // the real symbol, which lets a third equal block repeat too.
                if (code == previous)
                    b.symbol = kRepeat;
                previous = code;
                freq[b.symbol]++;
                coded[f].push_back(b);
                bx++;
            }
        }
    }

    // Canonical code and its decode table.
    std::map<u32, int> lengths = huffman_lengths(freq);
    std::vector<std::pair<int, u32>> order;
    for (auto& l : lengths)
        order.push_back({l.second, l.first});
    std::sort(order.begin(), order.end());
    std::map<u32, std::pair<u32, int>> codes;
    u32 next = 0;
    int len = order.empty() ? 0 : order[0].first;
    for (auto& o : order)
    {
        // Codes of equal length count upwards, and a step to a longer length appends zeros.
        // Lengths 1, 2 and 2 give 0, 10 and 11.
        next <<= (o.first - len);
        len = o.first;
        codes[o.second] = {next, len};
        next++;
    }
    std::vector<u32> table(4096, 0);
    for (auto& c : codes)
    {
        u32 code = c.second.first;
        int l = c.second.second;
        u32 value = c.first & 0xFFFFF;
        if (l <= 12)
        {
            // A short code owns each 12-bit entry that begins with it: a 3-bit code fills 512. The
            // entry holds the length in bits 20 to 23 and the symbol below.
            for (u32 k = 0; k < (1u << (12 - l)); k++)
                table[(code << (12 - l)) + k] = ((u32)l << 20) | value;
        }
        else
        {
            u32 prefix = code >> (l - 12);
            // No code is the beginning of another, so this entry is either empty or a link from an
            // earlier long code. A link is the index of its subtable, which is at least 4096 and
            // so never mistaken for empty.
            if (table[prefix] == 0)
            {
                table[prefix] = (u32)table.size();
                table.resize(table.size() + 16, 0);
            }
            fill_sub(table, table[prefix] & 0xFFFFFF, code & ((1u << (l - 12)) - 1), l - 12, value);
        }
    }
    // The size counts 3 bytes for each entry, before the run-length packing that follows.
    put32(out.decodeTable, (u32)table.size() * 3);
    for (size_t i = 0; i < table.size();)
    {
        size_t run = 1;
        // The run length has one byte above the 24-bit entry, so longer runs are split: 2048 equal
        // entries take eight runs of 255 and one of 8.
        while (i + run < table.size() && run < 255 && table[i + run] == table[i])
            run++;
        put32(out.decodeTable, ((u32)run << 24) | (table[i] & 0xFFFFFF));
        i += run;
    }

    for (auto& blocks : coded)
    {
        BitWriter bits;
        std::string params;
        for (auto& b : blocks)
        {
            auto& c = codes[b.symbol];
            bits.Put(c.first, c.second);
            if (b.symbol == kSkip)
                bits.Put((u32)b.skipRun, 5);
            params += b.params;
        }
        bits.Flush();
        std::string chunk;
        // The length counts its own two bytes, so it is also the offset in the chunk at which the
        // pixel data starts.
        put16(chunk, (u32)(2 + bits.bytes.size()));
        out.frames.push_back(chunk + bits.bytes + params);
    }
    return out;
}

} // namespace movw
