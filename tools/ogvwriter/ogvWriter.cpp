// Theora and Vorbis encoding into one Ogg stream.
#include "tools/ogvwriter/ogvWriter.h"

#include <map>
#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

namespace ogvw
{
namespace
{
// The page only points at memory owned by its stream, so both parts are copied out before the next
// call on that stream.
void append(std::string& out, const ogg_page& pg)
{
    out.append((const char*)pg.header, pg.header_len);
    out.append((const char*)pg.body, pg.body_len);
}
} // namespace

// Header pages go straight to the output, while data pages are first collected with their times
// and joined at the end. All pictures must have the size of the first, as it sets the encoder's
// frame and the strides for every plane. No pictures gives an empty string.
std::string Write(const std::vector<Picture>& pictures, int fps, const std::vector<float>& pcm, int rate,
                  int channels)
{
    std::string out;
    if (pictures.empty())
        return out;
    const int w = pictures[0].width, h = pictures[0].height;
    bool sound = !pcm.empty() && channels > 0;

    ogg_stream_state to, vo;
    // The two serial numbers must differ, since a reader tells the streams apart by them.
    ogg_stream_init(&to, 0x7E01);
    ogg_stream_init(&vo, 0x7E02);
    th_info ti;
    th_info_init(&ti);
    ti.frame_width = w;
    ti.frame_height = h;
    ti.pic_width = w;
    ti.pic_height = h;
    ti.fps_numerator = fps;
    ti.fps_denominator = 1;
    ti.pixel_fmt = TH_PF_420;
    ti.quality = 48;
    th_enc_ctx* te = th_encode_alloc(&ti);
    th_comment tc;
    th_comment_init(&tc);
    ogg_packet op;
    ogg_page pg;
    std::string headerPages;
    // The first Theora header alone on the first page, then the Vorbis one.
    if (th_encode_flushheader(te, &tc, &op) > 0)
    {
        ogg_stream_packetin(&to, &op);
        while (ogg_stream_flush(&to, &pg))
            append(out, pg);
    }
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    if (sound)
    {
        vorbis_info_init(&vi);
        vorbis_encode_init_vbr(&vi, channels, rate, 0.3f);
        vorbis_comment_init(&vc);
        vorbis_analysis_init(&vd, &vi);
        vorbis_block_init(&vd, &vb);
        ogg_packet h1, h2, h3;
        vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
        ogg_stream_packetin(&vo, &h1);
        while (ogg_stream_flush(&vo, &pg))
            append(out, pg);
        // These two headers wait in the stream until the remaining Theora headers are queued; they
        // are flushed below, after those.
        ogg_stream_packetin(&vo, &h2);
        ogg_stream_packetin(&vo, &h3);
    }
    while (th_encode_flushheader(te, &tc, &op) > 0)
        ogg_stream_packetin(&to, &op);
    while (ogg_stream_flush(&to, &pg))
        append(out, pg);
    // Flushing here ends the header pages, so the first sound data starts on a fresh page as
    // Vorbis in Ogg requires.
    if (sound)
        while (ogg_stream_flush(&vo, &pg))
            append(out, pg);

    // Data pages by their end time.
    std::multimap<double, std::string> pages;
    for (size_t i = 0; i < pictures.size(); i++)
    {
        const Picture& p = pictures[i];
        // Rows are packed without padding, so each stride equals its plane's width. The cast is
        // there because the library's plane type holds a non-const pointer.
        th_ycbcr_buffer buf = {{w, h, w, const_cast<u8*>(p.y.data())},
                               {w / 2, h / 2, w / 2, const_cast<u8*>(p.cb.data())},
                               {w / 2, h / 2, w / 2, const_cast<u8*>(p.cr.data())}};
        th_encode_ycbcr_in(te, buf);
        bool last = i + 1 == pictures.size();
        // The last picture is flagged so that the encoder marks its final packet as the end of the
        // stream.
        while (th_encode_packetout(te, last ? 1 : 0, &op) > 0)
        {
            ogg_stream_packetin(&to, &op);
            // Flushing after every packet, rather than waiting for a full page, gives each picture
            // its own time in the sorting below.
            while (ogg_stream_flush(&to, &pg))
            {
                std::string s;
                append(s, pg);
                pages.emplace(th_granule_time(te, ogg_page_granulepos(&pg)), s);
            }
        }
    }
    if (sound)
    {
        size_t frames = pcm.size() / channels, at = 0;
        const size_t step = 1024;
        for (;;)
        {
            // Sound goes in by blocks of at most 1024 sample frames: 2500 frames give 1024, 1024,
            // 452 and then 0.
            size_t n = frames - at < step ? frames - at : step;
            if (n)
            {
                float** buf = vorbis_analysis_buffer(&vd, (int)n);
                for (size_t i = 0; i < n; i++)
                    for (int c = 0; c < channels; c++)
                        buf[c][i] = pcm[(at + i) * channels + c];
            }
            // A count of 0 tells Vorbis that the input has ended, so this must also run on the
            // last, empty round; the loop below then drains what is left.
            vorbis_analysis_wrote(&vd, (int)n);
            at += n;
            while (vorbis_analysis_blockout(&vd, &vb) == 1)
            {
                // The packet argument is null because packets are fetched from the bitrate manager
                // instead.
                vorbis_analysis(&vb, nullptr);
                vorbis_bitrate_addblock(&vb);
                while (vorbis_bitrate_flushpacket(&vd, &op))
                {
                    ogg_stream_packetin(&vo, &op);
                    while (ogg_stream_pageout(&vo, &pg))
                    {
                        std::string s;
                        append(s, pg);
                        pages.emplace(vorbis_granule_time(&vd, ogg_page_granulepos(&pg)), s);
                    }
                }
            }
            if (n == 0)
                break;
        }
        // Packets still short of a full page are forced out here, or the end of the sound would be
        // lost.
        while (ogg_stream_flush(&vo, &pg))
        {
            std::string s;
            append(s, pg);
            pages.emplace(vorbis_granule_time(&vd, ogg_page_granulepos(&pg)), s);
        }
        // The block and the analysis state are cleared before the info they were set up from.
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
    }
    // The map runs in rising time and keeps equal keys in order of insertion, so a picture page
    // precedes a sound page of the same time.
    for (auto& p : pages)
        out += p.second;
    th_encode_free(te);
    th_comment_clear(&tc);
    th_info_clear(&ti);
    ogg_stream_clear(&to);
    ogg_stream_clear(&vo);
    return out;
}
} // namespace ogvw
