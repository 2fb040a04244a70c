// The platform console on POSIX: with "-stdout" and standard output on a
// terminal or a pipe, log and console lines go there instead of stdout.txt.
#pragma once
#include "zulEngine/source/platform/generic/platformConsoleGeneric.h"

class zulPlatformConsolePosix : public zulPlatformConsoleGeneric
{
public:
    void Init() override;
    void Write(const char* text, size_t length) override;
    std::string ReadLine() override;

private:
    int m_handle = -1;
};
