// A vibration device factory for tests of the SDL pads: it supports every SDL
// pad and makes a test's own recording device, opened on the pad.
//
// Usage: zultest::PadDeviceFactory<RecordingDevice> devices;
//        (constructing it puts it first in the factory list)
//
// Header-only: only tests that link the platform library include it.
#pragma once
#include "zulEngine/source/platform/inputVibration.h"
#include "zulEngine/source/platform/sdl/inputSDL.h"

namespace zultest
{
template <class Device> class PadDeviceFactory : public zulVibrationDeviceHandleFactory
{
public:
    zulVibrationDeviceHandle* Create(zulGamepadHandle* pad) override
    {
        auto* d = new Device;
        d->Open(pad);
        return d;
    }
    bool Supports(zulGamepadHandle* pad) override
    {
        return dynamic_cast<zulGamepadHandleSDL*>(pad) != nullptr;
    }
};
} // namespace zultest
