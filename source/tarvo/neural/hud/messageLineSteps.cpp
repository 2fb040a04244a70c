/*
 * Passes a string reference or a plain text on to the message line's own functions and drops their
 * results.
 */
#include "source/tarvo/neural/hud/messageLineSteps.h"

#include "source/tarvo/neural/hud/messageLine.h"

void message_line_show(u32 ref)
{
    show_resource_message(ref);
}

void message_line_text(const char* text)
{
    show_message_line(text);
}
