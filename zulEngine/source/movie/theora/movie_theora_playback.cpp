// The movie player's main-thread side: the modal loop, skip input, the
// audio source, video timing and decoding, the plane copies and drawing.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zulEngine/source/audio/audio.h"
#include "zulEngine/source/audio/audioNull.h"
#include "zulEngine/source/framework/console.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/jobSystem.h"
#include "zulEngine/source/math/vector.h"
#include "zulEngine/source/movie/theora/movie_theora.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/timer.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/renderFont.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rhi/rhi.h"
#include "zulEngine/source/rhi/rhiResources.h"

namespace
{
zulShader s_yuvDisplay("yuvMovieDisplay");

// The plane set of the frame being copied; both jobs read it.
th_img_plane s_planes[3];

// Nanoseconds since the caller's first call, which itself returns 0. The caller owns origin and
// started, so each clock built on this has its own zero point.
u64 NowNs(u64& origin, bool& started)
{
    zulPlatformTimer* t = zulPlatform::cTimer;
    const u64 c = t->GetPerformanceCounter(), f = t->GetPerformanceFrequency();
    // Whole seconds and the remainder are scaled apart because c * 1000000000 would overflow 64
    // bits after about half an hour at 10 MHz. With f = 10000000 and c = 25000005 this gives
    // 2000000000 + 500000500 = 2500000500 ns.
    const u64 ns = c / f * 1000000000ull + c % f * 1000000000ull / f;
    if (!started)
    {
        origin = ns;
        started = true;
    }
    return ns - origin;
}

double SkipClockSeconds()
{
    static u64 origin = 0;
    static bool started = false;
    return double(NowNs(origin, started)) / 1e9;
}

// Yields until the plane copies have finished, after which nothing reads s_planes or writes
// m_pUpload. Returns at once when there is no batch.
void WaitForBatch()
{
    zulJobBatch* b = zulMoviePlayerTheora::DecodeJobBatch();
    while (b && (b->IsInFlight() || !b->IsDone()))
        zulPlatform::cThread->Yield();
}

// Bits of the chroma planes' decimation by pixel format.
void ChromaShift(th_pixel_fmt format, int& x, int& y)
{
    // For a 640x480 picture the chroma planes come out as 320x240 in 4:2:0, 320x480 in 4:2:2 and
    // 640x480 in 4:4:4.
    x = format == TH_PF_444 ? 0 : 1;
    y = format == TH_PF_420 ? 1 : 0;
}
} // namespace

u64 zulMoviePlayerTheora::ClockMs()
{
    static u64 origin = 0;
    static bool started = false;
    return NowNs(origin, started) / 1000000ull;
}

zulStr zulMoviePlayerTheora::OgvName(const char* name)
{
    // The later of the two separator kinds bounds the file name, so a dot in a folder is not taken
    // for an extension: "movies.v2/intro" becomes "movies.v2/intro.ogv", and "movies/intro.avi"
    // becomes "movies/intro.ogv".
    const char* slash = std::strrchr(name, '/');
    const char* back = std::strrchr(name, '\\');
    if (back && (!slash || back > slash))
        slash = back;
    const char* file = slash ? slash + 1 : name;
    const char* dot = std::strrchr(file, '.');
    zulStr out = zulStr(name).Substr(0, dot ? u64(dot - name) : u64(std::strlen(name)));
    out += ".ogv";
    return out;
}

zulJobBatch* zulMoviePlayerTheora::DecodeJobBatch()
{
    // Created on the first call that finds a job system and then shared by all movies. Until then
    // the result is null, and DecodeFrame() runs the copies inline instead.
    static zulJobBatch* s_batch = nullptr;
    if (!s_batch && zul::cJobSystem)
        s_batch = zul::cJobSystem->CreateBatch("Theora Decoding", 16384, 1, true);
    return s_batch;
}

void zulMoviePlayerTheora::CopyLumaJob(void* data)
{
    auto* p = static_cast<zulMoviePlayerTheora*>(data);
    const th_info& info = p->m_theoraInfo;
    int sx = 0, sy = 0;
    ChromaShift(info.pixel_fmt, sx, sy);
    // With decimated chroma the picture starts on an even luma sample.
    const u32 x = sx ? info.pic_x & ~1u : info.pic_x;
    const u32 y = sy ? info.pic_y & ~1u : info.pic_y;
    const th_img_plane& plane = s_planes[0];
    const i32 w = p->m_pictureWidth, h = p->m_pictureHeight;
    // Copied row by row because the decoder's rows are stride bytes apart, while the upload buffer
    // holds them tightly packed at the picture's width.
    for (i32 row = 0; row < h; ++row)
        std::memcpy(p->m_pUpload + size_t(row) * size_t(w), plane.data + x + size_t(y + row) * plane.stride,
                    size_t(w));
}

void zulMoviePlayerTheora::CopyChromaJob(void* data)
{
    auto* p = static_cast<zulMoviePlayerTheora*>(data);
    const th_info& info = p->m_theoraInfo;
    int sx = 0, sy = 0;
    ChromaShift(info.pixel_fmt, sx, sy);
    const i32 cw = p->m_chromaWidth, ch = p->m_chromaHeight;
    // A picture one sample wide or high still has one chroma sample.
    const i32 rows = (p->m_pictureHeight >> sy) < ch ? p->m_pictureHeight >> sy : ch;
    const i32 cols = (p->m_pictureWidth >> sx) < cw ? p->m_pictureWidth >> sx : cw;
    // The upload buffer is Y, then Cb, then Cr with no gaps; DecodeFrame() computes the same
    // offsets when it uploads. At 640x480 in 4:2:0, Cb starts at byte 307200 and Cr at 384000.
    u8* cb = p->m_pUpload + size_t(p->m_pictureWidth) * size_t(p->m_pictureHeight);
    u8* cr = cb + size_t(cw) * size_t(ch);
    // Matches the even start of the luma copy: with pic_x = 5 and halved chroma, column 2 covers
    // luma columns 4 and 5, and luma is copied from column 4.
    const u32 x = info.pic_x >> sx, y = info.pic_y >> sy;
    for (i32 row = 0; row < rows; ++row)
    {
        std::memcpy(cb + size_t(row) * size_t(cw),
                    s_planes[1].data + x + size_t(y + row) * s_planes[1].stride, size_t(cols));
        std::memcpy(cr + size_t(row) * size_t(cw),
                    s_planes[2].data + x + size_t(y + row) * s_planes[2].stride, size_t(cols));
    }
}

bool zulMoviePlayerTheora::AllocateUploadBuffer()
{
    int sx = 0, sy = 0;
    ChromaShift(m_theoraInfo.pixel_fmt, sx, sy);
    const i32 w = m_pictureWidth, h = m_pictureHeight;
    // Odd sizes round down, but never to 0. A 641x481 picture in 4:2:0 gets 320x240 chroma planes
    // and a buffer of 308321 + 2 * 76800 = 461921 bytes.
    m_chromaWidth = (w >> sx) > 0 ? w >> sx : 1;
    m_chromaHeight = (h >> sy) > 0 ? h >> sy : 1;
    std::free(m_pUpload);
    const size_t luma = size_t(w) * size_t(h), chroma = size_t(m_chromaWidth) * size_t(m_chromaHeight);
    m_pUpload = static_cast<u8*>(std::calloc(luma + 2 * chroma, 1));
    return m_pUpload != nullptr;
}

void zulMoviePlayerTheora::HandleSkipEvent(i32 type, i32 key)
{
    // Events handled in the first half second of Update() are dropped, releases included. The time
    // that counts is when the event is taken from the queue, not when the key moved.
    if (!m_bSkippable || SkipClockSeconds() - m_skipBase < 0.5)
        return;
    if (type == ZUL_INPUT_KEY_DOWN && (key == ZUL_KEY_ENTER || key == ZUL_KEY_ESCAPE || key == ZUL_KEY_SPACE))
        m_bSkipRequested = true;
    else if (type == ZUL_INPUT_GAMEPAD_DOWN)
        m_bSkipRequested = true;
    else if (type == ZUL_INPUT_KEY_UP)
        m_bSkipRequested = false;
}

void zulMoviePlayerTheora::StartVideoStream(const char* name)
{
    m_name = OgvName(name);
    m_bPlaying = false;
    Reset();
    m_bStarted = true;
    m_bFrameReady = false;
    m_bSkipRequested = false;
    m_bSourceTried = false;
    for (zulStreamedAudio*& slot : m_streamSlots)
        slot = nullptr;
    if (m_openFuture.IsValid())
        m_openFuture.Get();
    // The background thread is given a pointer into m_name, which is why the name is kept in a
    // member; it must stay unchanged until the future has finished.
    m_openFuture = zulAsync(&zulTheoraMovieFile::OpenTheoraFile, m_name.CStr(), this);
    Update();
    // Get() blocks until the background thread has returned, so the cleanup below does not run
    // beside it.
    if (m_openFuture.Get())
    {
        zulPlatform::cApp->Warning(
            "zulMoviePlayerTheora::StartVideoStream: An error occured while playing %s.\n", m_name.CStr());
        zulPlatform::cApp->Warning(
            "Either file couldn't be found or there was an internal error during video streaming\n");
    }
    // The copy jobs write into m_pUpload, so they must end before it is freed.
    WaitForBatch();
    std::free(m_pUpload);
    m_pUpload = nullptr;
    ReleaseStreams();
    for (auto& t : m_planes)
        t = nullptr;
    m_bPlaying = false;
    m_bStarted = false;
}

// Runs until m_stop or m_bError is set. Each pass handles input, then either prepares the textures
// or shows a picture, and only then looks at the stop flags. StartVideoStream() ignores the
// returned value.
i32 zulMoviePlayerTheora::Update()
{
    m_startTime = ClockMs();
    m_skipBase = SkipClockSeconds();
    if (m_stop == 1)
        return 1;
    while (!m_bError)
    {
        if (zulPlatform::cInput)
        {
            zulPlatform::cInput->PumpEvents();
            zulInputEvent ev;
            while (zulPlatform::cInput->GetEventQueue().TryPop(ev))
                HandleSkipEvent(ev.type, ev.data0);
        }
        // Waits for the first decoded sound packet, then tries for a source once per movie; if
        // none is free, the attempt is not repeated.
        if (!m_bSourceTried && m_bHasAudio && !m_audioPackets.IsEmpty())
        {
            m_bSourceTried = true;
            AttachAudioSource();
        }
        // Runs once when the stream's properties are known, as m_ready is cleared below. The
        // textures are made here, on the main thread, from the zeroed upload buffer. Setting
        // m_bPlaying also lets the sound of a movie with a picture begin.
        if (m_ready == 1)
        {
            if (m_bHasVideo && AllocateUploadBuffer() && zulRHI::cState)
            {
                const i32 sizes[3][2] = {{m_pictureWidth, m_pictureHeight},
                                         {m_chromaWidth, m_chromaHeight},
                                         {m_chromaWidth, m_chromaHeight}};
                for (int i = 0; i < 3; ++i)
                    m_planes[i] = zulRHI::cState->Create2DTexture(m_pUpload, RHIWRAP_CLAMP, 1, RPF_R8, 0,
                                                                  sizes[i][0], sizes[i][1], 1, 1, 1);
            }
            m_ready = 0;
            m_bPlaying = true;
        }
        else if (m_bPlaying && zulRHI::cState)
        {
            // The swap precedes this pass's drawing, so what Draw() renders now is presented on
            // the next pass.
            zulRHI::cState->SwapBuffers();
            zulRHI::cState->BeginFrame();
            SyncVideo();
            Draw();
            zulRHI::cState->EndFrame();
        }
        zulPlatform::cThread->Yield();
        // Tested after all queued events are handled, so a key release in the same pass withdraws
        // the request.
        if (m_bSkipRequested)
            m_stop = 1;
        if (m_stop == 1)
            break;
    }
    if (m_bSourceTried)
    {
        ReleaseStreams();
        return 0;
    }
    return m_stop;
}

// Decodes every packet that is due but shows only the last picture, so a late movie catches up
// without drawing the ones between. Packets can't be skipped undecoded, since Theora frames may
// build on earlier ones.
void zulMoviePlayerTheora::SyncVideo()
{
    zulScopedLock lock(GetMutex());
    if (m_stop == 1 || m_bError || !m_pTheoraDecoder)
        return;
    if (!m_videoPackets.IsEmpty())
    {
        const double a = m_audioClock;
        const u32 audioMs = u32(a);
        bool decoded = false;
        while (!m_videoPackets.IsEmpty() && m_stop != 1)
        {
            // m_videoClock is the time of the last decoded picture. If it is ahead of the sound,
            // say 1040 ms against 1000 ms, decoding pauses. Once both sound queues are empty, only
            // the wall clock below holds the picture back.
            if (m_videoClock > audioMs && !(m_audioPackets.IsEmpty() && m_audioBlocks.IsEmpty()))
                break;
            const u64 elapsed = ClockMs() - m_startTime;
            // The picture must not outrun real time either: at 1030 ms elapsed, a picture stamped
            // 1040 ms still stands. The short sleep is skipped if this pass has already decoded
            // something to show.
            if (elapsed < m_videoClock)
            {
                if (!decoded)
                    zulPlatform::cTimer->Sleep(1);
                break;
            }
            VideoPacket v;
            if (!TakeVideoPacket(v))
                break;
            // Ogg marks packets without a position of their own with -1; for those the decoder
            // keeps counting by itself.
            if (v.packet.granulepos >= 0)
                th_decode_ctl(m_pTheoraDecoder, TH_DECCTL_SET_GRANPOS, &v.packet.granulepos,
                              sizeof(v.packet.granulepos));
            ogg_int64_t granule = 0;
            const int result = th_decode_packetin(m_pTheoraDecoder, &v.packet, &granule);
            // Taking the record passed ownership of its bytes here, so they are freed before the
            // result is tested, on failure too.
            std::free(v.bytes);
            // Nonzero also covers TH_DUPFRAME, a repeat of the previous picture. Neither case
            // moves m_videoClock or calls for a new copy.
            if (result != 0)
                continue;
            const double t = th_granule_time(m_pTheoraDecoder, granule);
            m_videoClock = u32(t * 1000.0);
            decoded = true;
        }
        if (decoded)
        {
            th_ycbcr_buffer planes;
            if (th_decode_ycbcr_out(m_pTheoraDecoder, planes) == 0)
                DecodeFrame(planes);
        }
    }
    // An empty queue alone may only mean that reading has fallen behind, so the end also needs
    // m_bFileReadDone. With sound, the last block may have been handed over but still be playing,
    // hence the check on the source.
    if (m_videoPackets.IsEmpty() && m_bFileReadDone)
    {
        if (!m_bHasAudio)
            m_stop = 1;
        else if (m_audioBlocks.IsEmpty() && (!m_pAudioSource || !m_pAudioSource->IsPlaying()))
            m_stop = 1;
    }
}

void zulMoviePlayerTheora::DecodeFrame(th_ycbcr_buffer planes)
{
    if (!m_pUpload)
        return;
    zulPlatformTimer* timer = zulPlatform::cTimer;
    m_decodeStart = timer->GetPerformanceCounter();
    // Only pointers and sizes are copied; the pixels stay in the decoder's memory. The copies must
    // therefore finish before the next packet is decoded, which the wait below ensures.
    for (int i = 0; i < 3; ++i)
        s_planes[i] = planes[i];
    if (zulJobBatch* b = DecodeJobBatch())
    {
        // The two jobs can run side by side because they write separate parts of m_pUpload.
        b->AddJob(&CopyLumaJob, this, 0);
        b->AddJob(&CopyChromaJob, this, 0);
        b->Dispatch();
        WaitForBatch();
    }
    else
    {
        CopyLumaJob(this);
        CopyChromaJob(this);
    }
    m_decodeTicks += timer->GetPerformanceCounter() - m_decodeStart;
    const size_t luma = size_t(m_pictureWidth) * size_t(m_pictureHeight);
    const size_t chroma = size_t(m_chromaWidth) * size_t(m_chromaHeight);
    const u8* sources[3] = {m_pUpload, m_pUpload + luma, m_pUpload + luma + chroma};
    for (int i = 0; i < 3; ++i)
        if (m_planes[i])
            m_planes[i]->Update(sources[i], 0, 0, m_planes[i]->m_width, m_planes[i]->m_height, 0, 0);
    m_bFrameReady = true;
    // The ticks are reset for each picture, so this is the copy time of the latest one: 30000
    // ticks at 10 MHz give 3 ms. Theora decoding and the texture upload are outside the measured
    // span.
    m_decodeTimeMs = double(m_decodeTicks) * 1000.0 / double(timer->GetPerformanceFrequency());
    m_decodeTicks = 0;
}

void zulMoviePlayerTheora::Draw()
{
    zulRHIState* state = zulRHI::cState;
    state->SetDrawState(state->GetDrawState().SetClearColor(0.0f, 0.0f, 0.0f, 1.0f));
    state->Clear(RHICLEAR_COLOR);
    // The screen stays black until the first picture is uploaded; after that, passes without a new
    // one redraw the last.
    if (!m_bFrameReady || !m_planes[0])
        return;
    zulRenderUtils::SetOpaqueRaster();
    zulRenderUtils::ResetDepthStencil();
    // Units 0, 1 and 2 take Y, Cb and Cr. Counting down leaves unit 0 selected for the drawing
    // that follows.
    for (int unit = 2; unit >= 0; --unit)
    {
        state->SetTextureUnit(unit);
        state->BindTexture(m_planes[unit].Get());
    }
    if (zulRHIShader* yuv = s_yuvDisplay.Get())
        yuv->Bind();
    zulRenderDraw::DrawLetterboxedQuad(f32(m_planes[0]->m_width), f32(m_planes[0]->m_height));
    if (zulRHI::cShaders)
        zulRHI::cShaders->BindDefaultShader();
    if (developer.GetBool())
    {
        if (zul::cConsole)
            zul::cConsole->Draw();
        if (zulFont* font = zulFont::GetDefaultFont(16.0f))
        {
            static const u8 white[4] = {255, 255, 255, 255};
            char line[64];
            std::snprintf(line, sizeof line, "video time  %f", m_videoClock / 1000.0);
            zulFont::DrawString(font, line, 32, 32, 1.0f, white);
            std::snprintf(line, sizeof line, "audio time  %f", m_audioClock.load() / 1000.0);
            zulFont::DrawString(font, line, 32, 48, 1.0f, white);
            std::snprintf(line, sizeof line, "video count %i", m_queuedVideo.load());
            zulFont::DrawString(font, line, 32, 64, 1.0f, white);
            std::snprintf(line, sizeof line, "audio count %i", m_queuedAudio.load());
            zulFont::DrawString(font, line, 32, 80, 1.0f, white);
            std::snprintf(line, sizeof line, "decode time %fms", m_decodeTimeMs);
            zulFont::DrawString(font, line, 32, 96, 1.0f, white);
        }
    }
}

void zulMoviePlayerTheora::AttachAudioSource()
{
    zulAudioSource* source = zul::cAudio ? zul::cAudio->GetFreeSource() : nullptr;
    if (!source)
        return;
    // The null driver is the one audio driver; its sources drain an attached
    // stream buffer by buffer.
    auto* s = static_cast<zulAudioSourceNull*>(source);
    s->m_active.exchange(1);
    s->SetRelative(true);
    s->SetRolloff(0.0f);
    s->SetLooping(false);
    s->SetPosition(vecZero);
    // Four buffers go with the four entries of m_streamSlots, and the size is the most that one
    // stream read may ask for. At 44100 Hz in 16-bit stereo, 4 * 4096 bytes hold about 93 ms of
    // sound.
    s->m_bufferCount = 4;
    s->m_bufferSize = i32(kBlockSize);
    if (zulCvar* volume = Cvar_Find("snd_volume"))
        s->SetVolume(volume->GetFloat());
    for (zulStreamedAudio*& slot : m_streamSlots)
        slot = nullptr;
    s->m_ppStreamSlots = m_streamSlots;
    m_pAudioSource = s;
    // Stored last, so the source is fully set up by the time the driver can find a stream on it.
    s->m_pStream.store(&m_audioStream);
}

// May be called repeatedly, as Update() and StartVideoStream() both do at the end of a movie: the
// pointers cleared here leave a later call nothing to detach or delete.
void zulMoviePlayerTheora::ReleaseStreams()
{
    // The driver reads the stream under its mutex: once it is ours, no read
    // of this movie's sound is under way and none starts after the detach.
    zulScopedLock lock(zul::cAudio ? zul::cAudio->GetMutex() : nullptr);
    if (m_pAudioSource)
    {
        auto* s = static_cast<zulAudioSourceNull*>(m_pAudioSource);
        s->m_active.exchange(0);
        s->m_pStream.store(nullptr);
        s->Stop();
        m_pAudioSource = nullptr;
    }
    for (zulStreamedAudio*& slot : m_streamSlots)
    {
        delete slot;
        slot = nullptr;
    }
}

// Does nothing unless a movie has been started. The copy jobs and the background thread are both
// waited for before the upload buffer and textures go.
void zulMoviePlayerTheora::Stop()
{
    if (!m_bStarted)
        return;
    WaitForBatch();
    m_stop = 1;
    if (m_bHasAudio)
        ReleaseStreams();
    if (m_openFuture.IsValid())
        m_openFuture.Get();
    std::free(m_pUpload);
    m_pUpload = nullptr;
    for (auto& t : m_planes)
        t = nullptr;
    m_bPlaying = false;
    m_bFrameReady = false;
    m_bStarted = false;
}
