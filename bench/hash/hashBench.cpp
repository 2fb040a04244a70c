// Throughput of the engine's CRC-32, MD5 and SHA-1 over 64 MiB, each beside
// the reference implementation (zlib's crc32, OpenSSL's MD5 and SHA-1). After
// the runs a summary prints MB/s of both and the ratio against its goal.
// First every pair's digests of the data are compared (RequireSameDigests).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "bench/support/sameOutput.h"
#include "zulEngine/source/common/hash.h"
#include "zulEngine/source/common/hashBlocks.h"

namespace
{
// Checks and times several hash routines on one shared random buffer. Data() supplies the bytes,
// the BM_ functions each time one routine over the whole buffer, and Finish turns their iteration
// counts into throughput. main first runs RequireSameDigests, which reduces both sides' results to
// hex text and compares them, and only then the timing table. The pairs printed at the end refer
// to the benchmarks by their registered names. The size, 67,108,864 bytes, must stay within 32
// bits, because the CRC calls narrow it to u32 or uInt.
const size_t kSize = 64u << 20;

// Filled on the first call and shared by reference afterwards, so both sides read the same memory.
// The fixed seed gives the same bytes in every run, and each byte is the low 8 bits of one
// generator output.
const std::vector<u8>& Data()
{
    static const std::vector<u8> data = []
    {
        std::vector<u8> d(kSize);
        std::mt19937 rng(12345);
        for (auto& b : d)
            b = static_cast<u8>(rng());
        return d;
    }();
    return data;
}

// Belongs after the timing loop, when the iteration count is final. Both factors are widened
// first: 32 iterations of 64 MiB already make 2^31 bytes, too many for a signed 32-bit product.
void Finish(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void BM_CRC32_zul(benchmark::State& state)
{
    const auto& d = Data();
    for (auto _ : state)
        benchmark::DoNotOptimize(zulCRC32::Update(d.data(), static_cast<u32>(d.size()), 0));
    Finish(state);
}

// The table path alone, as on processors without carry-less multiply.
void BM_CRC32_zul_slice8(benchmark::State& state)
{
    const auto& d = Data();
    for (auto _ : state)
        benchmark::DoNotOptimize(zulCRC32SliceBy8(d.data(), d.size(), 0xffffffffu));
    Finish(state);
}

void BM_CRC32_zlib(benchmark::State& state)
{
    const auto& d = Data();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, d.data(), static_cast<uInt>(d.size())));
    Finish(state);
}

// The hash object is built inside the loop because each iteration needs a fresh state, so
// construction and Final are timed too. Reading one result word keeps the compiler from dropping
// the work.
void ZulDigest(benchmark::State& state, i32 algorithm)
{
    const auto& d = Data();
    for (auto _ : state)
    {
        zulHash h(algorithm);
        h.Update(d.data(), d.size());
        h.Final();
        benchmark::DoNotOptimize(h.words[0]);
    }
    Finish(state);
}

void OpenSSLDigest(benchmark::State& state, const EVP_MD* md)
{
    const auto& d = Data();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLen = 0;
    for (auto _ : state)
    {
        EVP_Digest(d.data(), d.size(), out, &outLen, md, nullptr);
        benchmark::DoNotOptimize(out[0]);
    }
    Finish(state);
}

// BENCHMARK registers a function that takes only the state, so these wrappers fix the algorithm.
void BM_CRC32Hash_zul(benchmark::State& state)
{
    ZulDigest(state, HASH_CRC32);
}
void BM_MD5_zul(benchmark::State& state)
{
    ZulDigest(state, HASH_MD5);
}
void BM_MD5_openssl(benchmark::State& state)
{
    OpenSSLDigest(state, EVP_md5());
}
void BM_SHA1_zul(benchmark::State& state)
{
    ZulDigest(state, HASH_SHA1);
}
void BM_SHA1_openssl(benchmark::State& state)
{
    OpenSSLDigest(state, EVP_sha1());
}

// Eight digits per word, zero-padded, top byte first: 0x1f becomes 0000001f. The buffer holds
// those eight and the terminator.
std::string Hex(const u32* words, u32 count)
{
    std::string out;
    char word[9];
    for (u32 i = 0; i < count; ++i)
    {
        std::snprintf(word, sizeof word, "%08x", words[i]);
        out += word;
    }
    return out;
}

// DigestSize() serves as a count of 32-bit words here. The text can match OpenSSLHex only if each
// word's top byte comes first in the digest.
std::string ZulHex(i32 algorithm, size_t size)
{
    zulHash h(algorithm);
    h.Update(Data().data(), size);
    h.Final();
    return Hex(h.words, h.DigestSize());
}

std::string OpenSSLHex(const EVP_MD* md, size_t size)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLen = 0;
    EVP_Digest(Data().data(), size, out, &outLen, md, nullptr);
    std::string hex;
    char byte[3];
    for (unsigned int i = 0; i < outLen; ++i)
    {
        std::snprintf(byte, sizeof byte, "%02x", out[i]);
        hex += byte;
    }
    return hex;
}

// An empty digest is refused even when the reference is empty too, so two sides that produce
// nothing do not pass as equal.
void RequireSameDigest(const char* what, const std::string& ours, const std::string& reference)
{
    if (ours.empty() || ours != reference)
    {
        const std::string why = ours + " against " + reference;
        zulbench::RefuseOutput(what, why.c_str());
    }
    std::printf("%s: both sides give %s\n", what, ours.c_str());
}

// Before any timing, every side's digest of the same data, once: equal
// digests, or the program ends with exit code 1. The wrong reference leaves
// out the last byte.
void RequireSameDigests()
{
    const auto& d = Data();
    const size_t size = d.size(), referenceSize = zulbench::WrongSide("hash") ? size - 1 : size;
    const u32 zlib = (u32)crc32(0, d.data(), (uInt)referenceSize);
    // The table routine takes and returns the raw CRC register, so the caller supplies the
    // all-ones start and the final inversion. With no data that gives ~0xffffffff = 0, the CRC-32
    // of empty input.
    const u32 fast = zulCRC32::Update(d.data(), (u32)size, 0),
              slice8 = ~zulCRC32SliceBy8(d.data(), size, 0xffffffffu);
    RequireSameDigest("hash.crc32", Hex(&fast, 1), Hex(&zlib, 1));
    RequireSameDigest("hash.crc32_slice8", Hex(&slice8, 1), Hex(&zlib, 1));
    RequireSameDigest("hash.crc32_interface", ZulHex(HASH_CRC32, size), Hex(&zlib, 1));
    RequireSameDigest("hash.md5", ZulHex(HASH_MD5, size), OpenSSLHex(EVP_md5(), referenceSize));
    RequireSameDigest("hash.sha1", ZulHex(HASH_SHA1, size), OpenSSLHex(EVP_sha1(), referenceSize));
}

// The registered name is the function's identifier; renaming a function means changing the strings
// in main as well.
BENCHMARK(BM_CRC32_zul)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CRC32_zul_slice8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CRC32_zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CRC32Hash_zul)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MD5_zul)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MD5_openssl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SHA1_zul)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SHA1_openssl)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    using zulbench::Sense;
    zulbench::StartBenchmarks(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Comes before the table, so no timing is printed for sides that disagree; it also fills the
    // shared buffer ahead of the runs.
    RequireSameDigests();
    zulbench::RunTable();
    zulbench::PrintPair({"hash.crc32", "BM_CRC32_zul", "BM_CRC32_zlib", Sense::Speed});
    zulbench::PrintPair({"hash.crc32_slice8", "BM_CRC32_zul_slice8", "BM_CRC32_zlib", Sense::Speed});
    zulbench::PrintPair({"hash.crc32_interface", "BM_CRC32Hash_zul", "BM_CRC32_zlib", Sense::Speed});
    zulbench::PrintPair({"hash.md5", "BM_MD5_zul", "BM_MD5_openssl", Sense::Speed});
    zulbench::PrintPair({"hash.sha1", "BM_SHA1_zul", "BM_SHA1_openssl", Sense::Speed});
    benchmark::Shutdown();
    return 0;
}
