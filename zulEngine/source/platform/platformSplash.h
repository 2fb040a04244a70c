// The splash: a picture in a borderless window while the engine starts.
// One static object, zulPlatform::cSplash; the application's Main shows it
// before the engine's Init and hides it right after.
#pragma once

class zulPlatformSplash
{
public:
    virtual ~zulPlatformSplash() {}
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsShown() = 0;
};

namespace zulPlatform
{
extern zulPlatformSplash* cSplash;
}
