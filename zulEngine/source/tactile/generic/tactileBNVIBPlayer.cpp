// BNVIB parsing, the file cache, the time-based sample feed, and the SDL
// haptic device and player with their factories.
#include "zulEngine/source/tactile/generic/tactileBNVIBPlayer.h"
#include "zulEngine/source/tactile/bind.h"

#include <SDL.h>

#include <cstring>

#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/sdl/inputSDL.h"
#include "zulEngine/source/common/timer.h"

// Read only when a pattern starts, so switching it off does not stop one already playing.
static zulCvar g_vibration(zulCvar::kListed, "g_vibration", "1", "Allow haptic vibrations",
                           CVF_BOOL | CVF_ARCHIVE);
// Read again for each batch of samples, so a change is felt in patterns already playing.
static zulCvar g_vibrationVolume(zulCvar::kListed, "g_vibrationVolume", "0.5f", "Haptic vibration intensity",
                                 CVF_FLOAT | CVF_ARCHIVE, 0.0f, 1.0f, true);

namespace
{
// The files read so far, for the process's life; freed at exit.
struct FileCacheOwner
{
    zulTMap<zulVibrationFile*, zulStr> files;
    ~FileCacheOwner()
    {
        // Each record and its bytes were allocated separately in zulVibration_ReadFile, the bytes
        // with new[].
        for (auto& node : files)
        {
            delete[] node.value->data;
            delete node.value;
        }
    }
};

zulTMap<zulVibrationFile*, zulStr>& FileCache()
{
    static FileCacheOwner cache;
    return cache.files;
}

// Puts the bytes together lowest first, so neither the host's byte order nor the alignment of p
// matters. Bytes 1, 2, 0, 0 give 1 + 512 = 513.
u32 ReadU32(const u8* p)
{
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

u16 ReadU16(const u8* p)
{
    return u16(p[0] | (p[1] << 8));
}

f32 Clamp(f32 v, f32 lo, f32 hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Without a timer the time stands at 0, so no time elapses and patterns do not advance.
i64 NowMS()
{
    return zulPlatform::cTimer ? zulPlatform::cTimer->GetMS() : 0;
}
} // namespace

// Returns the cache's own record, which callers share and must not delete. It stays valid until
// the cache is destroyed at exit.
zulVibrationFile* zulVibration_ReadFile(const char* name)
{
    if (!name)
        return nullptr;
    auto& cache = FileCache();
    // Only successful reads are stored, so a file that could not be read is tried again on the
    // next call.
    if (auto* node = cache.Find(name))
        return node->value;
    void* data = nullptr;
    const i64 size = zul::cPakFile ? zul::cPakFile->ReadFile(name, &data, zulTag_Auto) : -1;
    if (size < 0 || !data)
        return nullptr;
    auto* file = new zulVibrationFile;
    file->name = name;
    file->size = (u64)size;
    // An empty file still gets a one-byte block; Parse later refuses it by its size.
    file->data = new u8[size > 0 ? (size_t)size : 1];
    std::memcpy(file->data, data, (size_t)size);
    // The package buffer goes back to the tagged allocator it was asked from. The cache keeps its
    // own new[] copy, which FileCacheOwner can free.
    zulTaggedMemory::Free(data, __FILE__, __LINE__);
    cache.Add(zulStr(name), file);
    return file;
}

// The header size decides where the rest lies: the data size is at 4 + headerSize and the samples
// at 8 + headerSize. With a header of 12, that is offsets 16 and 20.
bool zulTactileBNVIBData::Parse(const u8* bytes, u64 size, const char** reason)
{
    // Clears the samples, so a refused file leaves none behind. Header fields read before the
    // failure keep their values.
    auto fail = [&](const char* why)
    {
        if (reason)
            *reason = why;
        valid = false;
        samples.Clear();
        return false;
    };
    // The smallest layout is 12 bytes: the header size, a 4-byte header and the data size.
    // Anything shorter could not be read this far.
    if (!bytes || size < 12)
        return fail("shorter than 12 bytes");
    headerSize = ReadU32(bytes);
    if (headerSize != 4 && headerSize != 12 && headerSize != 16)
        return fail("header size is not 4, 12 or 16");
    // The data size follows the header: the file must reach past it.
    if (size < 8 + (u64)headerSize)
        return fail("file ends inside the header");
    format = ReadU16(bytes + 4);
    rate = ReadU16(bytes + 6);
    if (format != 3)
        return fail("format is not 3");
    if (rate != 200)
        return fail("sample rate is not 200");
    // The header size alone tells which optional fields follow: 4 has none, 12 adds the loop
    // points and 16 the interval too.
    hasLoop = headerSize >= 12;
    hasInterval = headerSize == 16;
    if (hasLoop)
    {
        loopStart = ReadU32(bytes + 8);
        loopEnd = ReadU32(bytes + 12);
    }
    if (hasInterval)
        loopInterval = ReadU32(bytes + 16);
    dataSize = ReadU32(bytes + 4 + headerSize);
    // A sample takes 4 bytes, and refusing 0 means that valid data holds at least one sample.
    if (dataSize == 0 || dataSize % 4 != 0)
        return fail("data size is 0 or not a multiple of 4");
    // The sum is made in 64 bits. In 32 bits a data size of 0xFFFFFFFC with a header of 4 would
    // wrap to 8 and pass. Extra bytes after the data are accepted.
    if (size < 8 + (u64)headerSize + dataSize)
        return fail("file is shorter than its data size");
    const u8* p = bytes + 8 + headerSize;
    samples.Clear();
    for (u32 i = 0; i < dataSize / 4; ++i)
        samples.Add(ReadU32(p + 4 * i));
    valid = true;
    return true;
}

// --- device ---------------------------------------------------------------

zulVibrationDeviceHandleSDL::~zulVibrationDeviceHandleSDL()
{
    if (m_haptic)
        Close();
}

// Reports nothing back: a pad of another kind or one without haptics just leaves the handle not
// working, which IsWorking tells.
void zulVibrationDeviceHandleSDL::Open(zulGamepadHandle* pad)
{
    auto* sdl = dynamic_cast<zulGamepadHandleSDL*>(pad);
    if (!sdl)
        return;
    SDL_Joystick* joystick = reinterpret_cast<SDL_Joystick*>(sdl->joystick);
    // Kept even if no haptic device opens below, so the handle can still be matched to its
    // controller.
    m_instanceId = joystick ? SDL_JoystickInstanceID(joystick) : -1;
    m_slot = sdl->slot;
    if (joystick && SDL_JoystickIsHaptic(joystick) == 1)
        m_haptic = SDL_HapticOpenFromJoystick(joystick);
    if (!m_haptic)
        return;
    // The left/right effect is preferred because it drives the two motors separately; simple
    // rumble, with one strength, is the fallback.
    if (SDL_HapticQuery(m_haptic) & SDL_HAPTIC_LEFTRIGHT)
    {
        SDL_HapticEffect effect;
        std::memset(&effect, 0, sizeof(effect));
        effect.type = SDL_HAPTIC_LEFTRIGHT;
        // The effect runs without end and starts with both magnitudes at 0. From then on
        // UpdateEffect only changes the magnitudes and never has to start it again.
        effect.leftright.length = SDL_HAPTIC_INFINITY;
        m_effectId = SDL_HapticNewEffect(m_haptic, &effect);
        if (m_effectId >= 0)
            SDL_HapticRunEffect(m_haptic, m_effectId, 1);
        m_rumbleMode = false;
    }
    else if (SDL_HapticRumbleSupported(m_haptic) == SDL_TRUE && SDL_HapticRumbleInit(m_haptic) == 0)
        m_rumbleMode = true;
}

void zulVibrationDeviceHandleSDL::Close()
{
    if (m_haptic)
    {
        // The rumble or effect has to be ended while the device is still open, so this precedes
        // SDL_HapticClose.
        if (m_rumbleMode)
            SDL_HapticRumbleStop(m_haptic);
        else if (m_effectId >= 0)
            SDL_HapticDestroyEffect(m_haptic, m_effectId);
        SDL_HapticClose(m_haptic);
    }
    // With the fields reset, a second Close, or the destructor after it, does nothing more.
    m_rumbleMode = false;
    m_effectId = -1;
    m_haptic = nullptr;
    m_instanceId = -1;
}

bool zulVibrationDeviceHandleSDL::MatchesDeviceIndex(int deviceIndex)
{
    // A device index shifts as controllers come and go, while the instance id lasts for the
    // connection. SDL answers -1 for a bad index, so without the first test a closed handle would
    // match it.
    return m_instanceId != -1 && m_instanceId == SDL_JoystickGetDeviceInstanceID(deviceIndex);
}

bool zulVibrationDeviceHandleSDL::MatchesGamepad(zulGamepadHandle* pad)
{
    auto* sdl = dynamic_cast<zulGamepadHandleSDL*>(pad);
    return sdl && sdl->joystick &&
           SDL_JoystickInstanceID(reinterpret_cast<SDL_Joystick*>(sdl->joystick)) == m_instanceId;
}

bool zulVibrationDeviceHandleSDL::IsWorking() const
{
    // An open device is not enough: either the effect was created or rumble was initialised.
    return m_haptic && (m_effectId >= 0 || m_rumbleMode);
}

bool zulVibrationDeviceHandleSDL::CanPause() const
{
    return m_haptic && (SDL_HapticQuery(m_haptic) & SDL_HAPTIC_PAUSE);
}

void zulVibrationDeviceHandleSDL::RumblePlay(f32 strength, u32 ms)
{
    if (m_haptic)
        SDL_HapticRumblePlay(m_haptic, strength, ms);
}

void zulVibrationDeviceHandleSDL::RumbleStop()
{
    if (m_haptic)
        SDL_HapticRumbleStop(m_haptic);
}

void zulVibrationDeviceHandleSDL::UpdateEffect(u16 large, u16 small)
{
    // The magnitudes are remembered even when there is no effect to send them to.
    m_large = large;
    m_small = small;
    if (!m_haptic || m_effectId < 0)
        return;
    SDL_HapticEffect effect;
    std::memset(&effect, 0, sizeof(effect));
    effect.type = SDL_HAPTIC_LEFTRIGHT;
    effect.leftright.length = SDL_HAPTIC_INFINITY;
    effect.leftright.large_magnitude = large;
    effect.leftright.small_magnitude = small;
    // The effect is already running, so the new magnitudes take hold without a restart.
    SDL_HapticUpdateEffect(m_haptic, m_effectId, &effect);
}

void zulVibrationDeviceHandleSDL::HapticPause()
{
    if (m_haptic)
        SDL_HapticPause(m_haptic);
}

void zulVibrationDeviceHandleSDL::HapticUnpause()
{
    if (m_haptic)
        SDL_HapticUnpause(m_haptic);
}

// --- generic player ---------------------------------------------------------

void zulTactileGenericBNVIBPlayer::Pause(bool on)
{
    // Only the change from paused to running resets the times. Doing it on a repeated Pause(false)
    // would throw away the time since the last update. Without the reset, a pause of two seconds
    // would skip about 400 samples.
    if (m_paused && !on)
    {
        // Time spent paused does not count towards the patterns.
        const i64 now = NowMS();
        for (Playback& p : m_play)
            p.lastMS = now;
    }
    m_paused = on;
}

void zulTactileGenericBNVIBPlayer::Update()
{
    if (m_paused)
        return;
    const i32 tic = zulVibration::CurrentTic();
    // A negative tic means there is none to go by, and every call counts. Otherwise one update is
    // made per tic; a repeated call returns before touching the clocks, so its time is counted at
    // the next tic.
    if (tic >= 0)
    {
        if (tic == m_lastTic)
            return;
        m_lastTic = tic;
    }
    const i64 now = NowMS();
    for (int c = 0; c < CHANNEL_MAX; ++c)
    {
        Playback& p = m_play[c];
        if (!p.data)
            continue;
        // One step per update: the samples due since the last one.
        if (p.position < p.end)
        {
            // A clock that went backwards counts as no time passed.
            const i64 elapsed = now - p.lastMS > 0 ? now - p.lastMS : 0;
            // Fixed point with 16 fraction bits: 13107 / 65536 is about 0.2 samples per
            // millisecond, the 200 per second that Parse insists on. For 16 ms the step is 209712,
            // which is 3 whole samples and 13104 left over.
            const u64 step = (u64)elapsed * 13107u;
            const u64 left = p.end - p.position;
            const u64 n = (step >> 16) < left ? (step >> 16) : left;
            if (n > 0)
                FeedSamples(c, p.data->samples.Data() + p.position, (u32)n);
            p.lastMS = now;
            // The remainder carries over, so the position keeps pace with the clock. At 16 ms per
            // update it moves 3 samples five times, and in the sixth the saved remainders make it
            // 4.
            const u64 total = step + p.fraction;
            const u64 advance = total >> 16;
            // The comparison is made in 64 bits before narrowing, so a long gap ends the pattern
            // instead of wrapping the position.
            p.position = advance >= left ? p.end : p.position + (u32)advance;
            p.fraction = (u32)(total & 0xFFFF);
        }
        // The channel is freed before ApplyToDevice runs, so the update that finishes the last
        // pattern also silences the device.
        if (p.position >= p.end)
            p.data = nullptr;
    }
    // Called even with no pattern left, since this is what quiets the device after StopChannel.
    ApplyToDevice();
}

// --- SDL player -------------------------------------------------------------

zulVibrationPlayerSDL::~zulVibrationPlayerSDL()
{
    // The cache owns the parsed data; the playbacks only point into it.
    for (auto& node : m_cache)
        delete node.value;
    m_cache.Clear();
}

// Files that fail to parse are cached too, marked invalid, so the warning appears once per name
// and not on each Play.
zulTactileBNVIBData* zulVibrationPlayerSDL::Parsed(const char* name, const zulVibrationFile& file)
{
    if (auto* node = m_cache.Find(name))
        return node->value;
    auto* data = new zulTactileBNVIBData;
    const char* reason = "";
    if (!data->Parse(file.data, file.size, &reason))
        zulPlatform::cApp->Warning("zulVibrationPlayerSDL::Play(%s) - Invalid BNVIB file: %s\n", name,
                                   reason);
    m_cache.Add(zulStr(name), data);
    return data;
}

// Gives back the channel, or -1 if the request was turned down. A file that does not parse still
// gives the channel, so the result alone does not prove that a pattern started.
int zulVibrationPlayerSDL::Play(const char* name, int channel)
{
    if (!g_vibration.GetBool() || !m_device || !m_device->IsWorking())
        return -1;
    if (!zulPlatform::cInput || !zulPlatform::cInput->GamepadHadActivity(m_device->GetSlot(), 2))
        return -1;
    const zulVibrationFile* file = zulVibration_ReadFile(name);
    if (!file)
        return -1;
    zulTactileBNVIBData* data = Parsed(name, *file);
    const bool inRange = channel >= CHANNEL_WEAPON && channel < CHANNEL_MAX;
    if (data->valid)
        zulAssert(channel >= CHANNEL_WEAPON && channel < CHANNEL_MAX);
    // Past an assertion that was let through, a bad channel touches nothing.
    if (!inRange)
        return -1;
    if (data->valid)
    {
        // Replaces whatever the channel was playing and begins at the first sample.
        Playback& p = m_play[channel];
        p.data = data;
        p.position = 0;
        p.end = data->samples.Length();
        // The clock starts now, so the first update counts only the time since Play.
        p.lastMS = NowMS();
        p.fraction = 0;
    }
    Output& o = m_out[channel];
    o.name = name;
    // Drops the levels of the pattern played before, which the next ApplyToDevice would otherwise
    // mix in.
    o.low = o.high = o.rumble = 0.0f;
    return channel;
}

bool zulVibrationPlayerSDL::IsPlaying(int channel, const char* name)
{
    if (channel < 0 || channel >= CHANNEL_MAX || !name)
        return false;
    // The name stays on the channel after a pattern ends, so it means something only while data is
    // set.
    return m_play[channel].data && std::strcmp(m_out[channel].name.CStr(), name) == 0;
}

bool zulVibrationPlayerSDL::IsChannelActive(int channel)
{
    return channel >= 0 && channel < CHANNEL_MAX && m_play[channel].data;
}

// Changes only this channel's state. The device follows at the next update, when the channels
// still playing are mixed again.
void zulVibrationPlayerSDL::StopChannel(int channel)
{
    if (channel < 0 || channel >= CHANNEL_MAX)
        return;
    m_out[channel].low = m_out[channel].high = m_out[channel].rumble = 0.0f;
    m_play[channel].data = nullptr;
}

void zulVibrationPlayerSDL::StopAll()
{
    // Playback ends even without a working device. Unlike StopChannel, this also silences the
    // device at once.
    for (Playback& p : m_play)
        p.data = nullptr;
    if (!m_device || !m_device->IsWorking())
        return;
    if (m_device->IsRumbleMode())
    {
        for (Output& o : m_out)
            o.rumble = 0.0f;
        m_device->RumblePlay(0.0f, 0);
    }
    else
    {
        for (Output& o : m_out)
            o.low = o.high = 0.0f;
        m_device->UpdateEffect(0, 0);
    }
}

void zulVibrationPlayerSDL::Pause(bool on)
{
    // The base goes first: it stops the updates, or on resuming moves the clocks forward past the
    // pause.
    zulTactileGenericBNVIBPlayer::Pause(on);
    if (!m_device || !m_device->IsWorking())
        return;
    // There are three ways to go quiet: stop the rumble, pause the device, or set both magnitudes
    // to 0. Only a paused device needs undoing; in the other cases the next update sends fresh
    // levels.
    if (on)
    {
        if (m_device->IsRumbleMode())
            m_device->RumbleStop();
        else if (m_device->CanPause())
            m_device->HapticPause();
        else
            m_device->UpdateEffect(0, 0);
    }
    else if (!m_device->IsRumbleMode() && m_device->CanPause())
        m_device->HapticUnpause();
}

// Turns a batch of samples into one level per motor by averaging, so the strength does not depend
// on how many samples fell due.
void zulVibrationPlayerSDL::FeedSamples(int channel, const u32* samples, u32 count)
{
    if (channel < 0 || channel >= CHANNEL_MAX || count == 0)
        return;
    const f32 v = g_vibrationVolume.GetFloat();
    f32 low = 0.0f, high = 0.0f;
    for (u32 i = 0; i < count; ++i)
    {
        // The lowest byte feeds the low level and the third byte the high one. At volume 0.5, a
        // low byte of 81 gives 1536 and a high byte of 48 gives 12288.
        low += (f32)(samples[i] & 0xFF) * v / 648.0f * 24576.0f;
        high += (f32)((samples[i] >> 16) & 0xFF) * v / 48.0f * 24576.0f;
    }
    Output& o = m_out[channel];
    // Simple rumble has a single strength from 0 to 1, so both averages are added and scaled down:
    // 12288 + 1536 gives about 0.21.
    if (m_device && m_device->IsRumbleMode())
        o.rumble = Clamp((high / (f32)count + low / (f32)count) / 65536.0f, 0.0f, 1.0f);
    else
    {
        o.low = low / (f32)count;
        o.high = high / (f32)count;
    }
}

void zulVibrationPlayerSDL::ApplyToDevice()
{
    if (!m_device || !m_device->IsWorking())
        return;
    bool any = false;
    for (const Playback& p : m_play)
        any = any || p.data;
    // With no channel playing the device is silenced here, and levels still held in the outputs
    // are not used.
    if (!any)
    {
        if (m_device->IsRumbleMode())
            m_device->RumbleStop();
        else
            m_device->UpdateEffect(0, 0);
        return;
    }
    if (m_device->IsRumbleMode())
    {
        f32 sum = 0.0f;
        for (Output& o : m_out)
        {
            sum += o.rumble;
            // Each level is used once; a channel that is fed nothing before the next update then
            // adds nothing.
            o.rumble = 0.0f;
        }
        // The strength holds for only 5 ms, so the rumble dies away by itself if updates stop.
        m_device->RumblePlay(Clamp(sum, 0.0f, 1.0f), 5);
    }
    else
    {
        f32 large = 0.0f, small = 0.0f;
        for (Output& o : m_out)
        {
            // The low level drives the large motor and the high level the small one.
            large += o.low;
            small += o.high;
            o.low = o.high = 0.0f;
        }
        // Clamped before the cast, because the sums can exceed 16 bits: a high byte of 255 at full
        // volume already gives 130560. SDL's magnitudes end at 32767.
        m_device->UpdateEffect((u16)Clamp(large, 0.0f, 32767.0f), (u16)Clamp(small, 0.0f, 32767.0f));
    }
}

// --- factories --------------------------------------------------------------

zulVibrationDeviceHandle* zulVibrationDeviceHandleFactorySDL::Create(zulGamepadHandle* pad)
{
    // A handle is returned even if no haptic device opened, so the caller has to ask IsWorking.
    // The caller also owns it.
    auto* device = new zulVibrationDeviceHandleSDL;
    device->Open(pad);
    return device;
}

bool zulVibrationDeviceHandleFactorySDL::Supports(zulGamepadHandle* pad)
{
    return dynamic_cast<zulGamepadHandleSDL*>(pad) != nullptr;
}

zulVibrationPlayer* zulVibrationPlayerFactorySDL::Create(zulVibrationDeviceHandle* device)
{
    // The cast is unchecked, so Supports must have accepted this device first.
    return new zulVibrationPlayerSDL(static_cast<zulVibrationDeviceHandleSDL*>(device));
}

bool zulVibrationPlayerFactorySDL::Supports(zulVibrationDeviceHandle* device)
{
    return dynamic_cast<zulVibrationDeviceHandleSDL*>(device) != nullptr;
}

void zulBind::Tactile()
{
    Cvar_Register({&g_vibration, &g_vibrationVolume});
    // A factory joins the platform's list as it is made, here on the first bind.
    static zulVibrationDeviceHandleFactorySDL s_deviceFactory;
    // Static locals are built once, so binding again adds no second factory.
    static zulVibrationPlayerFactorySDL s_playerFactory;
}
