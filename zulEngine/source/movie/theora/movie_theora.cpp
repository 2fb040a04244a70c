/*
 * Plays Ogg movies by splitting the work between a file-reading loop and the consumers of its
 * queues. OpenTheoraFile finds the streams, reads their headers, sets up the decoders and then
 * alternates between decoding Vorbis sound to 16-bit PCM packets and queuing Theora packets still
 * compressed. ReadAudio regroups the PCM into fixed-size blocks for the audio stream and moves the
 * audio clock, while TakeVideoPacket hands out the video packets. The queue counters hold the
 * reading loop back, m_stop ends the waits on all sides, and the mutex guards the codec state
 * while it is used and freed.
 */
#include "zulEngine/source/movie/theora/movie_theora.h"
#include "zulEngine/source/movie/bind.h"

#include <cstdlib>
#include <cstring>

#include "zulEngine/source/audio/audio.h"
#include "zulEngine/source/core/basePath.h"
#include "zulEngine/source/core/exception.h"
#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/timer.h"

namespace
{
// Fatal errors in reading, header parsing and set-up leave through this exception; OpenTheoraFile
// catches it, sets m_bError and still releases the codec state.
void Fail()
{
    throw zulException("");
}

// The polling loops call this so that waiting on m_stop and the queues does not keep a core busy.
void Pause()
{
    zulPlatform::cThread->Yield();
    zulPlatform::cTimer->Sleep(1);
}

} // namespace

// Each call uses up one whole block of the player, so asking for fewer than kBlockSize bytes drops
// the rest of it. Larger requests get only the first kBlockSize bytes filled.
bool zulStreamedAudioMovie::Read(void* buffer, u64 bytes)
{
    bool end = false;
    const u8* block = m_pPlayer->ReadAudio(end);
    if (bytes > zulMoviePlayerTheora::kBlockSize)
        bytes = zulMoviePlayerTheora::kBlockSize;
    if (block)
        std::memcpy(buffer, block, size_t(bytes));
    else
        std::memset(buffer, 0, size_t(bytes));
    return !end;
}

// buffer must have room for ZUL_STREAM_BLOCK bytes. The count comes from the file size and offset:
// with 100 bytes left the result is 100. A 0 stands both for the end of the file and for a full
// block that could not be read.
u64 zulTheoraMovieFile::ReadNext(u8* buffer)
{
    const u64 offset = GetReadOffset();
    if (offset >= GetSize())
        return 0;
    const u64 left = GetSize() - offset;
    const u64 n = left < ZUL_STREAM_BLOCK ? left : ZUL_STREAM_BLOCK;
    // A short last block reports failure but its bytes are there.
    if (!ReadBlock(buffer) && n == ZUL_STREAM_BLOCK)
        return 0;
    return n;
}

zulMoviePlayerTheora::zulMoviePlayerTheora() : m_audioStream(this)
{
    std::memset(m_gather, 0, sizeof(m_gather));
}

zulMoviePlayerTheora::~zulMoviePlayerTheora()
{
    // An open still running uses this object, so it is told to stop and waited for before the
    // queues and the mutex go away.
    if (m_openFuture.IsValid() && !m_openFuture.IsComplete())
    {
        m_stop = 1;
        m_openFuture.Get();
    }
    DrainQueues();
    std::free(m_pUpload);
    if (zulMutexHandle m = m_hMutex.load())
        zulPlatform::cThread->DeleteMutex(m);
}

zulMoviePlayerTheora& zulMoviePlayerTheora::Instance()
{
    // Never destroyed: the platform's thread services, which its mutex
    // belongs to, may be gone when static objects are torn down.
    static zulMoviePlayerTheora* s_player = new zulMoviePlayerTheora;
    return *s_player;
}

zulMutexHandle zulMoviePlayerTheora::GetMutex()
{
    if (zulMutexHandle m = m_hMutex.load())
        return m;
    bool expected = false;
    // A failed exchange writes the value it found into expected, so it has to be put back to
    // false, or the next try would succeed on a lock that is held.
    while (!m_mutexSpin.compare_exchange_weak(expected, true))
        expected = false;
    // Looked at again under the spin lock: another thread may have made the mutex while this one
    // waited, and two threads must not end up with different ones.
    if (!m_hMutex.load())
        m_hMutex.store(zulPlatform::cThread->NewMutex());
    m_mutexSpin.store(false);
    return m_hMutex.load();
}

i16 zulMoviePlayerTheora::PcmSample(float sample)
{
    const float scaled = sample * 32767.f;
    // Written as a negated test so that NaN is caught too and the cast below gets a value in
    // range. A sample of 0.5 scales to 16383.5 and is cut to 16383.
    if (!(scaled > -32768.f))
        return -32768;
    if (scaled > 32767.f)
        return 32767;
    return i16(scaled);
}

// Queued packets own their malloc'd bytes, while blocks belong to the pool and go back there. The
// queue counters are not touched, so a caller that goes on using the player has to zero them, as
// Reset does.
void zulMoviePlayerTheora::DrainQueues()
{
    VideoPacket v;
    while (m_videoPackets.Pop(v))
        std::free(v.bytes);
    AudioPacket a;
    while (m_audioPackets.Pop(a))
        std::free(a.pcm);
    AudioBlock* b = nullptr;
    while (m_audioBlocks.Pop(b))
        m_blockPool.Release(b);
}

// The decoder and set-up pointers are dropped without being freed, so this may run only once
// OpenTheoraFile has finished its clean-up for the previous movie.
void zulMoviePlayerTheora::Reset()
{
    m_stop = 0;
    m_audioClock = 0.0;
    m_videoClock = 0;
    m_queuedAudio = 0;
    m_queuedVideo = 0;
    m_pictureWidth = m_pictureHeight = 0;
    m_audioRate = m_audioChannels = 0;
    m_fps = 0.0;
    m_bHasVideo = m_bHasAudio = false;
    m_bError = false;
    m_bFileReadDone = false;
    m_bStarted = false;
    m_bPlaying = false;
    std::memset(m_gather, 0, sizeof(m_gather));
    m_gatherFill = 0;
    m_pTheoraDecoder = nullptr;
    m_pTheoraSetup = nullptr;
    m_vorbisHeaders = m_theoraHeaders = 0;
    m_synthInit = m_blockInit = 0;
    m_decodedSamples = 0;
    m_ready = 0;
    DrainQueues();
}

bool zulMoviePlayerTheora::ReadIntoSync(zulTheoraMovieFile& file)
{
    char* buffer = ogg_sync_buffer(&m_sync, long(kBlockSize));
    if (!buffer)
        Fail();
    const u64 n = file.ReadNext(reinterpret_cast<u8*>(buffer));
    if (n == 0)
        return false;
    // Tells libogg how much of the reserved buffer was really filled, which is less than asked for
    // at the end of the file.
    if (ogg_sync_wrote(&m_sync, long(n)) != 0)
        Fail();
    return true;
}

// Ogg puts the opening page of each stream ahead of all other pages, so the search reads such
// pages until the first of another kind. The first Theora and the first Vorbis stream found are
// kept and others ignored.
void zulMoviePlayerTheora::FindStreams(zulTheoraMovieFile& file)
{
    bool scanning = true;
    while (scanning && m_stop != 1)
    {
        if (!ReadIntoSync(file))
            Fail();
        while (ogg_sync_pageout(&m_sync, &m_page) > 0)
        {
            if (!ogg_page_bos(&m_page))
            {
                // This page has already left the sync buffer and may hold the next headers, so it
                // must be passed on here or it is lost. libogg rejects a page whose serial number
                // is not the stream's, so offering it to both is harmless.
                if (m_theoraHeaders)
                    ogg_stream_pagein(&m_theoraStream, &m_page);
                if (m_vorbisHeaders)
                    ogg_stream_pagein(&m_vorbisStream, &m_page);
                scanning = false;
                break;
            }
            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(&m_page));
            ogg_stream_pagein(&test, &m_page);
            const bool gotPacket = ogg_stream_packetout(&test, &m_packet) == 1;
            if (gotPacket && !m_theoraHeaders &&
                th_decode_headerin(&m_theoraInfo, &m_theoraComment, &m_pTheoraSetup, &m_packet) >= 0)
            {
                // A plain struct copy that takes over the buffers inside test, which is why test
                // is cleared only when neither codec claims it.
                m_theoraStream = test;
                m_theoraHeaders = 1;
            }
            else if (gotPacket && !m_vorbisHeaders &&
                     vorbis_synthesis_headerin(&m_vorbisInfo, &m_vorbisComment, &m_packet) == 0)
            {
                m_vorbisStream = test;
                m_vorbisHeaders = 1;
            }
            else
                ogg_stream_clear(&test);
        }
    }
    // One stream is enough: a movie may be silent or sound-only.
    if (m_stop == 1 || (!m_theoraHeaders && !m_vorbisHeaders))
        Fail();
}

void zulMoviePlayerTheora::ReadHeaders(zulTheoraMovieFile& file)
{
    // Both codecs have three headers. A count of 0 means the stream is absent, 1 or 2 that headers
    // are still due, and 3 that it is complete.
    auto pending = [this] {
        return (m_theoraHeaders >= 1 && m_theoraHeaders <= 2) ||
               (m_vorbisHeaders >= 1 && m_vorbisHeaders <= 2);
    };
    while (pending())
    {
        if (m_stop == 1)
            return;
        while (m_theoraHeaders >= 1 && m_theoraHeaders <= 2 &&
               ogg_stream_packetout(&m_theoraStream, &m_packet) == 1)
        {
            // 0 means that video data has begun, which is too early while headers are still
            // missing, so it fails like a negative code.
            if (th_decode_headerin(&m_theoraInfo, &m_theoraComment, &m_pTheoraSetup, &m_packet) <= 0)
                Fail();
            ++m_theoraHeaders;
        }
        if (m_stop == 1)
            return;
        while (m_vorbisHeaders >= 1 && m_vorbisHeaders <= 2 &&
               ogg_stream_packetout(&m_vorbisStream, &m_packet) == 1)
        {
            if (vorbis_synthesis_headerin(&m_vorbisInfo, &m_vorbisComment, &m_packet) != 0)
                Fail();
            ++m_vorbisHeaders;
        }
        // Leaves before asking for another page: a short file may have none left, and running out
        // of data below counts as an error.
        if (!pending())
            break;
        if (ogg_sync_pageout(&m_sync, &m_page) > 0)
        {
            if (m_theoraHeaders)
                ogg_stream_pagein(&m_theoraStream, &m_page);
            if (m_vorbisHeaders)
                ogg_stream_pagein(&m_vorbisStream, &m_page);
        }
        else if (!ReadIntoSync(file))
            Fail();
    }
}

void zulMoviePlayerTheora::SetupDecoders()
{
    if (m_stop == 1)
        return;
    if (m_theoraHeaders)
    {
        // Sizes come from the file, so they are bounded before the decoder allocates its frames
        // from them.
        if (m_theoraInfo.frame_width > 99999 || m_theoraInfo.frame_height > 99999 ||
            m_theoraInfo.pic_width > kMaxPictureSide || m_theoraInfo.pic_height > kMaxPictureSide)
            Fail();
        if (m_theoraInfo.colorspace > TH_CS_ITU_REC_470BG)
        {
            zulAssert(0 && "Unsupported colorspace.");
            Fail();
        }
        // With a zero denominator m_fps keeps the 0 that Reset gave it.
        if (m_theoraInfo.fps_denominator != 0)
            m_fps = double(m_theoraInfo.fps_numerator) / double(m_theoraInfo.fps_denominator);
        m_pTheoraDecoder = th_decode_alloc(&m_theoraInfo, m_pTheoraSetup);
        if (!m_pTheoraDecoder)
            Fail();
        // Level 0 turns the decoder's post-processing off.
        int level = 0;
        th_decode_ctl(m_pTheoraDecoder, TH_DECCTL_SET_PPLEVEL, &level, sizeof(level));
        // The set-up data is needed only to create the decoder; the pointer is cleared so that the
        // final clean-up does not free it twice.
        th_setup_free(m_pTheoraSetup);
        m_pTheoraSetup = nullptr;
    }
    if (m_vorbisHeaders)
    {
        if (vorbis_synthesis_init(&m_vorbisDsp, &m_vorbisInfo) != 0)
            Fail();
        // Each flag is set right after its own init succeeds, so a failure in between leaves the
        // clean-up clearing just what exists.
        m_synthInit = 1;
        if (vorbis_block_init(&m_vorbisDsp, &m_vorbisBlock) != 0)
            Fail();
        m_blockInit = 1;
    }
    m_bHasVideo = m_theoraHeaders != 0;
    m_bHasAudio = m_vorbisHeaders != 0;
    m_pictureWidth = i32(m_theoraInfo.pic_width);
    m_pictureHeight = i32(m_theoraInfo.pic_height);
    m_audioRate = i32(m_vorbisInfo.rate);
    m_audioChannels = m_vorbisInfo.channels;
    // Set last, so that whoever sees 1 finds the sizes, rates and stream flags above filled in.
    m_ready.exchange(1);
}

// Decodes all the sound that the pages so far contain. True asks the caller for more file data;
// with a video stream it returns false, because then QueueVideoPacket's result decides when to
// read on.
bool zulMoviePlayerTheora::DecodeAudio()
{
    zulScopedLock lock(GetMutex());
    while (m_stop != 1 && m_vorbisHeaders)
    {
        float** pcm = nullptr;
        const int frames = vorbis_synthesis_pcmout(&m_vorbisDsp, &pcm);
        if (frames > 0)
        {
            const int channels = m_vorbisInfo.channels;
            // Two bytes per sample: 1024 stereo frames take 4096 bytes.
            const u64 size = u64(frames) * u64(channels) * 2;
            i16* out = static_cast<i16*>(std::calloc(size_t(size), 1));
            if (!out)
                Fail();
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                    out[i * channels + c] = PcmSample(pcm[c][i]);
            AudioPacket packet;
            // The start time is counted from the samples decoded before this packet: 44100 of them
            // at 44100 Hz make 1000 ms.
            packet.startMs = double(m_decodedSamples) / double(m_vorbisInfo.rate) * 1000.0;
            packet.size = size;
            packet.pcm = out;
            // Marks the frames as used; without it the next vorbis_synthesis_pcmout would return
            // them again.
            vorbis_synthesis_read(&m_vorbisDsp, frames);
            m_decodedSamples += u64(frames);
            m_audioPackets.Push(packet);
            ++m_queuedAudio;
            continue;
        }
        if (ogg_stream_packetout(&m_vorbisStream, &m_packet) != 1)
            return !m_theoraHeaders;
        // A packet that does not decode is skipped and the loop goes on with the next one.
        if (vorbis_synthesis(&m_vorbisBlock, &m_packet) == 0)
            vorbis_synthesis_blockin(&m_vorbisDsp, &m_vorbisBlock);
    }
    return false;
}

bool zulMoviePlayerTheora::QueueVideoPacket()
{
    zulScopedLock lock(GetMutex());
    if (ogg_stream_packetout(&m_theoraStream, &m_packet) != 1)
        return false;
    VideoPacket v;
    v.fps = m_fps;
    v.width = m_pictureWidth;
    v.height = m_pictureHeight;
    v.info = m_theoraInfo;
    // The bytes are copied because libogg owns the packet's memory and may reuse it as soon as the
    // stream is fed again. At least one byte is requested since malloc(0) may return null, which
    // would look like a failure.
    v.bytes = static_cast<u8*>(std::malloc(m_packet.bytes > 0 ? size_t(m_packet.bytes) : 1));
    if (!v.bytes)
        Fail();
    if (m_packet.bytes > 0)
        std::memcpy(v.bytes, m_packet.packet, size_t(m_packet.bytes));
    v.packet = m_packet;
    // Must follow the struct copy, which brings libogg's own pointer along.
    v.packet.packet = v.bytes;
    m_videoPackets.Push(v);
    ++m_queuedVideo;
    return true;
}

// The caller takes over out.bytes and has to free it. Lowering the counter is what lets a waiting
// reading loop continue.
bool zulMoviePlayerTheora::TakeVideoPacket(VideoPacket& out)
{
    if (!m_videoPackets.Pop(out))
        return false;
    --m_queuedVideo;
    return true;
}

// Packets and blocks need not line up: one and a half blocks of sound arriving at an empty buffer
// push one block and leave half a block for the next call.
void zulMoviePlayerTheora::AppendAudioBlock(const u8* bytes, u64 n)
{
    while (n > 0)
    {
        const u64 take = kBlockSize - m_gatherFill < n ? kBlockSize - m_gatherFill : n;
        std::memcpy(m_gather + m_gatherFill, bytes, size_t(take));
        m_gatherFill += take;
        bytes += take;
        n -= take;
        if (m_gatherFill == kBlockSize)
            PushGathered();
    }
}

void zulMoviePlayerTheora::PushGathered()
{
    AudioBlock* block = m_blockPool.Get();
    std::memcpy(block->data, m_gather, kBlockSize);
    // count keeps the number of real bytes, though the whole block is copied.
    block->count = m_gatherFill;
    m_audioBlocks.Push(block);
    m_gatherFill = 0;
    // Clearing the buffer makes the tail of a later partial block silence and not leftover sound.
    std::memset(m_gather, 0, sizeof(m_gather));
}

const u8* zulMoviePlayerTheora::ReadAudio(bool& end)
{
    // The returned pointer refers to this one buffer, so its contents last only until the next
    // call.
    static u8 s_out[kBlockSize];
    end = false;
    // Nothing more can come once the whole file has been demultiplexed (a
    // sound-only movie's queues are also empty before its first packet).
    const bool fileDone = m_bFileReadDone || m_stop == 1;
    // fileDone is read before the queues are checked. The reading loop sets m_bFileReadDone after
    // its last push, so a true flag followed by empty queues means that nothing is still to come.
    auto allTaken = [&]
    { return fileDone && m_videoPackets.IsEmpty() && m_audioPackets.IsEmpty() && m_audioBlocks.IsEmpty(); };
    // With a video stream the sound is held back, and silence returned, until playback has
    // started.
    if (!m_bHasVideo || m_bPlaying)
    {
        AudioPacket packet;
        // Takes packets only until a full block is ready, so the clock stays at the start time of
        // the latest packet used.
        while (m_audioBlocks.IsEmpty() && m_audioPackets.Pop(packet))
        {
            m_audioClock = packet.startMs;
            --m_queuedAudio;
            AppendAudioBlock(reinterpret_cast<const u8*>(packet.pcm), packet.size);
            std::free(packet.pcm);
        }
        // The sound's last partial block, zero-padded.
        if (allTaken() && m_gatherFill > 0)
            PushGathered();
        AudioBlock* block = nullptr;
        if (m_audioBlocks.Pop(block))
        {
            // Copied out before the release, after which the pool may hand the block out again.
            std::memcpy(s_out, block->data, kBlockSize);
            m_blockPool.Release(block);
            return s_out;
        }
    }
    // A gathered remainder delays the end until it has been handed out as a padded block.
    end = allTaken() && m_gatherFill == 0;
    std::memset(s_out, 0, sizeof(s_out));
    return s_out;
}

// Stays in here for the whole playback and returns true on error. The init calls come before the
// try block so that the clean-up can clear these structs on every path.
bool zulTheoraMovieFile::OpenTheoraFile(const char* name, zulMoviePlayerTheora* p)
{
    ogg_sync_init(&p->m_sync);
    vorbis_info_init(&p->m_vorbisInfo);
    vorbis_comment_init(&p->m_vorbisComment);
    th_comment_init(&p->m_theoraComment);
    th_info_init(&p->m_theoraInfo);

    zulTheoraMovieFile file;
    bool error = false;
    try
    {
        const zulStr path = zul::BasePath(name);
        if (!file.Open(path.CStr()))
        {
            zulPlatform::cApp->Warning("zulTheoraMovieFile::OpenTheoraFile: Could not open file '%s'\n",
                                       name);
            Fail();
        }
        if (file.GetSize() == 0)
        {
            zulPlatform::cApp->Warning("zulTheoraMovieFile::OpenTheoraFile: Bad data size\n");
            Fail();
        }
        p->FindStreams(file);
        p->ReadHeaders(file);
        p->SetupDecoders();
        bool ended = false;
        while (p->m_stop != 1 && !ended)
        {
            // need means that one of the streams has run dry and another piece of the file must be
            // split into pages.
            bool need = p->DecodeAudio();
            if (p->m_stop != 1 && p->m_theoraHeaders && !p->QueueVideoPacket())
                need = true;
            if (p->m_stop != 1 && need)
            {
                if (!p->ReadIntoSync(file))
                    ended = true;
                while (p->m_stop != 1 && ogg_sync_pageout(&p->m_sync, &p->m_page) > 0)
                {
                    if (p->m_theoraHeaders)
                        ogg_stream_pagein(&p->m_theoraStream, &p->m_page);
                    if (p->m_vorbisHeaders)
                        ogg_stream_pagein(&p->m_vorbisStream, &p->m_page);
                }
            }
            zulPlatform::cThread->Yield();
            // Read no further ahead than the player needs.
            while (p->m_stop != 1 && (p->m_queuedVideo >= zulMoviePlayerTheora::kMaxQueuedVideo ||
                                      p->m_queuedAudio >= zulMoviePlayerTheora::kMaxQueuedAudio))
                Pause();
        }
        if (ended)
        {
            // What the last pages still hold.
            p->DecodeAudio();
            while (p->m_stop != 1 && p->m_theoraHeaders && p->QueueVideoPacket())
            {
            }
            // Set only after the last sound and video are queued; any earlier, ReadAudio could
            // report the end too soon.
            p->m_bFileReadDone = true;
        }
    }
    catch (const zulException&)
    {
        error = true;
        p->m_bError = true;
    }

    // Video packets are queued still compressed, so the decoder has to outlive them; the clean-up
    // waits until they are taken or a stop is requested.
    if (p->m_bHasVideo)
        while (p->m_stop != 1 && !p->m_videoPackets.IsEmpty())
            Pause();
    if (p->m_bHasAudio)
    {
        while (p->m_stop != 1 && !(p->m_audioBlocks.IsEmpty() && p->m_audioPackets.IsEmpty()))
            Pause();
        // Empty queues do not mean silence yet: the source may still be playing what it has
        // already fetched.
        while (p->m_stop != 1 && p->m_pAudioSource && p->m_pAudioSource->IsPlaying())
            Pause();
    }

    {
        // Held for the whole clean-up, so another holder of the mutex does not meet half-freed
        // codec state.
        zulScopedLock lock(p->GetMutex());
        if (p->m_pTheoraDecoder)
            th_decode_free(p->m_pTheoraDecoder);
        p->m_pTheoraDecoder = nullptr;
        if (p->m_pTheoraSetup)
            th_setup_free(p->m_pTheoraSetup);
        p->m_pTheoraSetup = nullptr;
        // The block refers to the synthesis state, so it is cleared first; vorbis_info, which both
        // rely on, goes after them.
        if (p->m_blockInit)
            vorbis_block_clear(&p->m_vorbisBlock);
        if (p->m_synthInit)
            vorbis_dsp_clear(&p->m_vorbisDsp);
        p->m_blockInit = p->m_synthInit = 0;
        if (p->m_theoraHeaders)
            ogg_stream_clear(&p->m_theoraStream);
        if (p->m_vorbisHeaders)
            ogg_stream_clear(&p->m_vorbisStream);
        th_info_clear(&p->m_theoraInfo);
        th_comment_clear(&p->m_theoraComment);
        vorbis_comment_clear(&p->m_vorbisComment);
        vorbis_info_clear(&p->m_vorbisInfo);
        ogg_sync_clear(&p->m_sync);
        // Left at 1 so that ReadAudio treats the movie as finished; Reset puts it back to 0.
        p->m_stop = 1;
    }
    return error;
}

void zulBind::MovieTheora()
{
    // Registering does not create the player: Instance() runs only when the hook is called.
    zul::SetMovieStop([] { zulMoviePlayerTheora::Instance().Stop(); });
}
