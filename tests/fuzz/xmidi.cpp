// XMIDI music files: a lone FORM or a CAT of forms with their timbre and
// branch chunks, registered with the sequencer (xmidi_seq_register), then
// played by its 120 Hz service. A damaged file is refused at registration;
// a registered one plays without reading outside the file or hanging.
#include <vector>

#include "source/libraries/snd/ail/xmidi.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tools/sndwriter/xmiWriter.h"

namespace
{
// The first byte is the sequence number in a CAT, the rest the file.
void Run(const u8* data, size_t size)
{
    if (size < 1)
        return;
    zulfuzz::ScopedQuietApp quiet;
    static bool ready = false;
    if (!ready)
    {
        xmidi_reset_hooks();
        xmidi_settings = XmidiSettings{2, 10, 9, 100};
        ready = true;
    }
    xmidi_init_driver(0, 0x220, 5, 1, 666);
    std::vector<u8> file(data + 1, data + size); // exactly the file, for the sanitizer
    static xmidi_sequence rec;
    u8 values[128] = {};
    const i32 handle = xmidi_seq_register(0, file.data(), (u32)file.size(), data[0] % 4, &rec, values);
    if (handle >= 0)
    {
        xmidi_seq_start(0, handle);
        for (int k = 0; k < 240; ++k)
            xmidi_service();
        xmidi_seq_branch(0, handle, 1);
        xmidi_service();
        xmidi_seq_stop(0, handle);
        xmidi_seq_release(0, handle);
    }
    xmidi_shutdown_driver(0, 0);
}

void Seeds(zulfuzz::Seeds& out)
{
    XmiStream a;
    a.Program(1, 5);
    a.Tempo(500000);
    a.TimeSignature(4, 2);
    a.Note(1, 60, 100, 30);
    a.Controller(1, 7, 90);
    a.Wait(10);
    const u32 branch = a.Offset();
    a.Bend(1, 0x2100);
    a.Aftertouch(1, 60, 20);
    a.ChannelPressure(1, 30);
    a.Controller(1, 116, 2); // loop start
    a.Note(2, 64, 80, 5);
    a.Wait(6);
    a.Controller(1, 117, 127); // loop end
    a.Long(0xF0, {0x41, 0x10, 0x42, 0xF7});
    a.Meta(0x01, {'h', 'i'});
    a.Wait(20);
    a.End();
    XmiSequence q;
    q.events = a.Bytes();
    q.timbres = {{5, 0}, {7, 1}};
    q.branches = {{1, branch}};
    XmiStream b;
    b.Note(9, 36, 127, 2);
    b.Wait(3);
    b.End();
    XmiSequence r;
    r.events = b.Bytes();
    auto add = [&out](u8 sequence, const std::vector<u8>& file)
    { out.push_back(std::string(1, char(sequence)) + std::string(file.begin(), file.end())); };
    add(0, XmiWriteForm(q));
    add(0, XmiWriteForm(r));
    add(1, XmiWriteCat({q, r}));
}
} // namespace

ZUL_FUZZ_TARGET(xmidi, Run, Seeds)
