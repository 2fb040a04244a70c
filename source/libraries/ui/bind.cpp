/*
 * Registers the double-click setting by calling into event.cpp.
 */
#include "source/libraries/ui/bind.h"

void bind_lib_ui()
{
    event_register_settings();
}
