// Save-game slot names and the checked copy of a slot over the working
// archive.
#include "source/tarvo/gamesys/saveSlots.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "source/tarvo/objects/vdSaveLevel.h"
#include "source/tarvo/objects/vdSaveRecords.h"
#include "source/host/vdText.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "source/libraries/tw/twmsg.h"
#include "zulEngine/source/common/zstring.h"

const char save_working_file_name[] = "currsave.dat";
// All three name forms are twelve characters long, such as "savgam07.dat", "quicksav.dat" and
// "currsave.dat", so with the terminator they fill the buffer exactly.
char save_file_name[13] = "savgam00.dat";

bool make_save_file_name(i32 slot)
{
    if (slot == SAVE_SLOT_QUICK)
        std::snprintf(save_file_name, sizeof(save_file_name), "quicksav.dat");
    else if (slot == SAVE_SLOT_WORKING)
        std::snprintf(save_file_name, sizeof(save_file_name), "%s", save_working_file_name);
    else if (slot >= 0 && slot <= SAVE_SLOT_LAST_NUMBERED)
        std::snprintf(save_file_name, sizeof(save_file_name), "savgam%02d.dat", (int)slot);
    else
        return false;
    return true;
}

bool save_slot_loadable(i32 slot, u32 validMask)
{
    if (slot == SAVE_SLOT_QUICK || slot == SAVE_SLOT_WORKING)
        return true;
    // The range test has to come before the shift, because shifting a 32-bit mask by 32 or more is
    // undefined. With a mask of 5, slot 2 gives 5 >> 2 = 1 and passes, while slot 1 gives 2, whose
    // low bit is clear. Slots 32 to 99 have file names but are refused here.
    return slot >= 0 && slot < 32 && (validMask >> slot & 1) != 0;
}

bool save_game_exists()
{
    const Datapath* saves = datapath_find("savegame");
    // A local buffer keeps the probe from changing save_file_name, which may already name the slot
    // about to be used.
    char name[16];
    for (int slot = 0; slot < 8; slot++)
    {
        std::snprintf(name, sizeof(name), "savgam%02d.dat", slot);
        if (datapath_file_exists(saves, name))
            return true;
    }
    return false;
}

i32 encode_save_comment(const char* utf8, char out[32])
{
    const zulStr cp = vd_utf8_to_cp_str(zulStr(utf8));
    // Each code-page byte becomes at most three UTF-8 bytes.
    char back[3 * 256 + 1];
    // At most 255 code-page bytes grow to 765 UTF-8 bytes, which fit in back with the terminator.
    // A longer comment skips the conversion, and the test below then leaves back unread.
    const bool whole = cp.Length() < 256;
    if (whole)
        vd_cp_to_utf8(back, cp.CStr(), (i32)sizeof(back));
    if (whole && std::strcmp(back, utf8) == 0)
    {
        // Code-page text is one byte per character, so cutting it at 31 bytes cannot split one.
        const i32 length = cp.Length() < 31 ? (i32)cp.Length() : 31;
        std::memcpy(out, cp.CStr(), (size_t)length);
        out[length] = 0;
        return length + 1;
    }
    char trip[32];
    vd_cp_to_utf8(trip, cp.CStr(), (i32)sizeof(trip) - 3);
    // vd_cp_to_utf8 never cuts inside a character, and 3 + 28 + 1 fits.
    out[0] = (char)0xEF;
    out[1] = (char)0xBB;
    out[2] = (char)0xBF;
    const i32 length = (i32)std::strlen(trip);
    std::memcpy(out + 3, trip, (size_t)length + 1);
    return 3 + length + 1;
}

namespace
{
struct OpenSave
{
    int slot;
    // A mission archive may hold the oldest player record (1357 bytes),
    // which a new game reads as the DOS form padded with zeros.
    bool mission;
    std::vector<u8> padded;
};

bool LookupInFile(void* user, i32 id, const u8** data, i32* size)
{
    OpenSave* save = (OpenSave*)user;
    if (id < 0 || id >= RES_MAX_IDS)
        return false;
    const ResDesc& d = res_desc_table[id];
    // The descriptor table serves all open resource files, so the slot is compared to keep a
    // record of another open file from passing as this save's.
    if (d.file_slot != save->slot || !d.data)
        return false;
    *data = (const u8*)d.data;
    *size = d.size_in_memory;
    if (save->mission && id == VD_SAVE_PLAYER_ID && *size == 1357)
    {
        // The record is padded in a copy owned by OpenSave, so the pointer handed out stays valid
        // until the check is over.
        save->padded.assign(*data, *data + *size);
        save->padded.resize(VD_PLAYER_RECORD_SIZE_DOS, 0);
        *data = save->padded.data();
        *size = (i32)save->padded.size();
    }
    return true;
}
} // namespace

bool check_save_file(const char* name, zulStr* problem)
{
    return check_save_file_in(name, true, problem);
}

bool check_save_file_in(const char* name, bool inSavegame, zulStr* problem)
{
    if (!datapath_file_exists(datapath_find(inSavegame ? "savegame" : "res"), name))
    {
        problem->Format("%s: the file is missing", name);
        return false;
    }
    OpenSave save;
    save.mission = !inSavegame;
    save.slot = ResOpenResFile(name, RES_OPEN_READ, true, inSavegame);
    if (save.slot < 0)
    {
        problem->Format("%s: not a readable resource file (error %d)", name, save.slot);
        return false;
    }
    zulStr why;
    const bool ok = vd_check_save(&LookupInFile, &save, &why);
    // The records were read in place through LookupInFile, so the file is closed after the check;
    // why holds its own text.
    ResCloseResFile(save.slot, true);
    if (!ok)
        problem->Format("%s: %s", name, why.CStr());
    return ok;
}

int copy_save_slot_to_working(i32 slot, zulStr* problem)
{
    if (!make_save_file_name(slot))
    {
        problem->Format("no save file for slot %d", (int)slot);
        return SAVE_SLOT_BAD_NAME;
    }
    // The working archive would be copied onto itself, so it counts as done, without a check.
    if (std::strcmp(save_file_name, save_working_file_name) == 0)
        return 0;
    if (!check_save_file(save_file_name, problem))
    {
        tw_warning("Refusing to load %s\n", problem->CStr());
        // check_save_file returns false for a missing file and for a bad one alike; looking for
        // the file again tells the two apart.
        return datapath_file_exists(datapath_find("savegame"), save_file_name) ? SAVE_SLOT_DAMAGED
                                                                               : SAVE_SLOT_UNREADABLE;
    }
    const int rc = ResCopyToSavegame(save_file_name, save_working_file_name, true);
    if (rc != 0)
        problem->Format("%s: copying it over %s failed", save_file_name, save_working_file_name);
    return rc;
}
