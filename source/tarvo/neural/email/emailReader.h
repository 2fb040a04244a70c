// E-mails, logs and data items: their delivery into the player's message
// lists, and the reader that shows a message's headings and picture on the
// MFDs (function 14) and its text page by page in the inventory panel
// (page -10). The reader ware's panel (MFD function 15) opens the message
// lists. Message i's text is the compound string resource EMAIL_RES_BASE + i
// (messageTexts.h): item 0 the header, 1 the title, 2 a second title line, 3 a
// footer line, then the short text, an empty item and the long text.
//
// Usage: email_deliver(0x0003, true);          // e-mail 3, announced
//        read_email_message(EMAIL_RES_BASE, 3); // opens it in the reader
//        reader_input_handler(...)             // a click or space: next page
// Game thread only.
#pragma once
#include <cstddef>
#include <string>

#include "source/tarvo/mfd/emailMfd.h"
#include "source/tarvo/neural/inventory/inventoryMail.h"
#include "source/tarvo/objects/messageTexts.h"
#include "zulEngine/source/common/ztypes.h"

struct UiEvent;
struct UiRegion;
struct MfdRecord;

#define EMAIL_COUNT 47
#define EMAIL_MESSAGES 294
// The base of the end-of-game and cutscene texts the reader also shows.
#define READER_TEXT_BASE 60
// The reader's text area, in panel units.
#define READER_WIDTH 145
#define READER_HEIGHT 40

// reader_state values besides an item offset.
constexpr i8 READER_NOTHING = -1;
constexpr i8 READER_CHAIN = -2;

extern u16 reader_base;
extern i8 reader_state;
extern u8 reader_page;
// The text left over for the next page.
extern std::string reader_carry;
extern u8 reader_chain;
// Bit 0 read before this opening, bit 1 transient.
extern u8 reader_flags;
extern u8 reader_cursor_pushed;
extern u16 email_last_kind;

void email_deliver(u16 id, bool announce);
void email_announce(u16 message, bool announce);
void read_email_message(u16 base, i32 message);
void reader_show_page(u16 resource, bool is_message);
void reader_close();
bool reader_input_handler(UiEvent* event, UiRegion* region, void* data);
// Puts the reader's handler on an inventory list region (keys, buttons,
// moves; it runs before the list's own handler).
void reader_install_handler(UiRegion* region);
// Lays words out in the reader's area from (x, y); returns the rest that
// did not fit, or null when everything was laid out.
const char* reader_layout_words(const char* text, i32* x, i32* y, bool end);
void reader_draw_footer(i32 x, i32 y, u8 flags);
// Reads a header; with release, MFDs showing function 14 beyond the number
// of different pictures get their saved function back.
void email_parse_header(const char* header, EmailHeader* out, bool release);
// The current message, or -1 (message_field outside the messages reads as none).
i32 email_current_message();
// A video mail's number (0..5) from a header's first number, or -1.
i32 email_video_of(u16 picture);
void email_list_name(i32 message, char* buffer, size_t size);
i32 email_list_colour(i32 message);
// The reader ware's on and off operations.
void reader_ware_on(bool act);
void reader_ware_off(bool act);
// Fills the reader's slots of the neighbour tables and its MFD rows (the
// game screen installs the panels that come up with it first).
void email_reader_install();
// Hands the MFDs the reader's side (the player interface's bind does).
void email_mfd_reader_install();
// Hands the inventory the reader's side (email_reader_install does).
void email_install_inventory_mail();
// Back to a closed reader (a loaded game, tests).
void email_reader_reset();
