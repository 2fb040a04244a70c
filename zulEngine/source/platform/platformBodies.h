// The OS bodies of the platform API's services, one of each per target
// (posix/, windows/, generic/); InstallBodies puts them into the service
// pointers of common/. Every program that links the platform compiles
// start/platformStart.cpp, which installs them before any other static
// initialiser runs (one may print); bind_zul_platform installs them too.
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
// Sets every service pointer and the services interface to this target's
// bodies, the first time only.
void InstallBodies();
} // namespace zulPlatform
