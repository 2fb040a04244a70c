// The reason of the last failed file operation, for the messages of the
// callers that tell the player (a save that could not be written).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "source/libraries/res/res.h"

namespace
{
char s_last_error[320];
} // namespace

const char* res_last_error()
{
    return s_last_error;
}

void res_note_error(const char* file, int err)
{
    std::snprintf(s_last_error, sizeof(s_last_error), "%s: %s", file ? file : "?",
                  err != 0 ? std::strerror(err) : "the file could not be written");
}
