// Controller vibration as the gamepad code sees it: the abstract vibration
// device and player, their factories, and the list of live players that the
// engine updates once per tic. Implementations (the SDL haptic device and the
// BNVIB player) live in the tactile library and register their factories
// from static initialisers, so the gamepad code creates them without knowing
// their classes; tests register recording factories the same way.
//
// Usage (gamepad code, main thread):
//   zulVibration::CreateForPad(handle, device, player);   // a pad opens
//   zulVibration::DestroyForPad(device, player);          // a pad closes
// Engine, once per tic:  zulVibration::UpdateAll();
#pragma once
#include "zulEngine/source/common/ztypes.h"

class zulGamepadHandle;

enum : int
{
    CHANNEL_WEAPON = 0,
    CHANNEL_MAX = 4,
};

class zulVibrationDeviceHandle
{
public:
    virtual ~zulVibrationDeviceHandle() {}
    virtual void Open(zulGamepadHandle* pad) = 0;
    virtual void Close() = 0;
    virtual bool MatchesDeviceIndex(int deviceIndex) = 0;
    virtual bool MatchesGamepad(zulGamepadHandle* pad) = 0;
};

class zulVibrationPlayer
{
public:
    virtual ~zulVibrationPlayer() {}
    // The channel, or -1 when nothing can play.
    virtual int Play(const char* name, int channel) = 0;
    virtual bool IsPlaying(int channel, const char* name) = 0;
    virtual bool IsChannelActive(int channel) = 0;
    virtual void Pause(bool on) = 0;
    virtual void StopChannel(int channel) = 0;
    virtual void StopAll() = 0;
    virtual void Update() = 0;
};

// A factory of Product from Source. Factories join their kind's list when
// constructed (static objects, newest first) and leave it when destroyed.
template <class Product, class Source> class zulVibrationFactory
{
public:
    zulVibrationFactory();
    virtual ~zulVibrationFactory();
    virtual Product* Create(Source* source) = 0;
    virtual bool Supports(Source* source) = 0;
    zulVibrationFactory* Next() const { return m_next; }
    // The newest factory of this kind, or null.
    static zulVibrationFactory* First();

private:
    // Zero-initialised before any static constructor runs, so factories may
    // register from any translation unit in any order.
    static zulVibrationFactory* s_first;
    zulVibrationFactory* m_next;
};

using zulVibrationDeviceHandleFactory = zulVibrationFactory<zulVibrationDeviceHandle, zulGamepadHandle>;
using zulVibrationPlayerFactory = zulVibrationFactory<zulVibrationPlayer, zulVibrationDeviceHandle>;
extern template class zulVibrationFactory<zulVibrationDeviceHandle, zulGamepadHandle>;
extern template class zulVibrationFactory<zulVibrationPlayer, zulVibrationDeviceHandle>;

namespace zulVibration
{
// The first supporting device factory makes the device, the first player
// factory that supports that device makes the player, which joins the live
// list. Either stays null when no factory supports it.
void CreateForPad(zulGamepadHandle* pad, zulVibrationDeviceHandle*& device, zulVibrationPlayer*& player);
// StopAll, leave the live list, delete; then Close and delete the device.
// Both pointers are cleared. Holds the list lock so that an UpdateAll on the
// game thread never walks a player being deleted.
void DestroyForPad(zulVibrationDeviceHandle*& device, zulVibrationPlayer*& player);
// Update of every live player (the engine's tic thread).
void UpdateAll();
int LivePlayerCount();

// The engine's tic counter, so that a player updates at most once per tic;
// set by the engine. Without it every update counts.
typedef i32 (*TicQueryFn)();
void SetTicQuery(TicQueryFn query);
// The current tic, or -1 without a query.
i32 CurrentTic();
} // namespace zulVibration
