// The engine's Ogg Theora movie player. A background thread opens an .ogv
// file, reads its Theora and Vorbis headers, sets up the decoders and
// demultiplexes the file into raw video packets and decoded PCM packets; the
// audio thread drains the sound in 4096-byte blocks through the movie's
// audio stream; the playback loop on the main thread reads the skip keys,
// decodes the pictures in step with the sound and the wall clock, copies
// their planes on the job system into three R8 textures and draws them
// letterboxed with "progs/yuvMovieDisplay", presenting each pass itself.
// One player exists (zulMoviePlayerTheora::Instance()); the engine's
// shutdown stops it (the movieStop hook).
//
// Usage (main thread, outside the engine's frame):
//   zulMoviePlayerTheora::Instance().StartVideoStream("movies/intro");  // plays movies/intro.ogv
#pragma once
#include <atomic>

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include "zulEngine/source/audio/audioData.h"
#include "zulEngine/source/common/async.h"
#include "zulEngine/source/common/bufferStream.h"
#include "zulEngine/source/common/lockFreeList.h"
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/threads.h"
#include "zulEngine/source/rhi/rhiResources.h"

class zulAudioSource;
class zulJobBatch;
class zulMoviePlayerTheora;

class zulMoviePlayer
{
public:
    virtual ~zulMoviePlayer() {}
    virtual void Stop() {}
    virtual void StartVideoStream(const char* name) {}
    // The next 4096 bytes of the movie's sound; end is set once none remain.
    virtual const u8* ReadAudio(bool& end) { return nullptr; }

    bool m_bSkippable = true;
};

// The movie's sound as the audio driver drains it, 4096 bytes at a time.
class zulStreamedAudioMovie : public zulStreamedAudio
{
public:
    explicit zulStreamedAudioMovie(zulMoviePlayer* player) : m_pPlayer(player) {}
    // n is at most 4096; false once the sound has ended.
    bool Read(void* buffer, u64 bytes) override;
    bool IsValid() override { return true; }

private:
    zulMoviePlayer* m_pPlayer;
};

// The movie file, read 4096 bytes at a time.
class zulTheoraMovieFile : public zulBufferStreamFileRead
{
public:
    // Runs on the background thread: opens the file under zf_basepath and
    // demultiplexes it into the player's queues. True on an error.
    static bool OpenTheoraFile(const char* name, zulMoviePlayerTheora* player);
    // The next block (its last one may be shorter) into buffer; the bytes
    // read, 0 at the end or on a read error.
    u64 ReadNext(u8* buffer);
};

class zulMoviePlayerTheora : public zulMoviePlayer
{
public:
    static constexpr u64 kBlockSize = 4096;
    // Pictures larger than any texture the display can make are refused.
    static constexpr u32 kMaxPictureSide = 16384;
    // Read-ahead bounds: the background thread waits while either queue
    // holds this many packets.
    static constexpr i32 kMaxQueuedVideo = 240;
    static constexpr i32 kMaxQueuedAudio = 1024;

    struct VideoPacket
    {
        i32 timeMs = 0;
        double timeSeconds = 0.0;
        double fps = 0.0;
        i32 width = 0, height = 0;
        th_info info{};
        u8* bytes = nullptr; // malloc'ed; freed by whoever takes the record
        ogg_packet packet{};
    };
    struct AudioPacket
    {
        double startMs = 0.0;
        u64 size = 0;
        i16* pcm = nullptr; // malloc'ed; freed by whoever takes the record
    };
    struct AudioBlock
    {
        u8 data[kBlockSize];
        u64 count;
    };

    zulMoviePlayerTheora();
    ~zulMoviePlayerTheora() override;
    static zulMoviePlayerTheora& Instance();

    void Stop() override;
    // Plays the movie to its end or until skipped (main thread).
    void StartVideoStream(const char* name) override;
    const u8* ReadAudio(bool& end) override;

    // The file a movie name opens: its extension (in the file name, not in
    // a folder's) replaced by ".ogv", or ".ogv" added.
    static zulStr OgvName(const char* name);
    // Milliseconds on the process-wide monotonic movie clock.
    static u64 ClockMs();
    // The playback loop and its steps (main thread).
    i32 Update();
    void SyncVideo();
    void DecodeFrame(th_ycbcr_buffer planes);
    void Draw();
    // Takes a free source of the audio driver and attaches the movie's sound
    // stream to it; nothing when none is free.
    void AttachAudioSource();
    // Detaches the sound stream and gives the source back (under the audio
    // driver's mutex) and destroys the stream slots.
    void ReleaseStreams();
    // Sizes the chroma planes by the stream's pixel format (4:2:0, 4:2:2,
    // 4:4:4) and allocates the zeroed upload buffer of the three planes.
    bool AllocateUploadBuffer();
    static zulJobBatch* DecodeJobBatch();
    static void CopyLumaJob(void* player);
    static void CopyChromaJob(void* player);
    // Handles one input event of the loop; true when it was a skip key.
    void HandleSkipEvent(i32 type, i32 key);

    zulMutexHandle GetMutex();
    // Clears the player for a new movie.
    void Reset();
    // A Vorbis float sample as signed 16 bits (truncated, clamped).
    static i16 PcmSample(float sample);

    // The steps of opening, on the background thread (they throw on errors).
    void FindStreams(zulTheoraMovieFile& file);
    void ReadHeaders(zulTheoraMovieFile& file);
    void SetupDecoders();
    bool DecodeAudio();
    bool QueueVideoPacket();
    void AppendAudioBlock(const u8* bytes, u64 n);
    // The gathered sound as one block (its unfilled end zero), and the
    // gather starts over.
    void PushGathered();
    // Feeds the next block of the file to the sync state; false at its end.
    bool ReadIntoSync(zulTheoraMovieFile& file);
    // Takes the next queued video packet (the caller frees its bytes).
    bool TakeVideoPacket(VideoPacket& out);

    std::atomic<i32> m_stop{0};
    std::atomic<double> m_audioClock{0.0};
    std::atomic<i32> m_queuedAudio{0};
    std::atomic<i32> m_queuedVideo{0};
    u32 m_videoClock = 0;
    bool m_bHasVideo = false;
    bool m_bHasAudio = false;
    std::atomic<bool> m_bError{false};
    i32 m_pictureWidth = 0;
    i32 m_pictureHeight = 0;
    i32 m_audioRate = 0;
    i32 m_audioChannels = 0;
    double m_fps = 0.0;

    zulLockFreeFifo<VideoPacket> m_videoPackets;
    zulLockFreeFifo<AudioPacket> m_audioPackets;
    zulLockFreeFifo<AudioBlock*> m_audioBlocks;
    zulLockFreeList<AudioBlock> m_blockPool;
    u8 m_gather[kBlockSize];
    u64 m_gatherFill = 0;

    ogg_sync_state m_sync{};
    ogg_page m_page{};
    ogg_packet m_packet{};
    ogg_stream_state m_vorbisStream{};
    vorbis_info m_vorbisInfo{};
    vorbis_comment m_vorbisComment{};
    vorbis_dsp_state m_vorbisDsp{};
    vorbis_block m_vorbisBlock{};
    ogg_stream_state m_theoraStream{};
    th_info m_theoraInfo{};
    th_comment m_theoraComment{};
    th_dec_ctx* m_pTheoraDecoder = nullptr;
    th_setup_info* m_pTheoraSetup = nullptr;
    i32 m_vorbisHeaders = 0;
    i32 m_theoraHeaders = 0;
    i32 m_synthInit = 0;
    i32 m_blockInit = 0;
    u64 m_decodedSamples = 0;
    std::atomic<i32> m_ready{0};
    std::atomic<bool> m_bFileReadDone{false};
    bool m_bStarted = false;

    // Set by the playback loop once frames may be shown; the sound of a
    // movie with a picture waits for it.
    std::atomic<bool> m_bPlaying{false};
    // The source playing the movie's sound (the playback loop takes it).
    zulAudioSource* m_pAudioSource = nullptr;
    zulFuture<bool> m_openFuture;
    zulStreamedAudioMovie m_audioStream;

    // Display: Y, Cb and Cr planes; the upload buffer holds them packed.
    zulRefCountPtr<zulRHI2DTexture> m_planes[3];
    u8* m_pUpload = nullptr;
    i32 m_chromaWidth = 0;
    i32 m_chromaHeight = 0;
    u64 m_startTime = 0;
    u64 m_decodeStart = 0;
    u64 m_decodeTicks = 0;
    double m_decodeTimeMs = 0.0;
    zulStreamedAudio* m_streamSlots[4] = {};
    bool m_bSourceTried = false;
    bool m_bFrameReady = false;
    // A skip key held down: the loop ends at the end of the pass. Kept apart
    // from stop, which the background thread also sets.
    bool m_bSkipRequested = false;
    double m_skipBase = 0.0;
    zulStr m_name;

private:
    void DrainQueues();

    std::atomic<bool> m_mutexSpin{false};
    std::atomic<zulMutexHandle> m_hMutex{nullptr};
};
