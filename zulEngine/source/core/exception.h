// zulException, the engine's exception: a message of at most 1023
// characters. It is caught at the top of main, of the platform Main, of the
// game thread and around a back end's start-up.
//
// Usage: throw zulException("zulFoo::Bar - failed");
#pragma once

class zulException
{
public:
    // The message keeps at most 1023 characters.
    explicit zulException(const char* message);
    const char* GetMessage() const { return m_message; }

private:
    char m_message[1024];
};
