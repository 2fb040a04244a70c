// Byte streams over outside bytes: the memory stream and the file stream
// (byte by byte and block by block) never read past the data.
#include <cstdlib>
#include <vector>

#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "zulEngine/source/common/bufferStream.h"

namespace
{
void Run(const u8* data, size_t size)
{
    std::vector<u8> copy(data, data + size);
    zulBufferStreamDirect memory(copy.data(), copy.size());
    u64 sum = 0;
    // The first byte moves the cursor as a reader following an offset would.
    if (size > 0)
        memory.SetReadOffset(data[0] * 3u);
    while (!memory.IsEnd())
        sum += memory.ReadByte();
    if (memory.CanRead(1))
        std::abort();

    const zultest::TempDir& dir = zulfuzz::Scratch();
    dir.Write("stream.bin", zulfuzz::Bytes(data, size));
    zulfuzz::ScopedQuietApp quiet;
    zulBufferStreamFileRead file;
    if (!file.Open(dir.File("stream.bin").c_str()))
        std::abort();
    if (file.GetSize() != size)
        std::abort();
    for (int i = 0; i < 64 && !file.IsEnd(); ++i)
        sum += file.ReadByte();
    file.SetReadOffset(0);
    std::vector<u8> block(zulBufferStreamFileRead::ZUL_STREAM_BLOCK);
    while (!file.IsEnd())
        file.ReadBlock(block.data());
    (void)sum;
}

void Seeds(zulfuzz::Seeds& out)
{
    out.push_back("a few bytes");
    out.push_back(std::string(5000, '\x5A'));
}
} // namespace

ZUL_FUZZ_TARGET(bytestream, Run, Seeds)
