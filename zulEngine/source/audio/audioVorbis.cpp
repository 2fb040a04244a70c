#include "zulEngine/source/audio/audioVorbis.h"
#include "zulEngine/source/audio/bind.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZUL_VORBIS_SSE2 1
#else
#define ZUL_VORBIS_SSE2 0
#endif

#include "zulEngine/source/audio/audio.h"
#include "zulEngine/source/audio/audioFiles.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/stdioFile.h"

namespace
{
size_t FileRead(void* ptr, size_t size, size_t count, void* source)
{
    return std::fread(ptr, size, count, static_cast<FILE*>(source));
}

int FileSeek(void* source, ogg_int64_t offset, int whence)
{
    FILE* f = static_cast<FILE*>(source);
    if (!f)
        return -1;
#if defined(_WIN32)
    return _fseeki64(f, offset, whence);
#else
    return fseeko(f, off_t(offset), whence);
#endif
}

long FileTell(void* source)
{
    return std::ftell(static_cast<FILE*>(source));
}

size_t MemRead(void* ptr, size_t size, size_t count, void* source)
{
    zulStreamedAudioVorbis* r = static_cast<zulStreamedAudioVorbis*>(source);
    const u64 want = u64(size) * u64(count);
    const u64 left = r->m_memPos < r->m_memSize ? r->m_memSize - r->m_memPos : 0;
    const u64 n = want < left ? want : left;
    if (n)
        std::memcpy(ptr, r->m_pImage + r->m_memPos, size_t(n));
    r->m_memPos += n;
    return size_t(n);
}

int MemSeek(void* source, ogg_int64_t offset, int whence)
{
    zulStreamedAudioVorbis* r = static_cast<zulStreamedAudioVorbis*>(source);
    i64 pos;
    if (whence == SEEK_SET)
        pos = offset;
    else if (whence == SEEK_CUR)
        pos = i64(r->m_memPos) + offset;
    else
        pos = i64(r->m_memSize) + offset;
    if (pos < 0)
        return -1;
    r->m_memPos = u64(pos);
    return 0;
}

long MemTell(void* source)
{
    return long(static_cast<zulStreamedAudioVorbis*>(source)->m_memPos);
}

int MemClose(void*)
{
    return 0;
}

// One sample as the decoder library's own 16-bit output makes it: scaled,
// rounded to nearest (ties to even), clamped; a value past the 32-bit range
// (or not a number) comes out as the lowest sample, as there.
inline i16 Sample16(float s)
{
#if ZUL_VORBIS_SSE2
    const int v = _mm_cvtss_si32(_mm_set_ss(s * 32768.f));
#else
    const float f = s * 32768.f;
    if (!(f >= -2147483648.f && f < 2147483648.f))
        return -32768;
    const long v = std::lrint(f);
#endif
    return i16(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

#if ZUL_VORBIS_SSE2
// Eight samples of one channel: the same scaling and rounding, four at a
// time; the pack saturates as the clamp does.
inline __m128i Eight16(const float* s)
{
    const __m128 scale = _mm_set1_ps(32768.f);
    const __m128i lo = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(s), scale));
    const __m128i hi = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(s + 4), scale));
    return _mm_packs_epi32(lo, hi);
}
#endif

// Probes the reader; a valid one fills the data's format and caches it.
zulAudioData* Finish(zulAudioDataVorbis* data, zulStreamedAudioVorbis* probe, const char* name,
                     const char* failure)
{
    if (!probe->IsValid())
        zulPlatform::cApp->Warning(failure, name, probe->m_openResult);
    return zulAudioFiles::Accept(data, probe, name, u32(probe->Channels()), u32(probe->Rate()));
}
} // namespace

zulAudioData* zulAudioDataVorbis::Init(const char* path)
{
    zulAudioDataVorbis* data = new zulAudioDataVorbis;
    if (data->TakePackaged(path))
        return Finish(data, new zulStreamedAudioVorbis(data->m_pImage, data->m_memSize), path,
                      "zulAudioDataVorbis::Init - Error opening %s (error code: %d)\n");
    FILE* file = zulPlatform::OpenStdioFile(data->m_fileName.CStr(), "rb");
    if (!file)
    {
        zulPlatform::cApp->Warning("zulAudioDataVorbis::Init - Unable to open file %s\n", path);
        delete data;
        return nullptr;
    }
    data->m_bFromFile = true;
    return Finish(data, new zulStreamedAudioVorbis(file), path,
                  "zulAudioDataVorbis::Init - Error opening %s (error code: %d)\n");
}

zulAudioData* zulAudioDataVorbis::InitMemory(const char* name, const void* bytes, u64 size)
{
    zulAudioDataVorbis* data = new zulAudioDataVorbis;
    data->UseMemory(bytes, size);
    return Finish(data, new zulStreamedAudioVorbis(data->m_pImage, size), name,
                  "zulAudioDataVorbis::InitMemory - Error opening %s (error code: %d)\n");
}

// Each reader of a file has a file of its own, so readers never disturb
// each other's position.
zulStreamedAudio* zulAudioDataVorbis::CreateStream()
{
    if (m_bFromFile)
        return new zulStreamedAudioVorbis(zulPlatform::OpenStdioFile(m_fileName.CStr(), "rb"));
    return new zulStreamedAudioVorbis(m_pImage, m_memSize);
}

zulStreamedAudioVorbis::zulStreamedAudioVorbis(FILE* file) : m_pFile(file)
{
    std::memset(&m_vf, 0, sizeof(m_vf));
    if (!file)
        return;
    ov_callbacks cb = {&FileRead, &FileSeek, nullptr, &FileTell};
    m_openResult = ov_open_callbacks(file, &m_vf, nullptr, 0, cb);
    Opened();
}

zulStreamedAudioVorbis::zulStreamedAudioVorbis(const u8* image, u64 size) : m_memSize(size), m_pImage(image)
{
    std::memset(&m_vf, 0, sizeof(m_vf));
    if (!image)
        return;
    ov_callbacks cb = {&MemRead, &MemSeek, &MemClose, &MemTell};
    m_openResult = ov_open_callbacks(this, &m_vf, nullptr, 0, cb);
    Opened();
}

void zulStreamedAudioVorbis::Opened()
{
    vorbis_info* info = m_openResult >= 0 ? ov_info(&m_vf, 0) : nullptr;
    m_bValid = info && info->channels > 0 && info->rate > 0;
    if (!m_bValid)
        return;
    m_channels = info->channels;
    m_rate = info->rate;
    // The open's scan of a chained file can leave it past the first link.
    if (ov_streams(&m_vf) > 1)
        ov_pcm_seek(&m_vf, 0);
}

zulStreamedAudioVorbis::~zulStreamedAudioVorbis()
{
    // A failed open has already cleared the state.
    if (m_openResult >= 0)
        ov_clear(&m_vf);
    if (m_pFile)
        std::fclose(m_pFile);
}

int zulStreamedAudioVorbis::Channels()
{
    return m_bValid ? m_channels : 0;
}

long zulStreamedAudioVorbis::Rate()
{
    return m_bValid ? m_rate : 0;
}

u64 zulStreamedAudioVorbis::GetTotalSize()
{
    if (!m_bValid)
        return 0;
    // Each link counts at the first link's rate, which it is converted to.
    u64 frames = 0;
    for (long link = 0; link < ov_streams(&m_vf); ++link)
    {
        const ogg_int64_t n = ov_pcm_total(&m_vf, int(link));
        vorbis_info* info = ov_info(&m_vf, int(link));
        if (n < 0 || !info || info->rate <= 0)
            return 0;
        frames += info->rate == m_rate ? u64(n) : u64(double(n) * double(m_rate) / double(info->rate));
    }
    return frames * u64(m_channels) * 2;
}

void zulStreamedAudioVorbis::ResetConversion()
{
    m_pending.clear();
    m_pendingPos = 0;
    m_section = -1;
    m_prev.clear();
    m_phase = 0;
}

void zulStreamedAudioVorbis::Convert(const i16* in, long frames, int channels, long rate)
{
    const int out = m_channels;
    std::vector<i16> frame(size_t(out), 0);
    const double step = double(rate) / double(m_rate);
    for (long k = 0; k < frames; ++k)
    {
        // Channels first: to mono they are averaged, otherwise the last one
        // repeats into missing channels and extra ones are dropped.
        const i16* s = in + size_t(k) * size_t(channels);
        if (out == 1)
        {
            i32 sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += s[c];
            frame[0] = i16(sum / channels);
        }
        else
            for (int c = 0; c < out; ++c)
                frame[size_t(c)] = s[c < channels ? c : channels - 1];
        if (m_prev.empty())
        {
            m_prev = frame;
            m_phase = 1; // the link's first frame comes out as it is
        }
        // Output frames between m_prev (0) and this frame (1), linearly.
        while (m_phase <= 1)
        {
            for (int c = 0; c < out; ++c)
                m_pending.push_back(
                    i16(m_prev[size_t(c)] + (frame[size_t(c)] - m_prev[size_t(c)]) * m_phase));
            m_phase += step;
        }
        m_phase -= 1;
        m_prev = frame;
    }
}

void zulStreamedAudioVorbis::ToPcm16(float* const* pcm, long frames, int channels, void* out)
{
    u8* dest = static_cast<u8*>(out);
    long k = 0;
#if ZUL_VORBIS_SSE2
    if (channels == 2)
        for (; k + 8 <= frames; k += 8, dest += 32)
        {
            const __m128i left = Eight16(pcm[0] + k);
            const __m128i right = Eight16(pcm[1] + k);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), _mm_unpacklo_epi16(left, right));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 16), _mm_unpackhi_epi16(left, right));
        }
    else if (channels == 1)
        for (; k + 8 <= frames; k += 8, dest += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), Eight16(pcm[0] + k));
#endif
    // The caller's buffer need not be aligned for 16-bit stores.
    for (; k < frames; ++k)
        for (int c = 0; c < channels; ++c, dest += 2)
        {
            const i16 v = Sample16(pcm[c][k]);
            std::memcpy(dest, &v, 2);
        }
}

i64 zulStreamedAudioVorbis::Pull(void* stream, u8* out, u64 max)
{
    zulStreamedAudioVorbis* r = static_cast<zulStreamedAudioVorbis*>(stream);
    if (!r->m_bValid)
        return -1;
    for (int holes = 0;;)
    {
        if (r->m_pendingPos < r->m_pending.size())
        {
            const u64 left = u64(r->m_pending.size() - r->m_pendingPos) * 2;
            const u64 n = (max < left ? max : left) & ~u64(1);
            std::memcpy(out, r->m_pending.data() + r->m_pendingPos, size_t(n));
            r->m_pendingPos += size_t(n / 2);
            return i64(n);
        }
        r->m_pending.clear();
        r->m_pendingPos = 0;
        // Decoding goes as far as the next samples without taking any, so
        // that the link they belong to - and its channel count - is known
        // before deciding how many fit.
        long got = ov_read_float(&r->m_vf, nullptr, 0, nullptr);
        // A hole (lost or damaged pages) is reported once; decoding goes on
        // after it.
        if (got == OV_HOLE && ++holes < 64)
            continue;
        if (got < 0)
            return -1;
        vorbis_info* now = ov_info(&r->m_vf, -1);
        const int channels = now && now->channels > 0 ? now->channels : r->m_channels;
        i16 block[4096];
        const u64 room = max < u64(sizeof block) ? max : u64(sizeof block);
        const int fit = int(room / (2 * u64(channels)));
        // Less room than one frame (a read size that does not divide into
        // frames) fails while samples wait; at the end it is the end.
        if (fit <= 0)
        {
            const bool waiting =
                r->m_vf.ready_state == INITSET && vorbis_synthesis_pcmout(&r->m_vf.vd, nullptr) > 0;
            return waiting ? -1 : 0;
        }
        float** pcm = nullptr;
        int section = 0;
        got = ov_read_float(&r->m_vf, &pcm, fit, &section);
        if (got == OV_HOLE && ++holes < 64)
            continue;
        if (got <= 0)
            return got < 0 ? -1 : 0;
        vorbis_info* info = ov_info(&r->m_vf, section);
        if (!info || info->channels <= 0 || info->rate <= 0)
            return -1;
        if (info->channels == r->m_channels && info->rate == r->m_rate)
        {
            // The common case: straight into the caller's buffer.
            r->m_section = -1;
            r->m_prev.clear();
            ToPcm16(pcm, got, info->channels, out);
            return i64(got) * 2 * info->channels;
        }
        ToPcm16(pcm, got, info->channels, block);
        if (section != r->m_section)
        {
            r->m_section = section;
            r->m_prev.clear();
        }
        r->Convert(block, got, info->channels, info->rate);
    }
}

bool zulStreamedAudioVorbis::Rewind(void* stream)
{
    zulStreamedAudioVorbis* r = static_cast<zulStreamedAudioVorbis*>(stream);
    r->ResetConversion();
    return ov_pcm_seek(&r->m_vf, 0) == 0;
}

bool zulStreamedAudioVorbis::Read(void* buffer, u64 bytes)
{
    return zulAudioFiles::ReadPadded(buffer, bytes, m_bLooping, this, &Pull, &Rewind);
}

void zulStreamedAudioVorbis::SeekTime(float seconds)
{
    if (!m_bValid)
        return;
    double t = seconds < 0 ? 0.0 : double(seconds);
    const double total = ov_time_total(&m_vf, -1);
    if (total >= 0 && t > total)
        t = total;
    if (t >= total && total >= 0)
    {
        // Seeking right onto the end is refused by some streams; the last
        // frame is the same place.
        const ogg_int64_t frames = ov_pcm_total(&m_vf, -1);
        ResetConversion();
        if (frames >= 0 && ov_pcm_seek(&m_vf, frames) == 0)
            return;
    }
    ResetConversion();
    ov_time_seek(&m_vf, t);
}

void zulStreamedAudioVorbis::ReadAll(void* buffer)
{
    const u64 total = GetTotalSize();
    const bool looping = m_bLooping;
    m_bLooping = false;
    Read(buffer, total);
    m_bLooping = looping;
}

void zulBind::DecoderVorbis()
{
    zulAudio::RegisterFileDecoder("ogg", &zulAudioDataVorbis::Init);
    zulAudio::RegisterMemoryDecoder("ogg", &zulAudioDataVorbis::InitMemory);
}
