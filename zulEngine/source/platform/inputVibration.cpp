// Factory lists and the live player list of controller vibration.
#include "zulEngine/source/platform/inputVibration.h"

#include <mutex>

#include "zulEngine/source/common/array.h"

struct zulVibrationRegistry
{
    // Zero-initialised before any static constructor runs, so factories may
    // register from any translation unit in any order.
    static zulVibrationDeviceHandleFactory* s_deviceFactories;
    static zulVibrationPlayerFactory* s_playerFactories;

    static void Unlink(zulVibrationDeviceHandleFactory* f)
    {
        for (zulVibrationDeviceHandleFactory** p = &s_deviceFactories; *p; p = &(*p)->m_next)
            if (*p == f)
            {
                *p = f->m_next;
                return;
            }
    }
    static void Unlink(zulVibrationPlayerFactory* f)
    {
        for (zulVibrationPlayerFactory** p = &s_playerFactories; *p; p = &(*p)->m_next)
            if (*p == f)
            {
                *p = f->m_next;
                return;
            }
    }
};

zulVibrationDeviceHandleFactory* zulVibrationRegistry::s_deviceFactories;
zulVibrationPlayerFactory* zulVibrationRegistry::s_playerFactories;

zulVibrationDeviceHandleFactory::zulVibrationDeviceHandleFactory()
    : m_next(zulVibrationRegistry::s_deviceFactories)
{
    zulVibrationRegistry::s_deviceFactories = this;
}

zulVibrationDeviceHandleFactory::~zulVibrationDeviceHandleFactory()
{
    zulVibrationRegistry::Unlink(this);
}

zulVibrationPlayerFactory::zulVibrationPlayerFactory() : m_next(zulVibrationRegistry::s_playerFactories)
{
    zulVibrationRegistry::s_playerFactories = this;
}

zulVibrationPlayerFactory::~zulVibrationPlayerFactory()
{
    zulVibrationRegistry::Unlink(this);
}

namespace
{
// Pads open and close on the main thread while the tic thread updates the
// players; the lock keeps a closing pad's player alive until no update walks
// it. A standard mutex because the list may be touched before the thread
// services exist (static tear-down of tests, early pad opening).
std::mutex& ListMutex()
{
    static std::mutex mutex;
    return mutex;
}

zulArray<zulVibrationPlayer*>& LivePlayers()
{
    static zulArray<zulVibrationPlayer*> players;
    return players;
}
} // namespace

namespace zulVibration
{
void CreateForPad(zulGamepadHandle* pad, zulVibrationDeviceHandle*& device, zulVibrationPlayer*& player)
{
    device = nullptr;
    player = nullptr;
    for (auto* f = zulVibrationRegistry::s_deviceFactories; f; f = f->Next())
        if (f->Supports(pad))
        {
            device = f->Create(pad);
            break;
        }
    if (!device)
        return;
    for (auto* f = zulVibrationRegistry::s_playerFactories; f; f = f->Next())
        if (f->Supports(device))
        {
            player = f->Create(device);
            break;
        }
    if (!player)
        return;
    std::lock_guard<std::mutex> lock(ListMutex());
    auto& players = LivePlayers();
    for (zulVibrationPlayer* p : players)
        if (p == player)
            return;
    players.Add(player);
}

void DestroyForPad(zulVibrationDeviceHandle*& device, zulVibrationPlayer*& player)
{
    if (player)
    {
        std::lock_guard<std::mutex> lock(ListMutex());
        player->StopAll();
        LivePlayers().RemoveValue(player);
        delete player;
        player = nullptr;
    }
    if (device)
    {
        device->Close();
        delete device;
        device = nullptr;
    }
}

void UpdateAll()
{
    std::lock_guard<std::mutex> lock(ListMutex());
    for (zulVibrationPlayer* p : LivePlayers())
        p->Update();
}

namespace
{
TicQueryFn s_ticQuery;
}

void SetTicQuery(TicQueryFn query)
{
    s_ticQuery = query;
}

i32 CurrentTic()
{
    return s_ticQuery ? s_ticQuery() : -1;
}

int LivePlayerCount()
{
    std::lock_guard<std::mutex> lock(ListMutex());
    return (int)LivePlayers().Length();
}
} // namespace zulVibration
