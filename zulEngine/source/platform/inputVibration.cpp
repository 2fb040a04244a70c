// Factory lists and the live player list of controller vibration.
#include "zulEngine/source/platform/inputVibration.h"

#include <mutex>

#include "zulEngine/source/common/array.h"

template <class Product, class Source>
zulVibrationFactory<Product, Source>* zulVibrationFactory<Product, Source>::s_first;

template <class Product, class Source>
zulVibrationFactory<Product, Source>::zulVibrationFactory() : m_next(s_first)
{
    s_first = this;
}

template <class Product, class Source> zulVibrationFactory<Product, Source>::~zulVibrationFactory()
{
    for (zulVibrationFactory** p = &s_first; *p; p = &(*p)->m_next)
        if (*p == this)
        {
            *p = m_next;
            return;
        }
}

template <class Product, class Source>
zulVibrationFactory<Product, Source>* zulVibrationFactory<Product, Source>::First()
{
    return s_first;
}

template class zulVibrationFactory<zulVibrationDeviceHandle, zulGamepadHandle>;
template class zulVibrationFactory<zulVibrationPlayer, zulVibrationDeviceHandle>;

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
    for (auto* f = zulVibrationDeviceHandleFactory::First(); f; f = f->Next())
        if (f->Supports(pad))
        {
            device = f->Create(pad);
            break;
        }
    if (!device)
        return;
    for (auto* f = zulVibrationPlayerFactory::First(); f; f = f->Next())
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
