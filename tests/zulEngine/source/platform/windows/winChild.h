// Runs this test executable again as a child that performs one action named
// by ZUL_WIN_CHILD (the WinChild.Run test below is its entry), so the Win32
// paths that end or crash a process can be observed from outside.
#pragma once
#include <string>

namespace wintest
{
struct ChildResult
{
    bool started = false;
    int exitCode = -1;
    std::string output;
};

// Runs exe (this executable when empty) with the action and extra arguments.
ChildResult RunSelf(const std::string& action, const std::string& exe = std::string(),
                    const std::string& extraEnv = std::string());
// This executable's path (UTF-8).
std::string SelfPath();
// The text between "<<name " and ">>" in the output, empty when absent.
std::string Between(const std::string& output, const std::string& name);
} // namespace wintest
