// The OS bodies of the platform API's services, one of each per target
// (posix/, windows/, generic/); platformBodies.cpp installs them into the
// service pointers of common/.
#pragma once

class zulPlatformApp;
class zulPlatformConsole;
class zulPlatformFile;
class zulPlatformThread;
class zulPlatformTimer;

namespace zulPlatform
{
zulPlatformApp* AppBody();
zulPlatformFile* FileBody();
zulPlatformThread* ThreadBody();
zulPlatformTimer* TimerBody();
zulPlatformConsole* ConsoleBody();
} // namespace zulPlatform
