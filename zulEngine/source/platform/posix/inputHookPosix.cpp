// No system-key hook outside Windows: the GUI keys are only filtered from
// the engine's own events by the input pump.
#include "zulEngine/source/platform/input.h"

void zulPlatform::InstallKeyboardHook() {}

void zulPlatform::RemoveKeyboardHook() {}
