/*
 * Loads FLAC sounds and streams them as 16-bit PCM. Loading opens a probe reader, decodes it once
 * to learn the real length and passes both to Accept; later streams reuse that length instead of
 * measuring again. A read goes through ReadPadded to Pull, which steps libFLAC; the decoder calls
 * back into Write, which leaves converted samples in the reader's block buffer for TakeSamples to
 * copy out. That buffer and its two counters carry samples from one read to the next.
 */
#include "zulEngine/source/audio/audioFlac.h"
#include "zulEngine/source/audio/bind.h"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZUL_FLAC_SSE2 1
#else
#define ZUL_FLAC_SSE2 0
#endif

#include "zulEngine/source/audio/audio.h"
#include "zulEngine/source/audio/audioFiles.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/platformFile.h"
#include "zulEngine/source/platform/stdioFile.h"

// libFLAC makes these calls from inside its own functions, with client being the reader given at
// init. Read, Seek, Tell, Length and Eof serve memory images only, since a decoder opened on a
// file does its own file access; Write, Metadata and Error serve both.
struct zulFlacCallbacks
{
    static FLAC__StreamDecoderReadStatus Read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                              void* client)
    {
        zulStreamedAudioFlac* r = static_cast<zulStreamedAudioFlac*>(client);
        // A position at or past the end gives 0 here, where the bare unsigned difference could
        // wrap.
        const u64 left = r->m_memPos < r->m_memSize ? r->m_memSize - r->m_memPos : 0;
        const u64 n = u64(*bytes) < left ? u64(*bytes) : left;
        if (n == 0)
        {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }
        std::memcpy(buffer, r->m_pImage + r->m_memPos, size_t(n));
        r->m_memPos += n;
        *bytes = size_t(n);
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderSeekStatus Seek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
    {
        zulStreamedAudioFlac* r = static_cast<zulStreamedAudioFlac*>(client);
        if (offset > r->m_memSize)
            return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        r->m_memPos = offset;
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }

    static FLAC__StreamDecoderTellStatus Tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
    {
        *offset = static_cast<zulStreamedAudioFlac*>(client)->m_memPos;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus Length(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                  void* client)
    {
        *length = static_cast<zulStreamedAudioFlac*>(client)->m_memSize;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool Eof(const FLAC__StreamDecoder*, void* client)
    {
        zulStreamedAudioFlac* r = static_cast<zulStreamedAudioFlac*>(client);
        return r->m_memPos >= r->m_memSize;
    }

    // One decoded block, turned into interleaved signed 16-bit samples.
    static FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* client)
    {
        zulStreamedAudioFlac* r = static_cast<zulStreamedAudioFlac*>(client);
        const u32 channels = frame->header.channels;
        const u32 bits = frame->header.bits_per_sample;
        // The output format follows the STREAMINFO header, so a block with another channel count
        // cannot join the same sound. The bit range keeps the conversions below defined: a shift
        // of 0 to 16, or a scale of 2 to 4096.
        if (channels != r->m_channels || bits < 4 || bits > 32)
        {
            r->m_bBroken = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // After lost sync the decoder may hand over two blocks in one step:
        // the new one joins what is still unread.
        const u32 unread = r->m_blockCount - r->m_blockPos;
        if (unread && r->m_blockPos)
            std::memmove(r->m_pBlock, r->m_pBlock + r->m_blockPos, size_t(unread) * sizeof(i16));
        r->m_blockCount = unread;
        r->m_blockPos = 0;
        // Counted in samples, not frames: 100 unread samples and a stereo block of 4096 frames
        // need 100 + 8192 = 8292.
        const u32 count = unread + frame->header.blocksize * channels;
        if (count > r->m_blockCapacity)
        {
            i16* grown = static_cast<i16*>(
                ZUL_REALLOC(r->m_pBlock, size_t(count) * sizeof(i16), zul::SoundMemoryTag()));
            if (!grown)
            {
                r->m_bBroken = true;
                return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
            }
            r->m_pBlock = grown;
            r->m_blockCapacity = count;
        }
        i16* out = r->m_pBlock + unread;
        const u32 n = frame->header.blocksize;
        if (bits == 16 && channels == 2)
        {
            // The common case: two channels to interleave, nothing to scale.
            const FLAC__int32* left = buffer[0];
            const FLAC__int32* right = buffer[1];
            u32 i = 0;
#if ZUL_FLAC_SSE2
            // Four frames at a time: each 32-bit lane takes the left
            // sample's low half and the right one's above it.
            const __m128i low = _mm_set1_epi32(0xffff);
            for (; i + 4 <= n; i += 4)
            {
                const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i));
                const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                                 _mm_or_si128(_mm_and_si128(l, low), _mm_slli_epi32(r, 16)));
            }
#endif
            for (; i < n; ++i)
            {
                out[2 * i] = i16(left[i]);
                out[2 * i + 1] = i16(right[i]);
            }
        }
        else if (bits >= 16)
        {
            // Keeps the top 16 bits: the 24-bit sample 0x123456 is shifted by 8 to 0x1234. 16-bit
            // sound that is not stereo also comes here, with a shift of 0.
            const u32 shift = bits - 16;
            for (u32 i = 0; i < n; ++i)
                for (u32 c = 0; c < channels; ++c)
                    *out++ = i16(buffer[c][i] >> shift);
        }
        else
        {
            // An 8-bit sample is scaled by 256, so -128 becomes -32768 and 127 becomes 32512.
            // Multiplying also works for negative samples, whose left shift is undefined before
            // C++20.
            const i32 scale = 1 << (16 - bits);
            for (u32 i = 0; i < n; ++i)
                for (u32 c = 0; c < channels; ++c)
                    *out++ = i16(buffer[c][i] * scale);
        }
        r->m_blockCount = count;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* meta, void* client)
    {
        if (meta->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        zulStreamedAudioFlac* r = static_cast<zulStreamedAudioFlac*>(client);
        const FLAC__StreamMetadata_StreamInfo& info = meta->data.stream_info;
        r->m_channels = info.channels;
        r->m_rate = info.sample_rate;
        r->m_bits = info.bits_per_sample;
        // STREAMINFO is delivered again after a rewind; without this test the header's count would
        // replace the measured one.
        if (!r->m_lengthMeasured)
            r->m_totalFrames = info.total_samples;
    }

    // Lost sync and bad frames are skipped by the decoder itself.
    static void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}
};

namespace
{
// Takes over data and probe. Measuring must come before Accept, which asks the probe for its total
// size and then deletes it. With an invalid probe the result is null and data is gone too.
zulAudioData* Finish(zulAudioDataFlac* data, zulStreamedAudioFlac* probe, const char* name,
                     const char* failure)
{
    if (probe->IsValid())
    {
        // The header's length is a promise a damaged or cut file does not
        // keep: the sound is as long as what decodes.
        data->m_decodedFrames = probe->MeasureDecoded();
    }
    else
        zulPlatform::cApp->Warning(failure, name);
    return zulAudioFiles::Accept(data, probe, name, probe->Channels(), probe->Rate());
}
} // namespace

zulAudioData* zulAudioDataFlac::Init(const char* path)
{
    zulAudioDataFlac* data = new zulAudioDataFlac;
    if (data->TakePackaged(path))
        return Finish(data, new zulStreamedAudioFlac(data->m_pImage, data->m_memSize), path,
                      "zulAudioDataFlac::Init - Error opening %s\n");
    if (!zulPlatform::cFile->Exists(data->m_fileName.CStr()))
    {
        zulPlatform::cApp->Warning("zulAudioDataFlac::Init - File %s doesn't exist\n", path);
        delete data;
        return nullptr;
    }
    // Makes CreateStream reopen the file by name, as there is no image in memory.
    data->m_bFromFile = true;
    return Finish(data, new zulStreamedAudioFlac(data->m_fileName.CStr()), path,
                  "zulAudioDataFlac::Init - Error opening %s\n");
}

zulAudioData* zulAudioDataFlac::InitMemory(const char* name, const void* bytes, u64 size)
{
    zulAudioDataFlac* data = new zulAudioDataFlac;
    data->UseMemory(bytes, size);
    return Finish(data, new zulStreamedAudioFlac(data->m_pImage, size), name,
                  "zulAudioDataFlac::InitMemory - Error opening %s\n");
}

zulStreamedAudio* zulAudioDataFlac::CreateStream()
{
    zulStreamedAudioFlac* s = m_bFromFile ? new zulStreamedAudioFlac(m_fileName.CStr())
                                          : new zulStreamedAudioFlac(m_pImage, m_memSize);
    // The constructor has just stored the header's count, so the measured one must be set after
    // it.
    s->m_totalFrames = m_decodedFrames;
    s->m_lengthMeasured = true;
    return s;
}

// Pulls the sound through a scratch buffer up to its end or a broken block; what decoded before a
// break still counts. 88200 samples of a stereo file give 44100 frames.
u64 zulStreamedAudioFlac::MeasureDecoded()
{
    if (!m_bValid)
        return 0;
    u64 samples = 0;
    i16 scratch[4096];
    for (;;)
    {
        const i64 got = Pull(this, reinterpret_cast<u8*>(scratch), sizeof scratch);
        if (got <= 0)
            break;
        samples += u64(got) / 2;
    }
    m_totalFrames = samples / m_channels;
    m_lengthMeasured = true;
    Rewind(this);
    // Rewind touches neither the block buffer nor the broken flag, so both are reset here for
    // reading from the start.
    m_blockCount = m_blockPos = 0;
    m_bBroken = false;
    return m_totalFrames;
}

// A failed step returns early with m_bValid still false, which is how callers learn of it; the
// destructor frees the decoder in that case too.
zulStreamedAudioFlac::zulStreamedAudioFlac(const char* fileName)
{
    m_pDecoder = FLAC__stream_decoder_new();
    FILE* file = zulPlatform::OpenStdioFile(fileName, "rb");
    if (!m_pDecoder || !file)
    {
        if (file)
            std::fclose(file);
        return;
    }
    // The decoder owns the file from here and closes it.
    if (FLAC__stream_decoder_init_FILE(m_pDecoder, file, &zulFlacCallbacks::Write,
                                       &zulFlacCallbacks::Metadata, &zulFlacCallbacks::Error,
                                       this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return;
    Open();
}

zulStreamedAudioFlac::zulStreamedAudioFlac(const u8* image, u64 size) : m_pImage(image), m_memSize(size)
{
    m_pDecoder = FLAC__stream_decoder_new();
    if (!m_pDecoder || !image)
        return;
    if (FLAC__stream_decoder_init_stream(m_pDecoder, &zulFlacCallbacks::Read, &zulFlacCallbacks::Seek,
                                         &zulFlacCallbacks::Tell, &zulFlacCallbacks::Length,
                                         &zulFlacCallbacks::Eof, &zulFlacCallbacks::Write,
                                         &zulFlacCallbacks::Metadata, &zulFlacCallbacks::Error,
                                         this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return;
    Open();
}

void zulStreamedAudioFlac::Open()
{
    // Metadata runs inside this call and fills in channels, rate and bits. They stay 0 if no
    // STREAMINFO came, and the test below then rejects the stream.
    if (!FLAC__stream_decoder_process_until_end_of_metadata(m_pDecoder))
        return;
    if (m_channels == 0 || m_channels > 8 || m_rate == 0 || m_bits < 4 || m_bits > 32)
        return;
    m_bValid = true;
}

zulStreamedAudioFlac::~zulStreamedAudioFlac()
{
    if (m_pDecoder)
        FLAC__stream_decoder_delete(m_pDecoder);
    if (m_pBlock)
        ZUL_FREE(m_pBlock);
}

u64 zulStreamedAudioFlac::GetTotalSize()
{
    // 44100 stereo frames make 44100 * 2 * 2 = 176400 bytes.
    return m_bValid ? m_totalFrames * m_channels * 2 : 0;
}

u32 zulStreamedAudioFlac::TakeSamples(i16* out, u64 samples)
{
    const u32 left = m_blockCount - m_blockPos;
    const u32 n = samples < left ? u32(samples) : left;
    std::memcpy(out, m_pBlock + m_blockPos, size_t(n) * sizeof(i16));
    m_blockPos += n;
    return n;
}

// Hands out buffered samples first and decodes only when they are used up, so a call may return
// less than max and ReadPadded asks again. An odd request ends with 1 byte left, which gives -1
// and becomes silence: 4097 bytes hold at most 4096 of sound.
i64 zulStreamedAudioFlac::Pull(void* stream, u8* out, u64 max)
{
    zulStreamedAudioFlac* r = static_cast<zulStreamedAudioFlac*>(stream);
    // Whole samples only.
    if (!r->m_bValid || max < 2)
        return -1;
    for (;;)
    {
        if (r->m_blockPos < r->m_blockCount)
            return 2 * i64(r->TakeSamples(reinterpret_cast<i16*>(out), max / 2));
        // A step may also read a metadata block, as after a rewind, and bring no samples; the loop
        // then takes another.
        const bool ok = FLAC__stream_decoder_process_single(r->m_pDecoder);
        // Samples are looked at before failure, so a block that arrived in a step that also failed
        // is still played.
        if (r->m_blockPos < r->m_blockCount)
            continue;
        // The -1 keeps a looping stream from starting over after a broken block, while the 0 below
        // lets it rewind.
        if (r->m_bBroken)
            return -1;
        if (!ok || FLAC__stream_decoder_get_state(r->m_pDecoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            return 0;
    }
}

// The block buffer needs no clearing for ReadPadded, since Pull reports the end only once it is
// empty. After the reset the decoder reads the header again before any sound.
bool zulStreamedAudioFlac::Rewind(void* stream)
{
    zulStreamedAudioFlac* r = static_cast<zulStreamedAudioFlac*>(stream);
    r->m_memPos = 0;
    return FLAC__stream_decoder_reset(r->m_pDecoder);
}

bool zulStreamedAudioFlac::Read(void* buffer, u64 bytes)
{
    return zulAudioFiles::ReadPadded(buffer, bytes, m_bLooping, this, &Pull, &Rewind);
}

// The buffer must hold GetTotalSize() bytes. Reading goes on from the current position, so after
// earlier reads the tail is silence; with looping left on, the start of the sound would fill it.
void zulStreamedAudioFlac::ReadAll(void* buffer)
{
    const bool looping = m_bLooping;
    m_bLooping = false;
    Read(buffer, GetTotalSize());
    m_bLooping = looping;
}

void zulBind::DecoderFlac()
{
    // Both factories serve one extension: Init looks the path up itself, while InitMemory gets
    // bytes that are already loaded.
    zulAudio::RegisterFileDecoder("flac", &zulAudioDataFlac::Init);
    zulAudio::RegisterMemoryDecoder("flac", &zulAudioDataFlac::InitMemory);
}
