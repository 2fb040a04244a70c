// FM timbre banks ("kor.ad"): the directory walk that finds a sequence's
// timbres, their installation into the FM driver's cache and notes played
// with them. The bank's directory and sizes are untrusted: the walk stays
// inside the file and a timbre is never read past its end.
#include <string>
#include <vector>

#include "source/libraries/snd/ail/sndtimer.h"
#include "source/libraries/snd/ail/xmidi.h"
#include "source/libraries/snd/audio_interface.h"
#include "source/libraries/tw/datapath.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tools/sndwriter/xmiWriter.h"

namespace
{
// The sequence asks for these {patch, bank} pairs and plays a note with each.
const std::vector<std::pair<u8, u8>> kWanted = {{1, 0}, {2, 0}, {5, 1}, {0, 127}};

// The input is the bank file.
void Run(const u8* data, size_t size)
{
    zulfuzz::ScopedQuietApp quiet;
    const zultest::TempDir& dir = zulfuzz::Scratch();
    dir.Write("music/kor.ad", std::string((const char*)data, size));
    Datapath* music = datapath_find("music");
    datapath_clear(music);
    datapath_add_one(music, 1, dir.File("music").c_str());

    snd_timers_clear();
    xmidi_clear_registry();
    music_driver_set("opl3"); // no mixer open: no chip, but the FM driver runs
    midi_startup();
    music_set_prefix("kor");
    load_timbre_bank();
    static std::vector<u8> file;
    if (file.empty())
    {
        XmiStream s;
        for (size_t k = 0; k < kWanted.size(); k++)
        {
            s.Controller((u8)(k + 1), 114, kWanted[k].second); // bank select
            s.Program((u8)(k + 1), kWanted[k].first);
            s.Note((u8)(k + 1), (u8)(48 + 7 * k), 100, 6);
        }
        s.Wait(12);
        s.End();
        XmiSequence q;
        q.events = s.Bytes();
        q.timbres = kWanted;
        file = XmiWriteForm(q);
    }
    const int slot = music_driver_slot;
    xmidi_sequence rec;
    const int h = xmidi_proc<XmidiRegisterFn>(slot, XMIDI_SEQ_REGISTER)(slot, file.data(), (u32)file.size(),
                                                                        0, &rec, nullptr);
    if (h >= 0)
    {
        xmidi_service_timbres(h);
        xmidi_proc<XmidiHandleFn>(slot, XMIDI_SEQ_START)(slot, h);
        auto service = xmidi_proc<XmidiServiceFn>(slot, XMIDI_SERVICE);
        for (int k = 0; k < 20 && service; k++)
            service();
        xmidi_proc<XmidiHandleFn>(slot, XMIDI_SEQ_STOP)(slot, h);
        xmidi_proc<XmidiHandleFn>(slot, XMIDI_SEQ_RELEASE)(slot, h);
    }
    midi_shutdown();
    free_timbre_bank();
    music_set_prefix("");
    snd_timers_clear();
    xmidi_clear_registry();
    datapath_clear(music);
}

void Seeds(zulfuzz::Seeds& out)
{
    const std::vector<u8> two = FmTimbre2(0, FmOperator{0x20, 0x3F, 0xF0, 0x0F, 0x00}, 0x01,
                                          FmOperator{0x21, 0x00, 0xF0, 0x04, 0x00});
    const std::vector<u8> four = FmTimbre4(
        -12, FmOperator{0x01, 0x10, 0xF2, 0x33, 0x01}, 0x0E, FmOperator{0x21, 0x00, 0xA0, 0x44, 0x02},
        FmOperator{0x02, 0x08, 0xF1, 0x22, 0x00}, FmOperator{0x22, 0x04, 0xB3, 0x55, 0x03});
    auto add = [&out](const std::vector<FmBankEntry>& entries)
    {
        const std::vector<u8> bank = FmWriteBank(entries);
        out.push_back(std::string(bank.begin(), bank.end()));
    };
    add({{1, 0, two}, {2, 0, four}});
    add({{1, 0, two}, {2, 0, two}, {5, 1, four}, {0, 127, two}});
    add({{5, 1, four}});
}
} // namespace

ZUL_FUZZ_TARGET(timbres, Run, Seeds)
