/*
 * Produces audio files as byte vectors: RIFF WAVE from ready-made chunks, native FLAC and Ogg
 * Vorbis, plus a sine signal to feed them. Samples are interleaved throughout, so a frame is one
 * sample per channel and the channel count must not be zero. The FLAC encoder writes through
 * callbacks into a seekable memory sink, while the Vorbis path pulls finished pages out of libogg
 * and appends them. Both encoders return an empty vector when setup fails.
 */
#include "tools/sndwriter/codecWriter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <FLAC/stream_encoder.h>
#include <vorbis/vorbisenc.h>

namespace
{
void Put32(std::vector<u8>& o, u32 v)
{
    for (int i = 0; i < 4; ++i)
        o.push_back(u8(v >> (8 * i)));
}

void Put16(std::vector<u8>& o, u16 v)
{
    o.push_back(u8(v));
    o.push_back(u8(v >> 8));
}

// Stands in for a file. The position is kept apart from the size because the encoder seeks back at
// the end to fill in its stream header.
struct FlacSink
{
    std::vector<u8> bytes;
    size_t pos = 0;
};

FLAC__StreamEncoderWriteStatus FlacOut(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t n, u32,
                                       u32, void* client)
{
    FlacSink* s = static_cast<FlacSink*>(client);
    // Grows only when the write passes the end, so rewriting the header leaves the audio after it
    // intact.
    if (s->pos + n > s->bytes.size())
        s->bytes.resize(s->pos + n);
    std::memcpy(s->bytes.data() + s->pos, buffer, n);
    s->pos += n;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus FlacSeek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client)
{
    static_cast<FlacSink*>(client)->pos = size_t(offset);
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus FlacTell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client)
{
    *offset = static_cast<FlacSink*>(client)->pos;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// Copies the page at once, since its pointers refer to the stream's own memory, which later libogg
// calls may reuse.
void AppendPage(std::vector<u8>& o, const ogg_page& page)
{
    o.insert(o.end(), page.header, page.header + page.header_len);
    o.insert(o.end(), page.body, page.body + page.body_len);
}
} // namespace

// The size field of an odd chunk leaves out its pad byte, though the RIFF size counts it. With pad
// false the next chunk starts at an odd offset.
std::vector<u8> WavWriteChunks(const std::vector<WavChunk>& chunks, bool pad)
{
    std::vector<u8> o = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const WavChunk& c : chunks)
    {
        // Short ids are filled with spaces and long ones cut, keeping the field at four bytes.
        for (int i = 0; i < 4; ++i)
            o.push_back(i < (int)c.id.size() ? u8(c.id[i]) : u8(' '));
        Put32(o, u32(c.content.size()));
        o.insert(o.end(), c.content.begin(), c.content.end());
        if (pad && (c.content.size() & 1))
            o.push_back(0);
    }
    // Known only once the chunks are in; the count excludes the "RIFF" tag and the size field
    // itself.
    const u32 riff = u32(o.size() - 8);
    for (int i = 0; i < 4; ++i)
        o[4 + i] = u8(riff >> (8 * i));
    return o;
}

WavChunk WavFmtChunk(u16 channels, u32 rate, u16 bits)
{
    WavChunk c{"fmt ", {}};
    // Bits round up to whole bytes: 12-bit stereo gives 2 * 2 = 4 bytes a frame, or 176400 bytes a
    // second at 44100 Hz.
    const u16 align = u16(channels * ((bits + 7) / 8));
    Put16(c.content, 1);
    Put16(c.content, channels);
    Put32(c.content, rate);
    Put32(c.content, rate * align);
    Put16(c.content, align);
    Put16(c.content, bits);
    return c;
}

// Each channel has its own pitch, 440 Hz then 110 Hz more per channel, so swapped channels can be
// told apart. The peak is half of full scale, about 16383 at 16 bits; bits must lie in 1 to 32.
std::vector<i32> SynthStereo(u32 rate, u32 frames, u32 bits, u16 channels)
{
    std::vector<i32> o;
    o.reserve(size_t(frames) * channels);
    const double peak = double((1u << (bits - 1)) - 1) * 0.5;
    for (u32 i = 0; i < frames; ++i)
        for (u16 c = 0; c < channels; ++c)
            o.push_back(i32(std::lround(peak * std::sin(6.283185307 * (440.0 + 110.0 * c) * i / rate))));
    return o;
}

std::vector<u8> FlacWrite(const std::vector<i32>& samples, u32 rate, u16 channels, u32 bits)
{
    FlacSink sink;
    FLAC__StreamEncoder* enc = FLAC__stream_encoder_new();
    if (!enc)
        return {};
    FLAC__stream_encoder_set_channels(enc, channels);
    FLAC__stream_encoder_set_bits_per_sample(enc, bits);
    FLAC__stream_encoder_set_sample_rate(enc, rate);
    FLAC__stream_encoder_set_compression_level(enc, 5);
    FLAC__stream_encoder_set_total_samples_estimate(enc, samples.size() / channels);
    bool ok = FLAC__stream_encoder_init_stream(enc, &FlacOut, &FlacSeek, &FlacTell, nullptr, &sink) ==
              FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    if (ok && !samples.empty())
        ok = FLAC__stream_encoder_process_interleaved(enc, samples.data(), u32(samples.size() / channels));
    // Finish stands before the && so it runs even after a failure. It flushes the last block and
    // calls back into the sink, which must still be alive.
    ok = FLAC__stream_encoder_finish(enc) && ok;
    FLAC__stream_encoder_delete(enc);
    return ok ? sink.bytes : std::vector<u8>();
}

std::vector<u8> VorbisWrite(const std::vector<i16>& samples, u32 rate, u16 channels, int serial)
{
    std::vector<u8> o;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, long(rate), 0.4f) != 0)
    {
        vorbis_info_clear(&vi);
        return o;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_packet hdr, comm, code;
    vorbis_analysis_headerout(&vd, &vc, &hdr, &comm, &code);
    ogg_stream_packetin(&os, &hdr);
    ogg_stream_packetin(&os, &comm);
    ogg_stream_packetin(&os, &code);
    ogg_page page;
    // Flushing forces the three header packets out now, so that audio begins on a fresh page as
    // Vorbis in Ogg requires.
    while (ogg_stream_flush(&os, &page))
        AppendPage(o, page);

    const size_t frames = samples.size() / channels;
    const size_t step = 1024;
    // 2500 frames go in as 1024, 1024, 452 and then 0; the loop ends only after that empty round.
    for (size_t at = 0;; at += step)
    {
        const size_t n = at < frames ? (frames - at < step ? frames - at : step) : 0;
        if (n)
        {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; ++i)
                for (u16 c = 0; c < channels; ++c)
                    buf[c][i] = samples[(at + i) * channels + c] / 32768.f;
        }
        // A count of zero tells the encoder the stream has ended, letting it release its remaining
        // blocks and mark the last packet.
        vorbis_analysis_wrote(&vd, int(n));
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet pk;
            while (vorbis_bitrate_flushpacket(&vd, &pk))
            {
                ogg_stream_packetin(&os, &pk);
                // Yields a page only once enough data has gathered; what remains waits for the
                // flush after the loop.
                while (ogg_stream_pageout(&os, &page))
                    AppendPage(o, page);
            }
        }
        if (!n)
            break;
    }
    while (ogg_stream_flush(&os, &page))
        AppendPage(o, page);
    // Torn down in reverse order of setup: the block and the encoder state refer to the info,
    // which therefore goes last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return o;
}
