// The mail reader's part in the inventory: the reader ware switched on and
// off, the message list's names and colours, a message delivered or opened,
// and the reader's keys on the list regions. The reader lies above the
// inventory: it implements this with one class and installs it when it is
// installed (email_reader_install). Until then every call does nothing and
// answers none (a colour of 0, an empty name).
//
// Usage: inventory_mail().Deliver(0x0003, true);
//        Install(&s_mail);                        // the reader, once
// Game thread only.
#pragma once
#include <cstddef>

#include "zulEngine/source/common/ztypes.h"

struct UiRegion;

// The new-message mark: a bit of the reader ware's status byte, mirrored in
// quest bit 300 (a bit of quest byte 37).
#define READER_STATUS_NEW_MESSAGE 0x04
#define READER_QUEST_BYTE 37
#define READER_QUEST_NEW_MESSAGE 0x10

class InventoryMail
{
public:
    virtual ~InventoryMail() {}
    // The reader ware's on and off operations (act: for the player, not a
    // load's reapplying).
    virtual void ReaderWareOn(bool act) = 0;
    virtual void ReaderWareOff(bool act) = 0;
    virtual void Deliver(u16 id, bool announce) = 0;
    virtual void Read(u16 base, i32 message) = 0;
    virtual i32 ListColour(i32 message) = 0;
    virtual void ListName(i32 message, char* buffer, size_t size) = 0;
    // The reader's handler on an inventory list region, before the list's.
    virtual void InstallListHandler(UiRegion* region) = 0;
};

// The default while no reader is installed.
class InventoryMailNone final : public InventoryMail
{
public:
    void ReaderWareOn(bool) override {}
    void ReaderWareOff(bool) override {}
    void Deliver(u16, bool) override {}
    void Read(u16, i32) override {}
    i32 ListColour(i32) override { return 0; }
    void ListName(i32, char* buffer, size_t size) override
    {
        if (buffer && size)
            buffer[0] = 0;
    }
    void InstallListHandler(UiRegion*) override {}
};

// The installed reader, or the default while none is.
InventoryMail& inventory_mail();
// Installs the reader's side; null puts the default back.
void Install(InventoryMail* mail);
