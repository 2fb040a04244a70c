// Linux has no MIDI-out device here: nothing opens, every message is dropped
// as with a closed device. Players choose an FM music driver instead.
#include "zulEngine/source/platform/midiOut.h"

namespace
{
class zulPlatformMidiOutNone : public zulPlatformMidiOut
{
public:
    bool IsService() const override { return false; }
    int GetDeviceCount() override { return 0; }
    bool GetDeviceName(int, char*, int) override { return false; }
    bool Open(int) override { return false; }
    void Close() override {}
    bool IsOpen() override { return false; }
    int ShortMessage(u32) override { return 1; }
    int LongMessage(const u8*, u32) override { return 1; }
};
zulPlatformMidiOutNone s_midiOut;
} // namespace

zulPlatformMidiOut* zulPlatform::cMidiOut = &s_midiOut;
