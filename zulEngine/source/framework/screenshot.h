// Screenshots and bug reports: the back buffer written to the next free
// "shotNNN.png" (or ".jpg" with cl_saveScreenshotsAsJPEG) in the base folder,
// or to "<title>.jpg" beside an empty "<title>.txt". The engine's Screenshot
// and WriteBugReport call these on the main thread; the console commands
// "screenshot" and "bugit" reach them through the engine.
#pragma once
#include "zulEngine/source/common/zstring.h"

namespace zulScreenshots
{
void Take();
void WriteBugReport(const char* title);
// The title reduced to letters, digits, '_' and '-', so that it can only
// name a file in the base folder.
zulStr SafeTitle(const char* title);
} // namespace zulScreenshots
