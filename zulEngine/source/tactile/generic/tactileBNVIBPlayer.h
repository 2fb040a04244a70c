// Vibration patterns in the BNVIB format played on game controllers. Each
// open pad gets an SDL haptic device (zulVibrationDeviceHandleSDL) and a
// player with four channels (zulVibrationPlayerSDL); once per engine tic the
// player feeds every playing channel the samples that fell due (200 per
// second) and mixes them into the device's two motor strengths. Devices and
// players come from the factories registered here; the gamepad code makes
// and removes them through zulVibration (platform/inputVibration.h).
//
// Usage (game):
//   if (zulVibrationPlayer* p = zulPlatform::cInput->GetGamepadVibration(0))
//       p->Play("vibration/shot.bnvib", CHANNEL_WEAPON);
#pragma once
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/platform/inputVibration.h"

struct _SDL_Haptic;

// A file as read from the packages, kept for the life of the process.
struct zulVibrationFile
{
    zulStr name;
    u8* data = nullptr;
    u64 size = 0;
};

// The global file cache: the file, read on first use; null when it cannot
// be read (and then not cached).
zulVibrationFile* zulVibration_ReadFile(const char* name);

// A parsed BNVIB file.
struct zulTactileBNVIBData
{
    u32 headerSize = 0;
    u16 format = 0;
    u16 rate = 0;
    u32 loopStart = 0;
    u32 loopEnd = 0;
    u32 loopInterval = 0;
    u32 dataSize = 0;
    bool hasInterval = false;
    bool hasLoop = false;
    bool valid = false;
    zulArray<u32> samples{64}; // four bytes each, first byte in the low bits

    // Fills the record; on a malformed file returns false with the reason.
    bool Parse(const u8* bytes, u64 size, const char** reason);
};

class zulVibrationDeviceHandleSDL : public zulVibrationDeviceHandle
{
public:
    ~zulVibrationDeviceHandleSDL() override;
    void Open(zulGamepadHandle* pad) override;
    void Close() override;
    bool MatchesDeviceIndex(int deviceIndex) override;
    bool MatchesGamepad(zulGamepadHandle* pad) override;

    int GetSlot() const { return m_slot; }

    // The motor operations the player uses. A device is working when it has
    // a haptic and either an effect or rumble mode.
    virtual bool IsWorking() const;
    virtual bool IsRumbleMode() const { return m_rumbleMode; }
    virtual bool CanPause() const;
    virtual void RumblePlay(f32 strength, u32 ms);
    virtual void RumbleStop();
    virtual void UpdateEffect(u16 large, u16 small);
    virtual void HapticPause();
    virtual void HapticUnpause();

protected:
    i32 m_instanceId = -1;
    _SDL_Haptic* m_haptic = nullptr;
    bool m_rumbleMode = false;
    u16 m_large = 0;
    u16 m_small = 0;
    i32 m_effectId = -1;
    i32 m_slot = -1;
};

// Time-based sample feed shared by the players: Update and Pause, with the
// device side (FeedSamples, ApplyToDevice) left to the concrete player.
class zulTactileGenericBNVIBPlayer : public zulVibrationPlayer
{
public:
    void Pause(bool on) override;
    void Update() override;
    virtual void FeedSamples(int channel, const u32* samples, u32 count) = 0;
    virtual void ApplyToDevice() = 0;

protected:
    struct Playback
    {
        zulTactileBNVIBData* data = nullptr; // none: the channel is idle
        u32 position = 0;
        u32 end = 0;
        i64 lastMS = 0;
        u32 fraction = 0;
    };
    bool m_paused = false;
    Playback m_play[CHANNEL_MAX];
    i32 m_lastTic = -1;
};

class zulVibrationPlayerSDL : public zulTactileGenericBNVIBPlayer
{
public:
    explicit zulVibrationPlayerSDL(zulVibrationDeviceHandleSDL* device) : m_device(device) {}
    ~zulVibrationPlayerSDL() override;

    int Play(const char* name, int channel) override;
    bool IsPlaying(int channel, const char* name) override;
    bool IsChannelActive(int channel) override;
    void Pause(bool on) override;
    void StopChannel(int channel) override;
    void StopAll() override;
    void FeedSamples(int channel, const u32* samples, u32 count) override;
    void ApplyToDevice() override;

private:
    struct Output
    {
        zulStr name;
        f32 low = 0.0f;
        f32 high = 0.0f;
        f32 rumble = 0.0f;
    };
    zulTactileBNVIBData* Parsed(const char* name, const zulVibrationFile& file);

    zulVibrationDeviceHandleSDL* m_device;
    zulTMap<zulTactileBNVIBData*, zulStr> m_cache;
    Output m_out[CHANNEL_MAX];
};

class zulVibrationDeviceHandleFactorySDL : public zulVibrationDeviceHandleFactory
{
public:
    zulVibrationDeviceHandle* Create(zulGamepadHandle* pad) override;
    bool Supports(zulGamepadHandle* pad) override;
};

class zulVibrationPlayerFactorySDL : public zulVibrationPlayerFactory
{
public:
    zulVibrationPlayer* Create(zulVibrationDeviceHandle* device) override;
    bool Supports(zulVibrationDeviceHandle* device) override;
};
