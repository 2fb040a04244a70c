// The game shell's test set-up: a temporary base folder holding a main
// package built by the test, a temporary user folder, a recording platform
// application, empty game hooks and data paths, and the script system
// started over the package when a test asks for it. Scripts report what
// they run through Sys.Print, so the order of hooks is the order of the
// printed lines.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/host/vdGameHooks.h"
#include "tests/support/recordingApp.h"
#include "tests/support/tempDir.h"
#include "tools/zpfpack/zipWriter.h"

namespace shelltest
{
// Ends the process as the real fatal error does (exit code 3), printing the
// text to standard output; for children of RunInChild.
class ExitingApp : public zultest::RecordingApp
{
protected:
    [[noreturn]] void Fatal(const std::string& text) override;
};

class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the main package from `main` (adding a scripts/main.txt when the
    // test gave none) and mounts it.
    void MountMain();
    // Mounts the main package and starts the script system.
    void StartScripts();
    // MountMain, StartScripts and the classic start-up's shell steps.
    void StartShell();
    // A file in the user folder.
    void WriteUser(const std::string& name, const std::string& bytes) { user.Write(name, bytes); }
    // The lines printed so far that begin with the prefix, without it.
    std::vector<std::string> Printed(const std::string& prefix) const;
    // A resource file of one text resource with that id and text.
    static std::string ResFile(unsigned id, const std::string& text);

    zultest::ScopedRecordingApp capture;
    zultest::TempDir base;
    zultest::TempDir user;
    zpfpack::ZipWriter main;
    bool mainHasScript = false;
};

// A script whose hooks print "<tag>:<hook>".
std::string HookScript(const std::string& tag, const std::string& extra = std::string());
} // namespace shelltest
