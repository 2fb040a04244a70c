#include "source/libraries/tw/twmsg.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "zulEngine/source/common/platformApp.h"

void lib_warning(const char*, ...) {}

void tw_printf(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (zulPlatform::cApp)
        zulPlatform::cApp->Printf("%s", text);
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
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (zulPlatform::cApp)
        zulPlatform::cApp->Error("%s", text);
    std::fputs(text, stderr);
    std::abort();
}
