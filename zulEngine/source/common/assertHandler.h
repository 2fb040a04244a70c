// Test seam and helpers of the assertion handler (zul::AssertFailed).
// Unit tests swap the handler for a double that records the failure; a
// handler that returns lets the asserting code carry on.
//
// Usage: auto old = zul::SetAssertHandler(&RecordAssert); ... zul::SetAssertHandler(old);
#pragma once
#include <string>

namespace zul
{
using AssertHandler = void (*)(const char* condition, const char* file, int line);
// Returns the previous handler; null restores the real one.
AssertHandler SetAssertHandler(AssertHandler handler);
} // namespace zul

// The first free assert_%04d.txt in the base folder (assert_9999.txt when all
// are taken); true with its path.
bool OpenAssertLogFile(std::string& path);
// Formatted output to the open assertion log; nothing when none is open.
void AssertLogPrintf(const char* format, ...);
