// The platform console on Windows: with "-stdout", log and console lines go
// to the standard output when it is a pipe or a console, else to the parent's
// console (attached) or a new one.
#pragma once
#include "zulEngine/source/platform/generic/platformConsoleGeneric.h"

class zulPlatformConsoleWindows : public zulPlatformConsoleGeneric
{
public:
    void Init() override;
    void Write(const char* text, size_t length) override;
    std::string ReadLine() override;

private:
    void* m_handle = nullptr;
};
