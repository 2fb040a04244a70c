// The Ogg movie player: demultiplexing and decoding on the movie thread,
// sound feeding and frame timing on the game thread.
#include "source/libraries/movie/av_movie.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vector>
#include <vorbis/codec.h>

#include "source/host/vdFile.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/snd/digivoice.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/threads.h"
#include "zulEngine/source/common/timer.h"

namespace
{
constexpr int kMaxStreams = 16;
constexpr int kChunkFrames = 16384;
// Decoding ahead stops at these while the other queue has enough to play.
constexpr size_t kMaxFrames = 64;
constexpr size_t kMaxChunks = 16;

// One decoded picture with its three planes packed back to back. The data pointers point into
// pixels, which must not be resized once they are set.
struct Frame
{
    std::vector<u8> pixels;
    // Seconds from the start of the movie, or -1 when the decoder gave no position; such a frame
    // counts as due as soon as the clock runs.
    float time;
    i32 width[3], height[3];
    u8* data[3];
};
// Interleaved float samples. frames counts the sample frames filled so far, which in the last
// chunk may be fewer than data has room for.
struct Chunk
{
    std::vector<float> data;
    i32 frames;
    bool end;
};
struct Stream
{
    int kind; // 0 new, 1 Vorbis, 2 Theora, 3 ignored
    int serial;
    ogg_stream_state state;
    bool headers_done;
};
} // namespace

// The lock guards the two queues, through which the threads exchange data. Codec, page and file
// state and current_chunk are worked on by the movie thread alone until av_movie_close has joined
// it.
struct AvMovieRecord
{
    AvMovieView view;
    zulThreadHandle thread;
    std::atomic<int> stop;
    i32 chunk_frames;
    // 0 until the first call of av_movie_sync_frame that finds sound played, or that needs none.
    u64 start_time;
    // Seconds the voice had already played when start_time was taken.
    float sound_start;
    bool end_fed;
    // Set once the picture's headers are read and no sound stream exists.
    std::atomic<bool> no_sound;
    Stream streams[kMaxStreams];
    Stream* theora;
    Stream* vorbis;
    int stream_count;
    th_info ti;
    th_comment tc;
    th_setup_info* setup;
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    bool vorbis_started;
    th_dec_ctx* ctx_th;
    ogg_page page;
    ogg_packet packet;
    // True while the current stream may still hold packets from the page last fed to it.
    bool page_pending;
    vdGameFile* file;
    i64 file_size;
    i64 file_pos;
    ogg_sync_state sync;
    Stream* current;
    Chunk* current_chunk;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Chunk*> chunks;
    std::deque<Frame*> frames;
};

u64 movie_clock_ms()
{
    static const u64 start = zulPlatform::cTimer->GetPerformanceCounter();
    zulPlatformTimer* t = zulPlatform::cTimer;
    return (u64)t->TicksToMS(t->GetPerformanceCounter() - start);
}

AvMovieView* av_movie_view(AvMovieRecord* m)
{
    return &m->view;
}

namespace
{
// Passes the chunk being filled to the game thread, which deletes it. With none in progress an
// empty chunk is made, so the end mark can always be sent. It takes the lock itself and must be
// called without it.
void queue_chunk(AvMovieRecord* m, bool end)
{
    Chunk* c = m->current_chunk ? m->current_chunk : new Chunk{{}, 0, false};
    c->end = end;
    m->current_chunk = nullptr;
    std::lock_guard<std::mutex> g(m->lock);
    m->chunks.push_back(c);
}

// Flushes the partly filled chunk as the last one. step calls this once at most, because it checks
// input_ended first.
void end_input(AvMovieRecord* m)
{
    m->view.input_ended = true;
    queue_chunk(m, true);
}

// Drains the packets of the current stream before fetching the next page, and reads more of the
// file when no whole page is buffered. False stands for the end of the file as well as for a
// failed read or buffer request; step ends the input in each case.
bool read_packet(AvMovieRecord* m)
{
    for (;;)
    {
        if (m->page_pending && m->current)
        {
            int r = ogg_stream_packetout(&m->current->state, &m->packet);
            if (r > 0)
                return true;
            if (r == 0)
                m->page_pending = false;
            else
                continue; // a gap in the stream: take the next packet
        }
        // Anything but 1 means there is no complete page yet, or that bytes were skipped to regain
        // sync; more input is read either way.
        while (ogg_sync_pageout(&m->sync, &m->page) != 1)
        {
            if (m->file_pos >= m->file_size)
                return false;
            char* buffer = ogg_sync_buffer(&m->sync, 4096);
            if (!buffer)
                return false;
            // The last read is cut to what remains: a file of 10000 bytes is read as 4096, 4096
            // and 1808.
            i64 want = m->file_size - m->file_pos < 4096 ? m->file_size - m->file_pos : 4096;
            size_t got = vd_fread(buffer, 1, (size_t)want, m->file);
            if (got == 0)
                return false;
            m->file_pos += (i64)got;
            ogg_sync_wrote(&m->sync, (long)got);
        }
        int serial = ogg_page_serialno(&m->page);
        Stream* s = nullptr;
        for (int i = 0; i < m->stream_count; i++)
            if (m->streams[i].serial == serial)
                s = &m->streams[i];
        if (!s)
        {
            if (m->stream_count == kMaxStreams)
                continue; // no room: the page of a further stream is ignored
            s = &m->streams[m->stream_count++];
            s->kind = 0;
            s->serial = serial;
            s->headers_done = false;
            ogg_stream_init(&s->state, serial);
        }
        ogg_stream_pagein(&s->state, &m->page);
        m->page_pending = true;
        m->current = s;
    }
}

// True when the packet was a header (or belongs to an ignored stream).
bool read_header(AvMovieRecord* m)
{
    Stream* s = m->current;
    if (s->kind == 0)
    {
        // The first packet of a stream decides its kind. Only the first Theora and the first
        // Vorbis stream are kept; later ones of the same sort become kind 3 and their packets are
        // dropped.
        if (!m->theora && th_decode_headerin(&m->ti, &m->tc, &m->setup, &m->packet) > 0)
        {
            s->kind = 2;
            m->theora = s;
        }
        else if (!m->vorbis && vorbis_synthesis_headerin(&m->vi, &m->vc, &m->packet) == 0)
        {
            s->kind = 1;
            m->vorbis = s;
        }
        else
            s->kind = 3;
        return true;
    }
    if (s->kind == 3)
        return true;
    if (s->headers_done)
        return false;
    if (s->kind == 2)
    {
        // 0 means the headers are complete and this packet is already picture data. The decoder is
        // therefore created here and false returned, so that step decodes this same packet.
        if (th_decode_headerin(&m->ti, &m->tc, &m->setup, &m->packet) != 0)
            return true;
        s->headers_done = true;
        m->ctx_th = th_decode_alloc(&m->ti, m->setup);
        if (!m->ctx_th)
        {
            // Returning true keeps step from decoding the packet; it then sees the failure and
            // ends the input.
            m->view.failed = true;
            return true;
        }
        int level = 0;
        // Level 0 switches the decoder's post-processing off.
        th_decode_ctl(m->ctx_th, TH_DECCTL_SET_PPLEVEL, &level, sizeof(level));
        m->view.frame_width = (i32)m->ti.frame_width;
        m->view.frame_height = (i32)m->ti.frame_height;
        return false;
    }
    // A packet refused as a header after the first one is taken as the first sound packet, and
    // goes on to decode_audio once the synthesis state is set up.
    if (vorbis_synthesis_headerin(&m->vi, &m->vc, &m->packet) == 0)
        return true;
    s->headers_done = true;
    if (vorbis_synthesis_init(&m->vd, &m->vi) != 0 || vorbis_block_init(&m->vd, &m->vb) != 0)
    {
        m->view.failed = true;
        return true;
    }
    m->vorbis_started = true;
    m->chunk_frames = kChunkFrames;
    return false;
}

// The planes belong to the decoder and change with the next packet, so they are copied. Copying
// row by row drops the stride padding, which lets av_movie_sync_frame index with the plain width.
void queue_frame(AvMovieRecord* m, th_ycbcr_buffer planes, ogg_int64_t granule)
{
    Frame* f = new Frame;
    size_t total = 0;
    for (int k = 0; k < 3; k++)
        total += (size_t)planes[k].width * planes[k].height;
    f->pixels.resize(total);
    size_t at = 0;
    for (int k = 0; k < 3; k++)
    {
        f->width[k] = planes[k].width;
        f->height[k] = planes[k].height;
        f->data[k] = f->pixels.data() + at;
        for (int r = 0; r < planes[k].height; r++)
            std::memcpy(f->data[k] + (size_t)r * planes[k].width, planes[k].data + (i64)r * planes[k].stride,
                        planes[k].width);
        at += (size_t)planes[k].width * planes[k].height;
    }
    f->time = granule < 0 ? -1.f : (float)th_granule_time(m->ctx_th, granule);
    std::lock_guard<std::mutex> g(m->lock);
    m->frames.push_back(f);
}

// Turns the decoder's separate channels into interleaved chunks of chunk_frames. With 16000 of
// 16384 frames filled and 1024 new ones, 384 complete and queue the chunk and 640 start the next.
void decode_audio(AvMovieRecord* m)
{
    float** pcm;
    int n;
    int channels = m->vi.channels;
    while ((n = vorbis_synthesis_pcmout(&m->vd, &pcm)) > 0)
    {
        int done = 0;
        while (done < n)
        {
            if (!m->current_chunk)
            {
                m->current_chunk =
                    new Chunk{std::vector<float>((size_t)m->chunk_frames * channels), 0, false};
            }
            Chunk* c = m->current_chunk;
            int take = m->chunk_frames - c->frames;
            if (take > n - done)
                take = n - done;
            for (int i = 0; i < take; i++)
                for (int ch = 0; ch < channels; ch++)
                    c->data[(size_t)(c->frames + i) * channels + ch] = pcm[ch][done + i];
            c->frames += take;
            done += take;
            if (c->frames == m->chunk_frames)
                queue_chunk(m, false);
        }
        // Marks the samples as consumed; without it the next pcmout would return the same ones and
        // the loop would not end.
        vorbis_synthesis_read(&m->vd, n);
    }
}

// Handles one packet at most, then updates the flags the game thread polls. Header packets stop at
// read_header; data packets go to the decoder of their stream.
void step(AvMovieRecord* m)
{
    if (!m->view.input_ended)
    {
        if (!read_packet(m))
            end_input(m);
        else if (!read_header(m))
        {
            if (m->current == m->theora && m->ctx_th)
            {
                ogg_int64_t granule = -1;
                int r = th_decode_packetin(m->ctx_th, &m->packet, &granule);
                // A duplicate frame carries no new picture, but it has its own time, so the
                // unchanged planes are queued again.
                if (r == 0 || r == TH_DUPFRAME)
                {
                    th_ycbcr_buffer planes;
                    if (th_decode_ycbcr_out(m->ctx_th, planes) == 0)
                        queue_frame(m, planes, granule);
                }
                else
                    m->view.failed = true;
            }
            else if (m->current == m->vorbis && m->vorbis_started)
            {
                m->view.has_sound = true;
                // A sound packet that cannot be decoded is passed over and the movie goes on,
                // unlike a bad picture packet, which sets failed.
                if (vorbis_synthesis(&m->vb, &m->packet) == 0)
                    vorbis_synthesis_blockin(&m->vd, &m->vb);
                decode_audio(m);
            }
        }
        // Ending the input after a failure also queues the end chunk and lets the thread go to
        // sleep.
        if (m->view.failed && !m->view.input_ended)
            end_input(m);
    }
    std::lock_guard<std::mutex> g(m->lock);
    // Ogg puts the first page of each stream ahead of all data pages, so once the picture's
    // headers are done a sound stream would already have been seen.
    bool noSound = m->theora && m->theora->headers_done && !m->vorbis;
    if (noSound)
        m->no_sound = true;
    // Stays set once reached. Playback waits for two frames and three chunks, or for whatever a
    // very short movie has queued by its end.
    if (!m->view.ready)
        m->view.ready = (m->frames.size() >= 2 && (m->chunks.size() >= 3 || noSound)) ||
                        (m->view.input_ended && (!m->frames.empty() || !m->chunks.empty()));
}

int movie_thread(void* data)
{
    AvMovieRecord* m = (AvMovieRecord*)data;
    while (!m->stop)
    {
        step(m);
        std::unique_lock<std::mutex> g(m->lock);
        // A queue at its limit does not stop decoding while the other is short: with 64 frames but
        // 2 chunks of a sound movie, the thread goes on so the sound does not run dry.
        auto full = [&]
        {
            bool enoughSound = m->chunks.size() >= 3 || !m->vorbis;
            return m->view.input_ended ||
                   ((m->frames.size() >= kMaxFrames || m->chunks.size() >= kMaxChunks) &&
                    m->frames.size() >= 2 && enoughSound);
        };
        // Woken by the pump and the frame sync after they take entries, and by av_movie_close.
        // After the end of input full() stays true, so the thread sleeps here until stop is set.
        m->wake.wait(g, [&] { return m->stop || !full(); });
    }
    return 0;
}

void free_queues(AvMovieRecord* m)
{
    std::lock_guard<std::mutex> g(m->lock);
    for (Chunk* c : m->chunks)
        delete c;
    for (Frame* f : m->frames)
        delete f;
    m->chunks.clear();
    m->frames.clear();
}
} // namespace

AvMovieRecord* av_movie_open_file(vdGameFile* file)
{
    if (!file)
        return nullptr;
    // The empty parentheses zero the plain members. Null pointers, zero counts and false flags are
    // what the first step and av_movie_close rely on.
    AvMovieRecord* m = new AvMovieRecord();
    m->file = file;
    m->view.smp_id = -1;
    m->view.pan = 64;
    m->view.volume = 127;
    vd_fseek(file, 0, SEEK_END);
    m->file_size = vd_ftell(file);
    vd_fseek(file, 0, SEEK_SET);
    ogg_sync_init(&m->sync);
    vorbis_info_init(&m->vi);
    vorbis_comment_init(&m->vc);
    th_info_init(&m->ti);
    th_comment_init(&m->tc);
    // The thread starts decoding at once, so the file size and all codec structures must be set up
    // before this.
    m->thread = zulPlatform::cThread->CreateThread("zthread_av_movie", m, movie_thread, 81920);
    if (!m->thread)
        zulPlatform::cApp->Error("Unable to create movie thread!");
    zulPlatform::cThread->SetPriority(m->thread, 2);
    return m;
}

AvMovieRecord* avMoviePrepare(const char* name)
{
    return av_movie_open_file(vd_fopen(name, 0, "rb"));
}

void av_movie_set_audio_volume(AvMovieRecord* m)
{
    // Without a voice there is nothing to apply yet; the pump calls this again when it opens one,
    // so values set earlier are not lost.
    if (m->view.smp_id < 0)
        return;
    snd_voice_params* p = &snd_params[m->view.smp_id];
    p->pan = (u8)m->view.pan;
    p->volume = (u8)m->view.volume;
    p->sound_number = 0;
    p->source = 0;
    snd_voice_apply_params(p);
}

// Runs on the game thread and moves chunks to the voice until the queue is empty or the voice has
// no free buffer. The voice is opened when the first chunk arrives.
void av_movie_pump_audio(AvMovieRecord* m)
{
    if (m->view.failed)
        m->view.playing = false;
    for (;;)
    {
        Chunk* c;
        {
            std::lock_guard<std::mutex> g(m->lock);
            if (m->chunks.empty())
                break;
            // Only looked at here, so it stays queued if the voice has no free buffer. The pointer
            // holds without the lock because the movie thread only appends.
            c = m->chunks.front();
        }
        if (m->no_sound || m->vi.channels <= 0)
        {
            // Only the end marker comes without a sound track.
            std::lock_guard<std::mutex> g(m->lock);
            m->chunks.pop_front();
            delete c;
            continue;
        }
        if (m->view.smp_id < 0)
        {
            int v = snd_play_sample(0, -1, nullptr);
            if (v < 0)
            {
                // No voice (no audio device, or every voice busy with a
                // higher priority): the pictures run on the movie clock
                // rather than waiting for a sound that never plays.
                m->no_sound = true;
                continue;
            }
            m->view.smp_id = v;
            snd_voice* voice = snd_voice_table[v];
            voice->src_channels = m->vi.channels;
            voice->src_rate = (i32)m->vi.rate;
            voice->src_format = 4;
            voice->reconfigure = 1;
            av_movie_set_audio_volume(m);
        }
        snd_voice* voice = snd_voice_table[m->view.smp_id];
        int buffer = snd_stream_free_buffer(voice);
        if (buffer < 0)
            break;
        {
            std::lock_guard<std::mutex> g(m->lock);
            m->chunks.pop_front();
        }
        m->wake.notify_one();
        // The size is in bytes, 4 for each float: a full stereo chunk is 16384 * 2 * 4 = 131072.
        snd_stream_put(voice, buffer, c->data.data(), c->frames * m->vi.channels * 4, c->end);
        if (c->end)
            m->end_fed = true;
        delete c;
    }
    // Playing ends once the last sound has been played out.
    if (m->end_fed && m->view.smp_id >= 0 && snd_voice_status(snd_voice_table[m->view.smp_id]) != 1)
        m->view.playing = false;
}

void av_movie_sync_frame(AvMovieRecord* m)
{
    bool sound = !m->no_sound;
    // A sound movie waits here until the pump has opened its voice or given up on sound.
    if (sound && m->view.smp_id < 0)
        return;
    if (m->start_time == 0)
    {
        float played = sound ? snd_stream_play_time(snd_voice_table[m->view.smp_id]) : 0.f;
        // The clock starts when the mixer has really played something, which keeps output delay
        // out of the picture timing.
        if (sound && played <= 0)
            return;
        m->sound_start = played;
        m->start_time = movie_clock_ms();
        // 0 means not started, and the movie clock can return 0 on its first use.
        if (m->start_time == 0)
            m->start_time = 1;
    }
    double t = (double)((i64)movie_clock_ms() - (i64)m->start_time) / 1000.0 + m->sound_start;
    if (t <= 0)
        return;
    Frame* due = nullptr;
    bool empty;
    {
        std::lock_guard<std::mutex> g(m->lock);
        // Takes out all frames due at least 0.1 s ago and keeps the newest. At t = 1.0 with frames
        // at 0.80, 0.84, 0.88 and 0.92, the first two are dropped, 0.88 is shown and 0.92 stays
        // queued.
        while (!m->frames.empty() && m->frames.front()->time <= t - 0.1)
        {
            delete due;
            due = m->frames.front();
            m->frames.pop_front();
        }
        empty = m->frames.empty();
    }
    m->wake.notify_one();
    // Without sound the movie ends when its last frame has been taken; with sound the pump
    // decides.
    if (!sound && empty && m->view.input_ended)
        m->view.playing = false;
    if (!due)
        return;
    GfxBitmap* target = m->view.target;
    i32 fw = m->view.frame_width, fh = m->view.frame_height;
    if (target && target->bits)
    {
        for (int k = 0; k < 3; k++)
        {
            int w = due->width[k], h = due->height[k];
            // sx is 1 for a plane of full size and 2 for one halved both ways, whose samples each
            // cover 2x2 pixels. A plane of twice the size is read at every second sample. With
            // other ratios the plane is skipped and its bytes in the target stay as they were.
            int sx = w == fw && h == fh ? 1 : (w * 2 == fw && h * 2 == fh ? 2 : 0);
            bool twice = w == fw * 2 && h == fh * 2;
            if (!sx && !twice)
                continue;
            for (int y = 0; y < fh && y < target->h; y++)
                for (int x = 0; x < fw && x < target->w; x++)
                {
                    u8 v = twice ? due->data[k][(size_t)(2 * y) * w + 2 * x]
                                 : due->data[k][(size_t)(y / sx) * w + x / sx];
                    // Plane k goes to byte k of each 4-byte pixel; the fourth byte is not touched.
                    target->bits[(size_t)y * target->row + 4 * x + k] = v;
                }
        }
    }
    delete due;
    if (m->view.frame_callback)
        m->view.frame_callback(m);
}

void av_movie_close(AvMovieRecord* m)
{
    if (!m)
        return;
    {
        // Under the lock, so the thread cannot miss it between its check and its wait.
        std::lock_guard<std::mutex> g(m->lock);
        m->stop = 1;
    }
    m->wake.notify_all();
    // The thread uses the file, the codecs and the queues until it returns, so nothing may be
    // freed before the join. A step in progress is finished first.
    zulPlatform::cThread->Join(m->thread);
    if (m->view.smp_id >= 0)
    {
        snd_voice* v = snd_voice_table[m->view.smp_id];
        snd_voice_notify_end(v);
        snd_voice_release(v);
        m->view.smp_id = -1;
    }
    m->view.playing = false;
    free_queues(m);
    // A partly filled chunk is in neither queue, so free_queues does not reach it.
    delete m->current_chunk;
    for (int i = 0; i < m->stream_count; i++)
        ogg_stream_clear(&m->streams[i].state);
    th_setup_free(m->setup);
    if (m->ctx_th)
        th_decode_free(m->ctx_th);
    // The block and synthesis state exist only after their init succeeded. They are cleared before
    // vorbis_info, which the synthesis state refers to.
    if (m->vorbis_started)
    {
        vorbis_block_clear(&m->vb);
        vorbis_dsp_clear(&m->vd);
    }
    vorbis_comment_clear(&m->vc);
    vorbis_info_clear(&m->vi);
    th_info_clear(&m->ti);
    th_comment_clear(&m->tc);
    ogg_sync_clear(&m->sync);
    // The movie has owned the file since av_movie_open_file.
    vd_fclose(m->file);
    delete m;
}
