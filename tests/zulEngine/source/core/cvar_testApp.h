// The platform application of the cvar, command and configuration tests: the
// shared recording double under the names these tests use. Install it for a
// scope with zultest::ScopedCaptureApp.
#pragma once
#include "tests/support/recordingApp.h"

namespace zultest
{
using ScopedCaptureApp = ScopedRecordingApp;
} // namespace zultest
