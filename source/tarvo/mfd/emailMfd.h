// The message reader's MFD functions: 14 shows the message being read (its
// picture, title and footer), 15 is the reader ware's panel with the
// buttons of the three message lists. The reader itself, the message lists
// and the wares belong to the player interface above, which installs its
// side (MfdReader).
//
// Usage: email_mfd_install();   // fills MFD rows 14 and 15
#pragma once
#include <cstddef>

#include "zulEngine/source/common/ztypes.h"

struct MfdRecord;
struct UiEvent;

// message_field when no message is being read.
#define EMAIL_NO_MESSAGE 0xFF

// A parsed message header.
struct EmailHeader
{
    u8 colour;      // default 90
    u16 picture[2]; // 0xFFFF none; 256 and up a video mail
    u8 chain;       // i code, 0 none
    bool transient; // t code
};

// The list buttons' inventory pages: e-mails, log groups, data.
constexpr i32 EMAIL_LIST_BUTTONS = 3;
constexpr i16 email_list_pages[EMAIL_LIST_BUTTONS] = {50, 7, 8};

// Set while the message shown has static on its picture: the display plays
// the static sound, closing it stops the sound.
extern u8 reader_static_sound;

// The reader as its MFD functions reach it.
class MfdReader
{
public:
    virtual ~MfdReader() {}

    // The message being read, or -1.
    virtual i32 CurrentMessage() = 0;
    virtual void ParseHeader(const char* header, EmailHeader* out) = 0;
    virtual void ListName(i32 message, char* buffer, size_t size) = 0;
    // Opens message (a message_field value) in the reader.
    virtual void Read(i32 message) = 0;
    // Shows a text by its resource reference on the message line.
    virtual void ShowMessage(u32 ref) = 0;
    // Whether the player owns the reader ware, and whether it is on.
    virtual bool ReaderOwned() = 0;
    virtual bool ReaderOn() = 0;
    virtual void ToggleReader() = 0;
    // The inventory page shown, and opening list button's page (the reader's
    // messages, the page the reader returns to).
    virtual i16 InventoryPage() = 0;
    virtual void OpenList(i16 button, i16 page) = 0;
};

// The no-op default, installed while no reader is.
class MfdReaderNone : public MfdReader
{
public:
    i32 CurrentMessage() override { return -1; }
    void ParseHeader(const char*, EmailHeader* out) override
    {
        *out = EmailHeader{90, {0xFFFF, 0xFFFF}, 0, false};
    }
    void ListName(i32, char* buffer, size_t size) override
    {
        if (size)
            buffer[0] = '\0';
    }
    void Read(i32) override {}
    void ShowMessage(u32) override {}
    bool ReaderOwned() override { return false; }
    bool ReaderOn() override { return false; }
    void ToggleReader() override {}
    i16 InventoryPage() override { return 0; }
    void OpenList(i16, i16) override {}
};

namespace tarvo
{
// The installed reader, or the default while none is.
MfdReader& Reader();
// Installs the reader (the player interface does, once); null puts the
// default back.
void Install(MfdReader* reader);
// The installed reader, null while none is (the start-up wiring's test asks).
template <class Interface> Interface* Installed();
template <> MfdReader* Installed<MfdReader>();
} // namespace tarvo

void email_mfd_install();
void mfd_email_expose(MfdRecord* mfd, u8 flags);
bool mfd_email_handler(MfdRecord* mfd, UiEvent* event);
