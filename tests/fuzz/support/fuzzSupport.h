// Pieces the fuzz targets share: a platform application that keeps no
// messages (millions of inputs would fill the memory) and turns a fatal error
// into zultest::FatalError, and one scratch folder per process for targets
// whose readers open files.
#pragma once
#include <string>

#include "tests/support/recordingApp.h"
#include "tests/support/tempDir.h"

namespace zulfuzz
{
class QuietApp : public zultest::RecordingApp
{
protected:
    void Record(Kind, const std::string&) override {}
};
using ScopedQuietApp = zultest::ScopedAppOf<QuietApp>;

// Made on first use, removed at exit.
inline const zultest::TempDir& Scratch()
{
    static zultest::TempDir dir;
    return dir;
}
} // namespace zulfuzz
