/*
 * Keeps a copy of the message, cut to fit; null becomes empty text.
 */
#include "zulEngine/source/core/exception.h"

#include <cstdio>

zulException::zulException(const char* message)
{
    snprintf(m_message, sizeof(m_message), "%s", message ? message : "");
}
