/*
 * Holds the mod script packages and runs their hooks. Rescan gathers the packages and their
 * enabled state, and the language change and LoadAll then walk the load order from its last entry
 * to its first. Each package is made current before a function is called in it, since CallFunction
 * goes to the current one.
 */
#include "source/enhanced/vdMission.h"

namespace
{
vdModLocal s_mod;
}

vdModLocal& vd::Mod()
{
    return s_mod;
}

// Disabled mods may only name themselves in their hooks.
vdModLocal::vdModLocal() : m_scripts("mods/", "/mod.as", true) {}

void vdModLocal::Rescan()
{
    m_scripts.BeginScan();
    m_scripts.ReadEnabledList();
    m_scripts.EndScan();
}

void vdModLocal::ToggleEnabled(i32 i)
{
    if (i >= 0 && i < m_scripts.GetPackageCount())
        m_scripts.SetEnabled(i, !m_scripts.IsEnabled(i));
}

bool vdModLocal::MoveMod(i32 position, i32 delta)
{
    // A reference, so the swap edits the manager's own list. Both ends must be in range: with 3
    // entries, position 2 and delta 1 give 3, and nothing moves.
    std::vector<i32>& order = m_scripts.LoadOrder();
    const i32 count = (i32)order.size();
    const i32 other = position + delta;
    if (position < 0 || position >= count || other < 0 || other >= count)
        return false;
    std::swap(order[(size_t)position], order[(size_t)other]);
    return true;
}

i32 vdModLocal::GetOrderEntry(i32 position)
{
    const std::vector<i32>& order = m_scripts.LoadOrder();
    return position >= 0 && position < (i32)order.size() ? order[(size_t)position] : -1;
}

void vdModLocal::ChangeLanguage()
{
    // A copy, so a hook that changes the load order cannot upset the walk.
    const std::vector<i32> order = m_scripts.LoadOrder();
    for (size_t p = order.size(); p-- > 0;)
    {
        m_scripts.SetCurrent(order[p]);
        m_scripts.CallFunction("void OfflineChangeLanguage(void)");
    }
    // Starts only after every package, enabled or not, has had its offline hook.
    for (size_t p = order.size(); p-- > 0;)
    {
        if (!m_scripts.IsEnabled(order[p]))
            continue;
        m_scripts.SetCurrent(order[p]);
        m_scripts.CallFunction("void ChangeLanguage(void)");
    }
}

void vdModLocal::LoadAll()
{
    const std::vector<i32> order = m_scripts.LoadOrder();
    for (size_t p = order.size(); p-- > 0;)
    {
        if (!m_scripts.IsEnabled(order[p]))
            continue;
        m_scripts.SetCurrent(order[p]);
        m_scripts.CallFunction("void LoadMod(void)");
    }
}
