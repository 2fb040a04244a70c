// The MIDI-out device service: what every body must do, with or without a
// device behind it (Linux has none; neither has Wine).
#include <gtest/gtest.h>
#include <vector>

#include "zulEngine/source/platform/midiOut.h"

TEST(MidiOut, ClosedDeviceRefusesMessages)
{
    zulPlatformMidiOut* out = zulPlatform::cMidiOut;
    out->Close();
    EXPECT_FALSE(out->IsOpen());
    EXPECT_NE(out->ShortMessage(0x7F3C90), 0);
    u8 sysex[3] = {0xF0, 0x7E, 0xF7};
    EXPECT_NE(out->LongMessage(sysex, 3), 0);
    char name[64];
    EXPECT_FALSE(out->GetDeviceName(-1, name, sizeof(name)));
    EXPECT_FALSE(out->GetDeviceName(out->GetDeviceCount(), name, sizeof(name)));
}

TEST(MidiOut, OpenSendAndClose)
{
    zulPlatformMidiOut* out = zulPlatform::cMidiOut;
    if (out->GetDeviceCount() == 0)
    {
        // No device: nothing opens, not even the default one.
        EXPECT_FALSE(out->Open(ZUL_MIDI_MAPPER));
        EXPECT_FALSE(out->IsOpen());
        return;
    }
    ASSERT_TRUE(out->Open(ZUL_MIDI_MAPPER));
    EXPECT_EQ(out->ShortMessage(0x0079B0), 0); // reset all controllers, channel 1
    std::vector<u8> big(ZUL_MIDI_LONG_BUFFER + 1, 0);
    big[0] = 0xF0;
    EXPECT_NE(out->LongMessage(big.data(), (u32)big.size()), 0);
    out->Close();
    EXPECT_FALSE(out->IsOpen());
}
