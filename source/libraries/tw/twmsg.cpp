/*
 * Passes printf-style messages to the engine's application object. While there is none, ordinary
 * messages and warnings are dropped, but a fatal one still reaches stderr and ends the program.
 */
#include "source/libraries/tw/twmsg.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "zulEngine/source/common/platformApp.h"

void lib_warning(const char*, ...) {}

namespace
{
// A message put into words, cut at 1023 characters.
struct MessageText
{
    char text[1024];

    MessageText(const char* format, va_list args) { std::vsnprintf(text, sizeof(text), format, args); }
};
} // namespace

void tw_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const MessageText message(format, args);
    va_end(args);
    // The finished text goes through "%s" so that a percent sign in it is not taken for a
    // conversion.
    if (zulPlatform::cApp)
        zulPlatform::cApp->Printf("%s", message.text);
}

void tw_warning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (zulPlatform::cApp)
        zulPlatform::cApp->VWarning(format, args);
    va_end(args);
}

void tw_fatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const MessageText message(format, args);
    va_end(args);
    if (zulPlatform::cApp)
        zulPlatform::cApp->Error("%s", message.text);
    // Reached without an application object or if Error returns; abort keeps the noreturn promise.
    std::fputs(message.text, stderr);
    std::abort();
}
