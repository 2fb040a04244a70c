// The engine's Ogg Theora movies (.ogv): the background thread finds the
// streams, reads the Theora and Vorbis headers and demultiplexes the file
// into video packets and sound blocks while this thread takes them as the
// playback loop and the audio thread would. A damaged file ends with the
// error set; nothing reads outside the file's pages or hangs.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tools/ogvwriter/ogvWriter.h"
#include "tools/sndwriter/codecWriter.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/movie/theora/movie_theora.h"

namespace
{
using Clock = std::chrono::steady_clock;

void Run(const u8* data, size_t size)
{
    zulfuzz::ScopedQuietApp quiet;
    const zultest::TempDir& dir = zulfuzz::Scratch();
    dir.Write("fuzz.ogv", std::string((const char*)data, size));
    const std::string oldBase = zf_basepath.GetString();
    zf_basepath.Set(dir.Path().c_str());
    static zulMoviePlayerTheora player;
    player.Reset();
    player.m_bStarted = true;
    player.m_bPlaying = true;
    player.m_openFuture = zulAsync(&zulTheoraMovieFile::OpenTheoraFile, "fuzz.ogv", &player);
    // Bounded well below the hang limit: a movie that never ends is stopped.
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    std::vector<u8> buffer(zulMoviePlayerTheora::kBlockSize);
    bool soundEnded = false;
    while (!player.m_openFuture.IsComplete() || player.m_queuedVideo > 0 || !soundEnded)
    {
        if (Clock::now() > deadline)
        {
            player.Stop();
            break;
        }
        zulMoviePlayerTheora::VideoPacket v;
        while (player.TakeVideoPacket(v))
        {
            if (v.packet.packet != v.bytes || v.width <= 0 || v.height <= 0)
                std::abort();
            std::free(v.bytes);
        }
        if (!soundEnded && !player.m_audioStream.Read(buffer.data(), buffer.size()))
            soundEnded = true;
        if (player.m_openFuture.IsComplete() && !player.m_bHasAudio)
            soundEnded = true;
        std::this_thread::yield();
    }
    player.m_openFuture.Get();
    zulMoviePlayerTheora::VideoPacket v;
    while (player.TakeVideoPacket(v))
        std::free(v.bytes);
    player.m_bStarted = false;
    player.Reset();
    zf_basepath.Set(oldBase.c_str());
}

std::string Movie(int frames, int fps, bool sound, int w, int h)
{
    std::vector<ogvw::Picture> pictures;
    for (int f = 0; f < frames; ++f)
    {
        ogvw::Picture p{w, h, std::vector<u8>(size_t(w * h)), std::vector<u8>(size_t(w * h / 4), 100),
                        std::vector<u8>(size_t(w * h / 4), 150)};
        for (int i = 0; i < w * h; ++i)
            p.y[size_t(i)] = u8((i % w) * 4 + f);
        pictures.push_back(p);
    }
    std::vector<float> pcm;
    if (sound)
        for (int i = 0; i < 22050 * frames / fps; ++i)
            for (int c = 0; c < 2; ++c)
                pcm.push_back(0.3f * std::sin(0.05f * float(i) * float(c + 1)));
    return ogvw::Write(pictures, fps, pcm, 22050, 2);
}

void Seeds(zulfuzz::Seeds& out)
{
    out.push_back(Movie(3, 10, true, 32, 32));
    out.push_back(Movie(4, 10, false, 16, 16));
    const std::vector<i32> pcm = SynthStereo(22050, 2000, 16);
    const std::vector<u8> song = VorbisWrite(std::vector<i16>(pcm.begin(), pcm.end()), 22050, 2);
    out.push_back(std::string(song.begin(), song.end()));
}
} // namespace

ZUL_FUZZ_TARGET(ogv, Run, Seeds)
