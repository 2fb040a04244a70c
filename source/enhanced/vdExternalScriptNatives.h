// The state the script natives act on while a package runs a hook: the
// manager and package, whether the package lives on disk, and whether the
// package is a disabled one that may only name itself. Set around each hook
// call by vdExternalScriptManager::CallFunction and restored after it, so a
// hook that triggers another package's hook gets its own state back.
#pragma once

class vdExternalScriptManager;

class vdScriptNativeScope
{
public:
    vdScriptNativeScope(vdExternalScriptManager* manager, bool onDisk, bool restricted);
    ~vdScriptNativeScope();
    vdScriptNativeScope(const vdScriptNativeScope&) = delete;
    vdScriptNativeScope& operator=(const vdScriptNativeScope&) = delete;

private:
    vdExternalScriptManager* m_pManager;
    bool m_bOnDisk;
    bool m_bRestricted;
};
