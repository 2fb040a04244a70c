/*
 * Turns a 16-bit error code into the text shown to the player and ends the program with it. The
 * code's top four bits choose a category name from one table, and the whole code is then compared
 * with the rows of a second table, whose matching texts are appended. Building the text and
 * reporting it are separate, so the wording can be had without ending the process. Both tables are
 * constant, so no set-up is needed before an error is reported.
 */
#include "source/tarvo/gamesys/criticalError.h"

#include <cstdio>
#include <cstdlib>

#include "zulEngine/source/common/platformApp.h"

namespace
{
// Indexed by code >> 12, so 16 entries cover every u16 code: 0x2004 gives 2, "Resource error". A
// null entry is a category without a name.
const char* const k_categories[16] = {"Test",           "Configuration error",
                                      "Resource error", "Memory error",
                                      "File error",     "Execution error",
                                      nullptr,          nullptr,
                                      nullptr,          nullptr,
                                      nullptr,          nullptr,
                                      nullptr,          nullptr,
                                      nullptr,          "General failure"};

struct ErrorMessage
{
    u16 code;
    const char* text;
};

// The search runs through all rows, so their order does not affect which are found. Each text
// begins with a colon because it is joined straight onto the category name.
const ErrorMessage k_messages[] = {
    {0x0001, ":  There is no cause for alarm, return to your homes."},
    {0x1000, ":  Mouse driver not installed."},
    {0x2000, ":  Could not open string resource."},
    {0x2001, ":  Could not open game screen resource."},
    {0x2002, ":  Could not open MFD resource."},
    {0x2003, ":  Could not find hand art."},
    {0x2004, ":  Could not find palette."},
    {0x2005, ":  Could not open object art resource."},
    {0x2006, ":  Could not open side icon art resource."},
    {0x2007, ":  Could not open texture map resource."},
    {0x2008, ":  Could not find cache-loaded object art."},
    {0x2009, ":  Could not open 3d model resource!"},
    {0x200A, ":  Could not initialize popup cursors!"},
    {0x2010, ":  Could not find level archive!"},
    {0x2011, ":  Could not open shading table!"},
    {0xF000, ":  Bad object properties version number."},
    {0x3000, ":  Out of memory allocating map."},
    {0x3001, ":  Not enough memory to run game!"},
    {0x3002, ":  Not enough memory to create critter caches!"},
    {0x3003, ":  Not enough memory to load texture maps!"},
    {0x3004, ":  Not enough memory to make popup cursors!"},
    {0x3005, ":  Not enough memory to create SVGA cursor!"},
    {0x3007, ":  Not enough memory to make email cursor!"},
    {0x3008, ":  Frame buffer too small for vmail!"},
    {0x3009, ":  Not enough cache memory to load bitmap!"},
    {0x4000, ":  Could not load level file!"},
    {0x4001, ":  Could not load level from archive!"},
    {0x4002, ":  Could not find configuration file!"},
    {0x4003, ":  Unknown Save Game failure!"},
    {0x4004, ":  Unknown level-change writing failure!"},
    {0x4005, ":  Corrupted save game!!"},
    {0x4006, ":  Error saving game - likely insufficient disk space."},
    {0x4007, ":  Error creating initial game - likely insufficient disk space."},
    {0x5001, ":  Cannot run directly from CD.  Run executable from hard drive."},
    {0x5002, ":  Unknown physics error!"},
};
} // namespace

std::string critical_error_text(CriticalErrorCode code)
{
    // The code is printed as a signed 16-bit number: 0x2004 shows as 8196, but 0xF000 as -4096.
    char first[96];
    std::snprintf(first, sizeof first, "A fatal error has occurred in Vantor Deep.  Error code %d.",
                  (int)(i16)code);
    std::string detail;
    // A std::string cannot be assigned from null, so an unnamed category leaves the detail empty.
    if (const char* category = k_categories[code >> 12])
        detail = category;
    for (const ErrorMessage& m : k_messages)
        if (m.code == code)
            detail += m.text;
    return std::string(first) + " " + detail + "\n";
}

void report_critical_error(CriticalErrorCode code)
{
    const std::string text = critical_error_text(code);
    // Passed through "%s" so that a percent sign in the text is not read as a format.
    zulPlatform::cApp->Error("%s", text.c_str());
    std::abort(); // not reached: a test's application may return from Error
}
