/*
 * Logs each unset callback or unbuilt operation once, by checking its name against one set of
 * names already seen, shared by both functions under a lock.
 */
#include "source/tarvo/core/hookCall.h"

#include <mutex>
#include <set>
#include <string>

#include "zulEngine/source/common/platformApp.h"

namespace
{
bool FirstTime(const std::string& key)
{
    static std::mutex s_lock;
    static std::set<std::string> s_seen;
    std::lock_guard<std::mutex> guard(s_lock);
    // The second member is true just when the name was newly inserted, so a repeat returns false.
    return s_seen.insert(key).second;
}
} // namespace

void hook_report_unset(const char* table, const char* slot)
{
    if (FirstTime(std::string(table) + "." + slot))
        zulPlatform::cApp->Warning("%s.%s is not set: the call does nothing\n", table, slot);
}

void warn_not_built(const char* operation)
{
    if (FirstTime(operation))
        zulPlatform::cApp->Warning("%s: not built yet\n", operation);
}
