// The cvar registry, typed access, zulCvar::Set and the cvar console commands.
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/bind.h"
#include "zulEngine/source/core/cvar.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/linkedList.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/platformApp.h"

// kListed cvars do not link themselves; Cvar_Find sees these two only after zulBind::Cvars has
// registered them.
zulCvar developer(zulCvar::kListed, "developer", "0", "Developer mode", CVF_BOOL | CVF_ARCHIVE, 0.f, 1.f,
                  false);
zulCvar zf_basepath(zulCvar::kListed, "zf_basepath", "", "Base file path to look for files", CVF_STRING);

namespace
{
// Zero-initialised before any constructor runs, so cvars may register from
// any translation unit in any order.
struct CvarRegistry
{
    zulCvar* first;
    zulCvar* last;
    i32 count;
    zulCvar** buckets;
    // Equals count while the table is current; any difference makes Cvar_Find build it again.
    i32 bucketCount;
};
CvarRegistry s_registry;

// While this is null, Set behaves as if the running time were 0, so command line locks hold.
zulCvarRunningTimeFn s_runningTime;

int LowerAscii(int c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// Names that differ only in ASCII case must share a hash, or Cvar_Find would search the wrong
// bucket: "ab" and "AB" both give 97 * 65599 + 98 = 6363201. Overflow wraps, as the type is
// unsigned.
u32 HashNoCase(const char* name)
{
    u32 h = 0;
    for (const unsigned char* p = (const unsigned char*)name; *p; ++p)
        h = h * 65599u + (u32)LowerAscii(*p);
    return h;
}

// A value text that lives until the "static" tag is purged at shutdown.
const char* CopyText(const char* value)
{
    const size_t n = strlen(value) + 1;
    char* text = (char*)ZUL_MALLOC(n, zulTag_Static);
    memcpy(text, value, n);
    return text;
}

float Clamp(float v, float lo, float hi)
{
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}
} // namespace

zulCvar::zulCvar(const char* name, const char* defaultValue, const char* help, i32 flags, f32 minimum,
                 f32 maximum, bool hasRange, ChangeCallback onChange)
    : m_min(minimum), m_max(maximum), m_hasRange(hasRange), m_onChange(onChange), m_get(nullptr),
      m_setValue(nullptr)
{
    // Init resets m_next and m_registered, so linking has to come second.
    Init(name, defaultValue, help, flags);
    Link();
}

// The form for CVF_VIRTUAL cvars, whose value is read and written through the two callbacks
// instead of the slots.
zulCvar::zulCvar(const char* name, const char* defaultValue, const char* help, i32 flags, GetCallback get,
                 SetCallback set)
    : m_min(0.f), m_max(0.f), m_hasRange(false), m_onChange(nullptr), m_get(get), m_setValue(set)
{
    Init(name, defaultValue, help, flags);
    Link();
}

zulCvar::zulCvar(ListedTag, const char* name, const char* defaultValue, const char* help, i32 flags,
                 f32 minimum, f32 maximum, bool hasRange, ChangeCallback onChange)
    : m_min(minimum), m_max(maximum), m_hasRange(hasRange), m_onChange(onChange), m_get(nullptr),
      m_setValue(nullptr)
{
    Init(name, defaultValue, help, flags);
}

zulCvar::zulCvar(ListedTag, const char* name, const char* defaultValue, const char* help, i32 flags,
                 GetCallback get, SetCallback set)
    : m_min(0.f), m_max(0.f), m_hasRange(false), m_onChange(nullptr), m_get(get), m_setValue(set)
{
    Init(name, defaultValue, help, flags);
}

// Stores the name, default and help pointers without copying, so those texts must outlive the
// cvar. Each user's slot starts out pointing at the default text itself.
void zulCvar::Init(const char* name, const char* defaultValue, const char* help, i32 flags)
{
    m_name = name;
    m_help = help;
    m_default = defaultValue;
    m_flags = flags;
    m_cmdLineLock = false;
    m_savedText = nullptr;
    m_nextInBucket = nullptr;
    m_hash = HashNoCase(name);
    for (int i = 0; i < ZUL_MAX_USERS; ++i)
    {
        m_store[i].value.store(defaultValue, std::memory_order_relaxed);
        m_store[i].allocated = false;
        zulAssert(this->m_store[i].value != nullptr);
        m_cache[i].kind = CACHE_NONE;
        m_cache[i].i = 0;
    }
    // The callbacks are already in place here, since the constructors set them in their
    // initialiser lists.
    zulAssert(!(flags & CVF_VIRTUAL) || (m_get && m_setValue));
    m_next = nullptr;
    m_registered = false;
}

// Raising the count is also what tells Cvar_Find that its table is out of date.
void zulCvar::Link()
{
    m_registered = true;
    if (!s_registry.first)
        s_registry.first = this;
    else
        s_registry.last->m_next = this;
    s_registry.last = this;
    s_registry.count++;
}

// Maps a user to a slot that exists. A cvar without CVF_PERUSER has just slot 0; otherwise -1
// gives slot 0 and a user past the end gives the last slot.
int zulCvar::SlotIndex(int user) const
{
    if (!(m_flags & CVF_PERUSER))
        return 0;
    if (user < 0)
        return 0;
    if (user > ZUL_MAX_USERS - 1)
        return ZUL_MAX_USERS - 1;
    return user;
}

const char* zulCvar::GetString(int user) const
{
    if (m_flags & CVF_VIRTUAL)
        return m_get(const_cast<zulCvar*>(this), user);
    // Pairs with the release store in Set: a reader that sees the new pointer also sees the
    // finished text behind it.
    return m_store[SlotIndex(user)].value.load(std::memory_order_acquire);
}

// Set calls the typed getters while it holds the mutex, so the mutex must let the same thread lock
// it again.
bool zulCvar::GetBool(int user)
{
    zulScopedLock lock(Cvar_GetMutex());
    if (m_flags & CVF_VIRTUAL)
        return atoi(m_get(this, user)) > 0;
    // A slot caches one kind at a time, so reading the same cvar by turns as int and as float
    // parses the text on each call.
    Cache& c = m_cache[SlotIndex(user)];
    if (c.kind != CACHE_BOOL)
    {
        c.kind = CACHE_BOOL;
        // Only a leading integer above 0 counts as true: "2" does, while "0.5", "-1" and "true" do
        // not.
        c.b = atoi(GetString(user)) > 0;
    }
    return c.b;
}

i32 zulCvar::GetInt(int user)
{
    zulScopedLock lock(Cvar_GetMutex());
    if (m_flags & CVF_VIRTUAL)
        return atoi(m_get(this, user));
    Cache& c = m_cache[SlotIndex(user)];
    if (c.kind != CACHE_INT)
    {
        c.kind = CACHE_INT;
        c.i = atoi(GetString(user));
    }
    return c.i;
}

f32 zulCvar::GetFloat(int user)
{
    zulScopedLock lock(Cvar_GetMutex());
    if (m_flags & CVF_VIRTUAL)
        return (f32)atof(m_get(this, user));
    Cache& c = m_cache[SlotIndex(user)];
    if (c.kind != CACHE_FLOAT)
    {
        c.kind = CACHE_FLOAT;
        c.f = (f32)atof(GetString(user));
    }
    return c.f;
}

// Applies the locks in order (command line, network game, server), then hands the value to the
// virtual setter or stores it. The text is stored as given: range and type are dealt with earlier,
// by Cvar_Set and SetInt.
void zulCvar::Set(const char* value, bool noCallback, bool fromServer, int user)
{
    if (!value)
        value = "";

    // While the running time is 0 the command line value wins. The first Set after that lifts the
    // lock for good and carries on.
    if (m_cmdLineLock)
    {
        if (!s_runningTime || s_runningTime() == 0)
        {
            // Refused for this run, but what the file will keep.
            if (SlotIndex(user) == 0 && !(m_flags & CVF_VIRTUAL))
                m_savedText = CopyText(value);
            return;
        }
        m_cmdLineLock = false;
        // Without a saved text, GetSavedString goes back to the live value.
        m_savedText = nullptr;
    }

    zulCvarSession& session = zul::CvarSession();
    if ((m_flags & CVF_NETLOCKED) && session.NetLocked())
    {
        zulPlatform::cApp->Printf("Cannot change cvar %s, locked in network games", m_name);
        return;
    }

    // A change that comes from the server skips both the lock and the report. A local one is
    // reported to the session before it is stored here.
    if ((m_flags & CVF_SERVER) && !fromServer)
    {
        if (session.ServerLocked())
        {
            zulPlatform::cApp->Printf("Cannot change cvar %s, locked by server", m_name);
            return;
        }
        session.ServerCvarChanged(m_name, value);
    }

    // m_onChange is not called on this path; the setter receives noCallback and decides for
    // itself.
    if (m_flags & CVF_VIRTUAL)
    {
        zulAssert(m_setValue != nullptr);
        if (m_setValue)
            m_setValue(this, value, noCallback, fromServer, user);
        return;
    }

    {
        // Held over both the text and the cache, so that a typed getter on another thread cannot
        // pair the new text with the old parsed value.
        zulScopedLock lock(Cvar_GetMutex());
        const int slotIndex = SlotIndex(user);
        Slot& slot = m_store[slotIndex];
        // Readers on other threads may still hold the old text (GetString takes
        // no lock), so it is retired, never freed; an unchanged text is kept.
        if (strcmp(slot.value.load(std::memory_order_relaxed), value) != 0)
        {
            slot.value.store(CopyText(value), std::memory_order_release);
            slot.allocated = true;
        }

        Cache& c = m_cache[slotIndex];
        const i32 kind = c.kind;
        // Cleared first, because the getters below parse only when the kind differs. The kind last
        // asked for is then parsed again at once, so the next read finds it ready.
        c.kind = CACHE_NONE;
        if (kind == CACHE_BOOL)
            GetBool(user);
        else if (kind == CACHE_INT)
            GetInt(user);
        else if (kind == CACHE_FLOAT)
            GetFloat(user);
    }

    // Runs after the lock is released, and also when the new text equals the old one.
    if (!noCallback && m_onChange)
        m_onChange(this);
}

// Without a savedText the current text of slot 0 is kept. Only the pointer is stored, which works
// for slot texts because Set retires them instead of freeing them.
void zulCvar::SetCommandLineLock(bool lock, const char* savedText)
{
    if (!lock || (m_flags & CVF_VIRTUAL))
        m_savedText = nullptr;
    else
        m_savedText = savedText ? savedText : m_store[0].value.load(std::memory_order_relaxed);
    m_cmdLineLock = lock;
}

// The saved text stands in for slot 0 only; other users get their live value.
const char* zulCvar::GetSavedString(int user) const
{
    if (m_savedText && SlotIndex(user) == 0)
        return m_savedText;
    return GetString(user);
}

void zulCvar::SetInt(i32 value, int user)
{
    // The bounds lose their fraction first: with a range of 0.5 to 3.7, a value of 9 becomes 3 and
    // a value of -2 becomes 0.
    if (m_hasRange)
    {
        if (value < (i32)m_min)
            value = (i32)m_min;
        if (value > (i32)m_max)
            value = (i32)m_max;
    }
    char text[32];
    snprintf(text, sizeof(text), "%i", value);
    Set(text, false, false, user);
}

void Cvar_Register(std::initializer_list<zulCvar*> cvars)
{
    for (zulCvar* c : cvars)
    {
        // Linking a cvar twice would corrupt the list, so repeated registration has to be skipped.
        if (!c->m_registered)
            c->Link();
    }
}

zulCvar* Cvar_First()
{
    return s_registry.first;
}

i32 Cvar_Count()
{
    return s_registry.count;
}

zulCvar* Cvar_Find(const char* name)
{
    // An empty registry must stop here, as the count becomes the divisor that picks the bucket.
    if (!name || s_registry.count == 0)
        return nullptr;
    // Built on the first lookup; a cvar made after that (at run time) makes
    // the count differ and the table is built again so it can be found.
    if (!s_registry.buckets || s_registry.bucketCount != s_registry.count)
    {
        delete[] s_registry.buckets;
        s_registry.bucketCount = s_registry.count;
        s_registry.buckets = new zulCvar*[s_registry.bucketCount]();
        for (zulCvar* c = s_registry.first; c; c = c->m_next)
        {
            zulCvar*& head = s_registry.buckets[c->m_hash % (u32)s_registry.bucketCount];
            // Each cvar goes in front of its bucket, so of two with the same name the one linked
            // later is found.
            c->m_nextInBucket = head;
            head = c;
        }
    }
    const u32 h = HashNoCase(name);
    for (zulCvar* c = s_registry.buckets[h % (u32)s_registry.bucketCount]; c; c = c->m_nextInBucket)
    {
        if (!zulStr::CompareCase(c->m_name, name))
            return c;
    }
    return nullptr;
}

// Brings the text into the form of the cvar's type before Set stores it. For a bool "5" becomes
// "1", for a float "0.25" becomes "0.250000", and text without a number becomes zero. The flags
// are tested in the order bool, float, int; a cvar with none of them takes the text unchanged.
void Cvar_Set(const char* name, const char* value, int user)
{
    zulCvar* cvar = Cvar_Find(name);
    if (!cvar)
    {
        zulPlatform::cApp->Warning("Cvar_Set: variable %s not found\n", name);
        return;
    }
    if (!value)
        value = "";
    const i32 flags = cvar->GetFlags();
    if (flags & CVF_BOOL)
    {
        cvar->SetInt(atoi(value) > 0 ? 1 : 0, user);
    }
    else if (flags & CVF_FLOAT)
    {
        float f = (float)atof(value);
        if (cvar->HasRange())
            f = Clamp(f, cvar->GetMin(), cvar->GetMax());
        // Ample room: the largest float has 39 digits before the point, and %f adds 7 characters.
        char text[512];
        snprintf(text, sizeof(text), "%f", f);
        cvar->Set(text, false, false, user);
    }
    else if (flags & CVF_INT)
    {
        cvar->SetInt(atoi(value), user);
    }
    else
    {
        cvar->Set(value, false, false, user);
    }
}

void Cvar_ListMatches(const char* prefix, zulStrArray& matches)
{
    zulStr lower(prefix);
    lower.ToLower();
    // An empty prefix would match every name, so it lists nothing.
    if (lower.IsEmpty())
        return;
    bool first = true;
    for (zulCvar* c = s_registry.first; c; c = c->Next())
    {
        if (c->GetFlags() & CVF_HIDDEN)
            continue;
        if (strncmp(c->GetName(), lower.CStr(), (size_t)lower.Length()) != 0)
            continue;
        if (first)
        {
            zulPlatform::cApp->CPrintf(zulColors::Cyan, "\nCvars:");
            first = false;
        }
        zulPlatform::cApp->CPrintf(zulColors::Green, "%s - %s\n", c->GetName(), c->GetHelp());
        matches.Add(zulStr(c->GetName()));
    }
}

// Reads the command Tokenize has just put in the argument table and writes it out again with the
// registered name: SETA Developer 1 gives seta developer "1". A missing value comes out as an
// empty pair of quotes.
void Cvar_CollectSeta(zulStrArray& lines)
{
    if (Cmd_Argc() < 2 || zulStr::CompareCase(Cmd_Argv(0), "seta"))
        return;
    zulCvar* cvar = Cvar_Find(Cmd_Argv(1));
    if (!cvar || !(cvar->GetFlags() & CVF_ARCHIVE) || (cvar->GetFlags() & CVF_PERUSER))
        return;
    zulStr line;
    line.Format("seta %s \"%s\"\n", cvar->GetName(), Cmd_Argv(2));
    lines.Add(line);
}

void Cvar_ResetNetLocked()
{
    for (zulCvar* c = s_registry.first; c; c = c->Next())
    {
        // Passing fromServer as true gets past the server lock for cvars that carry CVF_SERVER as
        // well. The network lock in Set still applies, so the reset takes effect only while
        // NetLocked() is false.
        if (c->GetFlags() & CVF_NETLOCKED)
            c->Set(c->GetDefault(), false, true, 0);
    }
}

zulMutexHandle Cvar_GetMutex()
{
    // Created on the first call, and only once even when several threads arrive together.
    // zulPlatform::cThread must be set by then.
    static zulMutexHandle s_mutex = zulPlatform::cThread->NewMutex();
    return s_mutex;
}

ZUL_PROVIDER(zulCvarSession, zulCvarSessionNone, zul::CvarSession, zul::Install, zulInstalled)
void Cvar_SetRunningTimeQuery(zulCvarRunningTimeFn query)
{
    s_runningTime = query;
}

// The switch is matched as CheckParm matches it, ignoring case.
static bool IsSetvarSwitch(const char* arg)
{
    const char* want = "-setvar";
    for (; *arg && *want; ++arg, ++want)
        if (std::tolower((unsigned char)*arg) != *want)
            return false;
    // Both must end together, so neither "-set" nor "-setvars" matches.
    return *arg == 0 && *want == 0;
}

void Cvar_Init()
{
    zulPlatformApp* app = zulPlatform::cApp;
    if (app->CheckParm("-setvar") > 0)
    {
        const int argc = app->Argc();
        char** argv = app->Argv();
        // Every "-setvar" takes the pairs up to the next switch, so settings
        // may be given one switch each or all after one; a name without a
        // value is ignored.
        for (int at = 1; at < argc; ++at)
        {
            if (!IsSetvarSwitch(argv[at]))
                continue;
            int i = at + 1;
            // Only the name is tested for a leading '-', so a negative value such as -5 is still
            // taken.
            for (; i + 1 < argc && argv[i][0] != '-'; i += 2)
            {
                // The value holds for this run only: the file keeps what the
                // cvar had before.
                zulCvar* cvar = Cvar_Find(argv[i]);
                // Has to be read before Cvar_Set replaces the value. For a cvar that is already
                // locked this returns the text saved earlier, so that one is kept.
                const char* saved = cvar ? cvar->GetSavedString(0) : nullptr;
                Cvar_Set(argv[i], argv[i + 1], 0);
                if (cvar)
                    cvar->SetCommandLineLock(true, saved);
            }
            // The loop's own ++at follows. With the switch at 1 and one pair after it, i ends at
            // 4, at becomes 3, and the next argument examined is 4.
            at = i - 1;
        }
    }
    app->Printf("Cvar System Initialized\n");
}

void Cvar_Shutdown()
{
    zulPlatform::cApp->Printf("Shutting down cvar system\n");
    // Only cvars flagged CVF_ALLOCATED are deleted; the others stay linked and counted.
    s_registry.count -=
        (i32)zul::DeleteListNodes(s_registry.first, s_registry.last, &zulCvar::m_next,
                                  [](const zulCvar& c) { return (c.GetFlags() & CVF_ALLOCATED) != 0; });
    // The buckets may still point at deleted cvars, so they must go too; a later Cvar_Find builds
    // them afresh.
    delete[] s_registry.buckets;
    s_registry.buckets = nullptr;
    s_registry.bucketCount = 0;
}

static void Cmd_ListVars()
{
    zulPlatform::cApp->CPrintf(zulColors::Green, "Available cvars:\n");
    for (zulCvar* c = s_registry.first; c; c = c->Next())
    {
        if (!(c->GetFlags() & CVF_HIDDEN))
            zulPlatform::cApp->CPrintf(zulColors::Cyan, "%s\n", c->GetName());
    }
}

static void Cmd_Seta()
{
    if (Cmd_Argc() < 2)
        return;
    const int user = Cmd_CurrentUser();
    // Users above 0 may set per-user cvars only. For any other cvar SlotIndex would lead to slot 0
    // and change the value everyone shares.
    if (user > 0)
    {
        zulCvar* cvar = Cvar_Find(Cmd_Argv(1));
        if (!cvar || !(cvar->GetFlags() & CVF_PERUSER))
            return;
    }
    Cvar_Set(Cmd_Argv(1), Cmd_Argv(2), user);
}

void zulBind::Cvars()
{
    Cvar_Register({&developer, &zf_basepath});
    Cmd_Register({{"listvars", Cmd_ListVars}, {"seta", Cmd_Seta}});
}
