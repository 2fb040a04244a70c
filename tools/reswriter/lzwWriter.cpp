/*
 * Turns a byte string into LZW codes. The loop stretches the current phrase while the dictionary
 * knows it, then emits its code, stores the phrase one byte longer and starts again from that
 * byte.
 */
#include "tools/reswriter/lzwWriter.h"

#include <vector>

#include "zulEngine/source/common/ztypes.h"

namespace resw
{

namespace
{
// More slots than the 16126 codes that can be stored, so a free one remains. The size is prime, so
// the probe step reaches every slot.
const int kTable = 18041;

struct Bits
{
    std::string out;
    u32 acc = 0;
    int n = 0;
    void Put(u32 code)
    {
        acc = (acc << 14) | code;
        n += 14;
        while (n >= 8)
        {
            n -= 8;
            out += (char)(u8)(acc >> n);
        }
    }
};
} // namespace

std::string LzwCompress(const std::string& data)
{
    Bits bits;
    if (!data.empty())
    {
        // Open-addressed dictionary of (prefix, byte) -> code.
        std::vector<int> code(kTable, -1), prefix(kTable), ch(kTable);
        int next = 256;
        int cur = (u8)data[0];
        for (size_t k = 1; k < data.size(); k++)
        {
            int c = (u8)data[k];
            int h = (c << 6) ^ cur;
            int step = h == 0 ? 1 : kTable - h;
            while (code[h] != -1 && !(prefix[h] == cur && ch[h] == c))
                h = (h - step + kTable) % kTable;
            if (code[h] != -1)
            {
                cur = code[h];
                continue;
            }
            bits.Put((u32)cur);
            // Past 16381 nothing more is stored, but next keeps counting as the clock for the
            // reset.
            if (next <= 16381)
            {
                code[h] = next++;
                prefix[h] = cur;
                ch[h] = c;
            }
            else if (next < 17382)
                next++;
            else
            {
                bits.Put(16382);
                code.assign(kTable, -1);
                next = 256;
            }
            cur = c;
        }
        bits.Put((u32)cur);
    }
    bits.Put(16383);
    // Put emits whole bytes only and may hold back up to 6 bits of the end code; these zeros push
    // them out.
    bits.Put(0);
    return bits.out;
}

} // namespace resw
