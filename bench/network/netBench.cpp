// The network layer's two hot paths beside their references, on 127.0.0.1:
// - 1200-byte datagrams a second, sealed into the packet (SealEnvelope), sent
//   and received by the transport and opened from the received packet
//   (OpenEnvelope), beside plain sendto/recvfrom of datagrams of the same
//   size, bare and with the same envelope made by hand (zlib's crc32 of the
//   payload and the key's bytes XORed over it). The transport makes those
//   very system calls, so the bare ones are the limit of this work: the goal
//   is against them (the envelope may cost at most a tenth), and the row
//   against the hand-made envelope is information;
// - the XOR delta plus its compression (zulBitDeltaBuffer::CompressDelta, as
//   the host sends it) of a 256 KiB snapshot with 1 % of its bytes changed,
//   beside zlib compressing the whole snapshot (goal: at least 2x). Snapshot
//   bytes are random, as packed game state mostly is.
// Before any timing, every side's delivered payloads and rebuilt snapshot are
// compared; the program ends with exit code 1 when they differ.
// After the runs a summary prints both rates and the ratios.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <random>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "bench/support/sameOutput.h"
#include "zulEngine/source/network/bitDelta.h"
#include "zulEngine/source/network/netTransport.h"
#include "zulEngine/source/network/network.h"
#include "zulEngine/source/platform/netSocket.h"

namespace
{
const u32 kKey = 0x3C5A96E1;
const u64 kSnapshot = 256u << 10;

struct Pair
{
    zulNetworkSocketBSD* a;
    zulNetworkSocketBSD* b;
    Pair()
    {
        a = static_cast<zulNetworkSocketBSD*>(zulNetworkUDP::Get()->OpenSocket(0));
        b = static_cast<zulNetworkSocketBSD*>(zulNetworkUDP::Get()->OpenSocket(0));
    }
    ~Pair()
    {
        zulNetworkSocket* s = a;
        zulNetworkUDP::Get()->CloseSocket(s);
        s = b;
        zulNetworkUDP::Get()->CloseSocket(s);
    }
};

void BM_Datagram_zul(benchmark::State& state)
{
    Pair p;
    if (!p.a || !p.b)
        return state.SkipWithError("no loopback sockets");
    static zulNetwork net; // the receive buffer and scratch of one layer
    zulNetworkPacket* out = zulNetworkUDP::Get()->NewPacket();
    zulNetworkPacket* in = zulNetworkUDP::Get()->NewPacket();
    out->SetAddress(zulNetAddress::Make(127, 0, 0, 1, p.b->LocalPort()));
    zulNetBuffer payload;
    for (u32 i = 0; i < 1196; ++i)
        payload.WriteByte(u8(i * 13));
    for (auto _ : state)
    {
        // As the layer sends and receives: sealed into the packet, opened
        // from the received packet into the receive buffer.
        out->SetSize(zulNetBuffer::kDatagramSize);
        out->SetSize(u32(net.SealEnvelope(payload, kKey, out->GetData(), out->GetSize())));
        p.a->SendPacket(out, -1);
        i32 n = 0;
        for (int spin = 0; spin < 1000000 && n <= 0; ++spin)
            n = p.b->Receive(in, -1);
        if (!net.OpenEnvelope(in->GetData(), u64(n), kKey))
            return state.SkipWithError("envelope did not open");
    }
    zulNetworkUDP::Get()->Close(out, nullptr);
    zulNetworkUDP::Get()->Close(in, nullptr);
    state.SetItemsProcessed(state.iterations());
}

// Two sockets straight through the system calls, the second one polled.
struct PlainSockets
{
    zulNetSocketOS::Handle a = zulNetSocketOS::OpenUDP(), b = zulNetSocketOS::OpenUDP();
    u32 to = zulNetAddress::Make(127, 0, 0, 1, 0).address;
    u16 port = 0;
    bool ok = false;
    PlainSockets()
    {
        ok = a != zulNetSocketOS::kInvalid && b != zulNetSocketOS::kInvalid &&
             zulNetSocketOS::SetNonBlocking(b) && zulNetSocketOS::Bind(a, 0) == 0 &&
             zulNetSocketOS::Bind(b, 0) == 0;
        port = ok ? zulNetSocketOS::LocalPort(b) : 0;
    }
    ~PlainSockets()
    {
        for (zulNetSocketOS::Handle h : {a, b})
            if (h != zulNetSocketOS::kInvalid)
                zulNetSocketOS::Close(h);
    }
    // A datagram from a to b and back out of b: its length, or -1.
    int SendAndReceive(const u8* data, u8* back)
    {
        zulNetSocketOS::SendTo(a, data, 1200, to, port);
        int n = -1;
        u32 fromAddress;
        u16 fromPort;
        for (int spin = 0; spin < 1000000 && n < 0; ++spin)
            n = zulNetSocketOS::ReceiveFrom(b, back, 1200, fromAddress, fromPort);
        return n;
    }
};

void BM_Datagram_plain(benchmark::State& state)
{
    PlainSockets s;
    if (!s.ok)
        return state.SkipWithError("no loopback sockets");
    std::vector<u8> data(1200, 7), back(1200);
    for (auto _ : state)
    {
        // A datagram lost would make this side slow by the spins it waited.
        if (s.SendAndReceive(data.data(), back.data()) != 1200)
            return state.SkipWithError("no datagram");
        benchmark::DoNotOptimize(back[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

// The envelope as a user of the plain calls would make it: the payload
// masked into the datagram after a 4-byte CRC of the plain payload, and the
// CRC of the unmasked copy checked on arrival.
void MaskWithKey(const u8* in, u8* out, size_t n)
{
    const u8 k[4] = {u8(kKey >> 24), u8(kKey >> 16), u8(kKey >> 8), u8(kKey)};
    u32 lanes;
    std::memcpy(&lanes, k, 4);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) // a word at a time: the compiler vectorises it
    {
        u32 v;
        std::memcpy(&v, in + i, 4);
        v ^= lanes;
        std::memcpy(out + i, &v, 4);
    }
    for (; i < n; ++i)
        out[i] = u8(in[i] ^ k[i & 3]);
}

void BM_Datagram_sealedPlain(benchmark::State& state)
{
    PlainSockets s;
    if (!s.ok)
        return state.SkipWithError("no loopback sockets");
    std::vector<u8> payload(1196), data(1200), back(1200), plain(1196);
    for (u32 i = 0; i < 1196; ++i)
        payload[i] = u8(i * 13);
    for (auto _ : state)
    {
        const uLong crc = crc32(0, payload.data(), 1196);
        data[0] = u8(crc >> 24), data[1] = u8(crc >> 16), data[2] = u8(crc >> 8), data[3] = u8(crc);
        MaskWithKey(payload.data(), data.data() + 4, 1196);
        const int n = s.SendAndReceive(data.data(), back.data());
        if (n < 4)
            return state.SkipWithError("no datagram");
        MaskWithKey(back.data() + 4, plain.data(), size_t(n - 4));
        const uLong got = crc32(0, plain.data(), uInt(n - 4));
        if (got != ((uLong(back[0]) << 24) | (uLong(back[1]) << 16) | (uLong(back[2]) << 8) | back[3]))
            return state.SkipWithError("envelope did not open");
    }
    state.SetItemsProcessed(state.iterations());
}

struct Snapshots
{
    zulBitDeltaBuffer base, current;
    Snapshots()
    {
        std::mt19937 rng(2024);
        for (u64 i = 0; i < kSnapshot; ++i)
            base.WriteByte(u8(rng()));
        current.Assign(base);
        // 1 % of the bytes change between two frames.
        std::uniform_int_distribution<u64> at(0, kSnapshot - 1);
        for (u64 i = 0; i < kSnapshot / 100; ++i)
            current.Data()[at(rng)] ^= u8(1 + rng() % 255);
    }
};

const Snapshots& Frames()
{
    static Snapshots s;
    return s;
}

void BM_Snapshot_delta(benchmark::State& state)
{
    const Snapshots& f = Frames();
    // Kept across runs, as the layer keeps its delta and compression blocks.
    // Made anew for every run, the delta block grew inside the timed loop
    // (the first call of each run paid for it), and now and then a run's
    // fresh blocks made every call of that run a tenth slower.
    static zulBitDeltaBuffer delta;
    static std::vector<u8> packed(kSnapshot);
    for (auto _ : state)
    {
        zulBitDeltaBuffer::Delta(delta, f.current, f.base);
        const u64 size =
            zulBitDeltaBuffer::CompressDelta(packed.data(), packed.size(), delta.Data(), delta.Length());
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(kSnapshot));
}

void BM_Snapshot_zlib(benchmark::State& state)
{
    const Snapshots& f = Frames();
    static std::vector<u8> packed(compressBound(uLong(kSnapshot)));
    for (auto _ : state)
    {
        uLongf size = uLongf(packed.size());
        compress(packed.data(), &size, f.current.Data(), uLong(f.current.Length()));
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(kSnapshot));
}

// Before any timing, each side's path runs once more outside the timed loops
// and what arrived is compared with what was sent: datagrams whose payloads
// differ from one to the next, so a stale or lost one cannot pass; and both
// snapshot paths inflated and rebuilt on the receiver's side (the delta
// XORed over the base it was made against), which must give the current
// snapshot's bytes.
void RequireSameDatagrams()
{
    const int kDatagrams = 16;
    const bool wrong = zulbench::WrongSide("network.datagrams");
    std::vector<u8> sent, ours, bare, sealed;
    {
        Pair p;
        static zulNetwork net;
        zulNetworkPacket* out = zulNetworkUDP::Get()->NewPacket();
        zulNetworkPacket* in = zulNetworkUDP::Get()->NewPacket();
        if (!p.a || !p.b || !out || !in)
            zulbench::RefuseOutput("network.datagrams", "our side has no loopback sockets");
        out->SetAddress(zulNetAddress::Make(127, 0, 0, 1, p.b->LocalPort()));
        for (int d = 0; d < kDatagrams; ++d)
        {
            zulNetBuffer payload;
            for (u32 i = 0; i < 1196; ++i)
            {
                payload.WriteByte(u8(i * 13 + d * 7));
                sent.push_back(u8(i * 13 + d * 7));
            }
            out->SetSize(zulNetBuffer::kDatagramSize);
            out->SetSize(u32(net.SealEnvelope(payload, kKey, out->GetData(), out->GetSize())));
            p.a->SendPacket(out, -1);
            i32 n = 0;
            for (int spin = 0; spin < 1000000 && n <= 0; ++spin)
                n = p.b->Receive(in, -1);
            if (n > 0 && net.OpenEnvelope(in->GetData(), u64(n), kKey))
            {
                const zulNetBuffer& got = net.ReceiveBuffer();
                ours.insert(ours.end(), got.Data(), got.Data() + got.Length());
            }
        }
        zulNetworkUDP::Get()->Close(out, nullptr);
        zulNetworkUDP::Get()->Close(in, nullptr);
    }
    {
        PlainSockets s;
        if (!s.ok)
            zulbench::RefuseOutput("network.datagrams", "the plain side has no loopback sockets");
        std::vector<u8> data(1200), back(1200), plain(1196);
        for (int d = 0; d < kDatagrams; ++d)
        {
            // The bare datagram: the payload's bytes after four bytes of 0.
            std::fill(data.begin(), data.begin() + 4, 0);
            std::copy(sent.begin() + d * 1196, sent.begin() + (d + 1) * 1196, data.begin() + 4);
            if (wrong)
                data[1199] ^= 1;
            int n = s.SendAndReceive(data.data(), back.data());
            if (n >= 4)
                bare.insert(bare.end(), back.begin() + 4, back.begin() + n);
            // The envelope made by hand.
            const u8* payload = &sent[size_t(d) * 1196];
            const uLong crc = crc32(0, payload, 1196);
            data[0] = u8(crc >> 24), data[1] = u8(crc >> 16), data[2] = u8(crc >> 8), data[3] = u8(crc);
            MaskWithKey(payload, data.data() + 4, 1196);
            n = s.SendAndReceive(data.data(), back.data());
            if (n < 4)
                continue;
            MaskWithKey(back.data() + 4, plain.data(), size_t(n - 4));
            if (crc32(0, plain.data(), uInt(n - 4)) ==
                ((uLong(back[0]) << 24) | (uLong(back[1]) << 16) | (uLong(back[2]) << 8) | back[3]))
                sealed.insert(sealed.end(), plain.begin(), plain.begin() + (n - 4));
        }
    }
    zulbench::RequireSameBytes("network.datagrams (ours / what was sent)", ours, sent);
    zulbench::RequireSameBytes("network.datagrams (ours / bare sendto+recvfrom)", ours, bare);
    zulbench::RequireSameBytes("network.datagrams (ours / hand-made envelope)", ours, sealed);
}

void RequireSameSnapshots()
{
    const Snapshots& f = Frames();
    const bool wrong = zulbench::WrongSide("network.snapshot");
    std::vector<u8> current(f.current.Data(), f.current.Data() + f.current.Length());

    zulBitDeltaBuffer delta;
    std::vector<u8> packed(kSnapshot), ours(kSnapshot);
    zulBitDeltaBuffer::Delta(delta, f.current, f.base);
    const u64 size =
        zulBitDeltaBuffer::CompressDelta(packed.data(), packed.size(), delta.Data(), delta.Length());
    uLongf length = uLongf(ours.size());
    if (size == 0 || uncompress(ours.data(), &length, packed.data(), uLong(size)) != Z_OK)
        ours.clear();
    ours.resize(length);
    for (u64 i = 0; i < ours.size() && i < f.base.Length(); ++i)
        ours[i] ^= f.base.Data()[i];

    // The wrong reference sends the previous frame.
    const zulBitDeltaBuffer& sentWhole = wrong ? f.base : f.current;
    std::vector<u8> whole(compressBound(uLong(kSnapshot))), reference(kSnapshot);
    uLongf wholeSize = uLongf(whole.size());
    length = uLongf(reference.size());
    if (compress(whole.data(), &wholeSize, sentWhole.Data(), uLong(sentWhole.Length())) != Z_OK ||
        uncompress(reference.data(), &length, whole.data(), wholeSize) != Z_OK)
        reference.clear();
    reference.resize(length);

    zulbench::RequireSameBytes("network.snapshot (delta+zlib / the current snapshot)", ours, current);
    zulbench::RequireSameBytes("network.snapshot (delta+zlib / zlib whole snapshot)", ours, reference);
}

BENCHMARK(BM_Datagram_zul)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Datagram_plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Datagram_sealedPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Snapshot_delta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snapshot_zlib)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    using zulbench::Sense;
    zulbench::StartBenchmarks(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RequireSameDatagrams();
    RequireSameSnapshots();
    zulbench::RunTable();
    // Short runs near their goal: more rounds.
    zulbench::PrintPair({"network.datagrams", "BM_Datagram_zul", "BM_Datagram_plain", Sense::Speed}, 21);
    zulbench::PrintPair(
        {"network.datagrams_sealed", "BM_Datagram_zul", "BM_Datagram_sealedPlain", Sense::Speed}, 21);
    zulbench::PrintPair({"network.snapshot", "BM_Snapshot_delta", "BM_Snapshot_zlib", Sense::Speed}, 21);
    benchmark::Shutdown();
    return 0;
}
