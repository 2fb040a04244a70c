// Save-game slot files: their names, and the guarded copy of a slot over the
// working archive "currsave.dat". A slot file comes from outside (another
// machine, an older build, a damaged disk), so every record resource in it
// is checked before the working archive is touched: a bad slot is refused
// with a message naming the file and the problem, and "currsave.dat" keeps
// its contents.
//
// Usage:
//   if (make_save_file_name(slot)) ...save_file_name now names the slot's file
//   zulStr problem;
//   int rc = copy_save_slot_to_working(slot, &problem); // 0, or an error below
#pragma once
#include "zulEngine/source/common/ztypes.h"

class zulStr;

enum : i32
{
    SAVE_SLOT_QUICK = 0x7FFFFFFE,
    SAVE_SLOT_WORKING = 0x7FFFFFFD,
    SAVE_SLOT_NEW_GAME = 0x7FFFFFFF,
    SAVE_SLOT_LAST_NUMBERED = 99,
};

// Results of copy_save_slot_to_working besides 0 and the copy's own error.
enum : int
{
    SAVE_SLOT_BAD_NAME = -20,   // no file name for that slot
    SAVE_SLOT_UNREADABLE = -21, // the file is missing
    SAVE_SLOT_DAMAGED = -22,    // not a resource file, or a record failed its check
};

// The working archive's file name.
extern const char save_working_file_name[];
// The file-name buffer that save_game_to_slot and loading use.
extern char save_file_name[13];

// Fills save_file_name for slots 0..99, the quick save and the working
// archive; false (buffer unchanged) for any other slot.
bool make_save_file_name(i32 slot);

// Whether loading may use the slot: the quick save and the working archive
// always, a numbered slot only when its bit is set in the save list's
// valid-save mask (a slot the list found empty or unreadable is skipped).
bool save_slot_loadable(i32 slot, u32 validMask);

// True when the savegame folder holds a slot file of the menus (0 to 7).
bool save_game_exists();

// The bytes of a save's comment resource (at most 32, terminator included)
// for a UTF-8 comment. A comment that survives the round trip through the
// code page is stored as code-page bytes, which is how the save list reads
// an unmarked comment; any other is stored as EF BB BF and the round-tripped
// UTF-8 ('?' for what the code page lacks), cut at a character boundary.
// Returns the byte count written into out.
i32 encode_save_comment(const char* utf8, char out[32]);

// Checks the save file `name` in the savegame folder without loading its
// records into the game: true when every record resource passes, else false
// with the problem in *problem. The file is opened and closed again, its
// resources dropped, as any save operation does.
bool check_save_file(const char* name, zulStr* problem);
// The same for a file of the savegame folder or of the "res" data path (the
// mission archive a new game starts from).
bool check_save_file_in(const char* name, bool inSavegame, zulStr* problem);

// Copies the slot's file over "currsave.dat" after checking it. 0 when it
// was copied (or the slot is the working archive itself), SAVE_SLOT_* above,
// or the copy's error (the working archive is then kept by the copy).
int copy_save_slot_to_working(i32 slot, zulStr* problem);
