// Formats the arguments of a variadic function into a fixed buffer in one
// statement, for the message functions that all start the same way:
//   void Log(const char* format, ...)
//   {
//       char text[256];
//       ZUL_FORMAT_ARGS(text, sizeof(text), format);
//   }
// The text is cut to fit and always ends with a 0.
#pragma once
#include <cstdarg>
#include <cstdio>

#define ZUL_FORMAT_ARGS(buffer, size, format)                                                                \
    do                                                                                                       \
    {                                                                                                        \
        va_list zulFormatArgs_;                                                                              \
        va_start(zulFormatArgs_, format);                                                                    \
        std::vsnprintf(buffer, size, format, zulFormatArgs_);                                                \
        va_end(zulFormatArgs_);                                                                              \
    } while (0)
