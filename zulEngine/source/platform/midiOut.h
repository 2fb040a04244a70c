// MIDI output device: the one MIDI-out port of the program. The game loop
// opens and closes it; the music output's "zthread_midi" sends short and
// long messages through it. Windows plays through the multimedia MIDI-out
// device; Linux has no device (count 0, Open fails) and drops messages as a
// closed device does. Tests swap zulPlatform::cMidiOut for a recording double.
//
// Usage:
//   if (zulPlatform::cMidiOut->Open(ZUL_MIDI_MAPPER)) ...
//   zulPlatform::cMidiOut->ShortMessage(0x90 | 60 << 8 | 100 << 16);
//   zulPlatform::cMidiOut->Close();
#pragma once
#include "zulEngine/source/common/ztypes.h"

// The system's default device (the mapper on Windows).
constexpr int ZUL_MIDI_MAPPER = -1;
// Bytes a long message may hold, status byte included.
constexpr u32 ZUL_MIDI_LONG_BUFFER = 1024;

class zulPlatformMidiOut
{
public:
    virtual ~zulPlatformMidiOut() {}
    // False where the target has no MIDI-out service at all (not merely no
    // device): nobody opens it then, and no failure is reported.
    virtual bool IsService() const { return true; }
    virtual int GetDeviceCount() = 0;
    // False for an index outside 0..count-1; the name is cut to fit.
    virtual bool GetDeviceName(int index, char* name, int size) = 0;
    // Opens a device (or ZUL_MIDI_MAPPER) and prepares the long-message
    // header over its 1024-byte buffer. False when it cannot be opened.
    virtual bool Open(int device) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    // status | data1 << 8 | data2 << 16. 0 when sent, else the device's error.
    virtual int ShortMessage(u32 message) = 0;
    // Copies bytes (status first) into the long-message buffer and sends it.
    // Refused (non-zero) when closed or longer than ZUL_MIDI_LONG_BUFFER.
    virtual int LongMessage(const u8* bytes, u32 length) = 0;
};

namespace zulPlatform
{
extern zulPlatformMidiOut* cMidiOut;
}
