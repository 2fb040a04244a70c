// The Windows multimedia MIDI-out device with its one long-message header
// over a 1024-byte buffer, prepared while the device is open.
#include <cstring>

#include "zulEngine/source/platform/midiOut.h"
#include "zulEngine/source/platform/windows/winHeaders.h"

#include <mmsystem.h>

namespace
{
class zulPlatformMidiOutWindows : public zulPlatformMidiOut
{
public:
    int GetDeviceCount() override { return (int)midiOutGetNumDevs(); }

    bool GetDeviceName(int index, char* name, int size) override
    {
        // The count is asked of the system on each call, so an index is checked against the
        // devices present now; with two devices 0 and 1 pass.
        if (index < 0 || index >= GetDeviceCount() || !name || size <= 0)
            return false;
        MIDIOUTCAPSA caps;
        if (midiOutGetDevCapsA((UINT_PTR)index, &caps, sizeof(caps)) != MMSYSERR_NOERROR)
            return false;
        // strncpy writes no terminator when the name fills the space, hence the explicit zero
        // below; a size of 8 keeps at most 7 characters.
        std::strncpy(name, caps.szPname, (size_t)size - 1);
        name[size - 1] = 0;
        return true;
    }

    bool Open(int device) override
    {
        // An open device stays as it is: the argument is ignored until Close has run.
        if (m_device)
            return true;
        // A negative number selects the system's MIDI mapper instead of a numbered device.
        UINT id = device < 0 ? MIDI_MAPPER : (UINT)device;
        if (midiOutOpen(&m_device, id, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        {
            // Null is the mark of a closed device that the other methods test, so a failed open
            // must restore it.
            m_device = nullptr;
            return false;
        }
        std::memset(&m_header, 0, sizeof(m_header));
        m_header.lpData = (LPSTR)m_buffer;
        m_header.dwBufferLength = sizeof(m_buffer);
        midiOutPrepareHeader(m_device, &m_header, sizeof(m_header));
        return true;
    }

    void Close() override
    {
        if (!m_device)
            return;
        // The order matters: the reset hands back a buffer still playing, which could not be
        // unprepared while queued, and the header must be unprepared while the device handle is
        // valid.
        midiOutReset(m_device);
        midiOutUnprepareHeader(m_device, &m_header, sizeof(m_header));
        midiOutClose(m_device);
        m_device = nullptr;
    }

    bool IsOpen() override { return m_device != nullptr; }

    int ShortMessage(u32 message) override
    {
        if (!m_device)
            return MMSYSERR_INVALHANDLE;
        return (int)midiOutShortMsg(m_device, message);
    }

    int LongMessage(const u8* bytes, u32 length) override
    {
        if (!m_device)
            return MMSYSERR_INVALHANDLE;
        // A message has to fit the one prepared buffer whole; it is refused rather than split.
        if (length > sizeof(m_buffer))
            return MMSYSERR_INVALPARAM;
        // The header keeps pointing at m_buffer, so the caller's bytes are not needed after the
        // call.
        std::memcpy(m_buffer, bytes, length);
        m_header.dwBytesRecorded = length;
        return (int)midiOutLongMsg(m_device, &m_header, sizeof(m_header));
    }

private:
    HMIDIOUT m_device = nullptr;
    MIDIHDR m_header;
    u8 m_buffer[ZUL_MIDI_LONG_BUFFER];
};
zulPlatformMidiOutWindows s_midiOut;
} // namespace

zulPlatformMidiOut* zulPlatform::cMidiOut = &s_midiOut;
