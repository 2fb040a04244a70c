#include "source/tarvo/core/shellHooks.h"

#include "source/tarvo/core/installed.h"

namespace
{
tarvo::Provider<ClassicShell, ClassicShellNone> s_shell;
} // namespace

namespace tarvo
{
ClassicShell& Shell()
{
    return s_shell.Get();
}

void Install(ClassicShell* shell)
{
    s_shell.installed = shell;
}

template <> ClassicShell* Installed<ClassicShell>()
{
    return s_shell.installed;
}
} // namespace tarvo
