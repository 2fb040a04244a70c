// Console variables: every setting of the engine and the game is a named text
// value with a type, help text, default, optional range, flags and change
// callback. A cvar is a static object of the file that reads it; a listed
// cvar joins the one global registry when its library's bind hands it over
// (Cvar_Register), so every setting of a program is named in its binds and
// none depends on which object files the linker keeps. A cvar made without
// the listed tag joins the registry as it is constructed (tests, and code
// that makes cvars at run time).
//
// Usage:
//   zulCvar r_gamma(zulCvar::kListed, "r_gamma", "1.0", "Display gamma", CVF_FLOAT | CVF_ARCHIVE, 0.5f, 2.f,
//   true); void Render_RegisterCvars() { Cvar_Register({&r_gamma}); }   // called from the library's bind
//   float g = r_gamma.GetFloat();
//   Cvar_Set("r_gamma", "1.2");           // by name, with type conversion and clamping
#pragma once
#include <atomic>
#include <initializer_list>

#include "zulEngine/source/common/provider.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/common/threads.h"

enum : i32
{
    CVF_BOOL = 0x1,
    CVF_INT = 0x2,
    CVF_FLOAT = 0x4,
    CVF_STRING = 0x8,
    CVF_ARCHIVE = 0x10,   // written to the configuration file
    CVF_ALLOCATED = 0x20, // made on the heap at run time; freed by Cvar_Shutdown
    CVF_HIDDEN = 0x40,    // not listed, not completed, not written
    CVF_VIRTUAL = 0x100,  // value served and changed by callbacks
    CVF_NETLOCKED = 0x200,
    CVF_SERVER = 0x400,
    CVF_PERUSER = 0x800,
};

#define ZUL_MAX_USERS 1

class zulCvar
{
public:
    typedef void (*ChangeCallback)(zulCvar* cvar);
    typedef const char* (*GetCallback)(zulCvar* cvar, int user);
    typedef void (*SetCallback)(zulCvar* cvar, const char* value, bool noCallback, bool fromServer, int user);

    zulCvar(const char* name, const char* defaultValue, const char* help, i32 flags, f32 minimum = 0.f,
            f32 maximum = 0.f, bool hasRange = false, ChangeCallback onChange = nullptr);
    // A virtual cvar: its value lives elsewhere and is reached through get and set.
    zulCvar(const char* name, const char* defaultValue, const char* help, i32 flags, GetCallback get,
            SetCallback set);

    // The same two, for a cvar that joins the registry only through
    // Cvar_Register.
    enum ListedTag
    {
        kListed
    };
    zulCvar(ListedTag, const char* name, const char* defaultValue, const char* help, i32 flags,
            f32 minimum = 0.f, f32 maximum = 0.f, bool hasRange = false, ChangeCallback onChange = nullptr);
    zulCvar(ListedTag, const char* name, const char* defaultValue, const char* help, i32 flags,
            GetCallback get, SetCallback set);

    zulCvar(const zulCvar&) = delete;
    zulCvar& operator=(const zulCvar&) = delete;

    // The text stays readable for the rest of the process: a change retires
    // the old text instead of freeing it, so another thread may still hold it.
    const char* GetString(int user = 0) const;
    bool GetBool(int user = 0);
    i32 GetInt(int user = 0);
    f32 GetFloat(int user = 0);

    void Set(const char* value, bool noCallback = false, bool fromServer = false, int user = 0);
    void SetInt(i32 value, int user = 0);

    const char* GetName() const { return m_name; }
    const char* GetHelp() const { return m_help; }
    const char* GetDefault() const { return m_default; }
    i32 GetFlags() const { return m_flags; }
    bool HasRange() const { return m_hasRange; }
    f32 GetMin() const { return m_min; }
    f32 GetMax() const { return m_max; }
    bool IsCommandLineLocked() const { return m_cmdLineLock; }
    // Locking keeps savedText (the current text when null) for the
    // configuration file; unlocking drops it.
    void SetCommandLineLock(bool lock, const char* savedText = nullptr);
    // The text the configuration file keeps: a "-setvar" value holds for the
    // run it was given to, so while it is locked in, the text the cvar had
    // before it (default or first-run value), or the last one a
    // configuration file or the program tried to set, is saved in its place.
    // Once a change takes effect after the first frame, that change is saved.
    const char* GetSavedString(int user = 0) const;
    zulCvar* Next() const { return m_next; }

    // Whether the cvar is in the registry.
    bool IsRegistered() const { return m_registered; }

private:
    friend zulCvar* Cvar_Find(const char* name);
    friend void Cvar_Shutdown();
    friend void Cvar_Register(std::initializer_list<zulCvar*> cvars);

    struct Slot
    {
        std::atomic<const char*> value;
        bool allocated;
    };
    enum CacheKind : i32
    {
        CACHE_NONE = 0,
        CACHE_BOOL = 1,
        CACHE_INT = 2,
        CACHE_FLOAT = 4,
    };
    struct Cache
    {
        i32 kind;
        union
        {
            bool b;
            i32 i;
            f32 f;
        };
    };

    void Init(const char* name, const char* defaultValue, const char* help, i32 flags);
    void Link();
    int SlotIndex(int user) const;

    const char* m_name;
    const char* m_help;
    const char* m_default;
    i32 m_flags;
    f32 m_min;
    f32 m_max;
    bool m_hasRange;
    bool m_cmdLineLock;
    bool m_registered;
    // Null unless a command-line value stands in for the saved one.
    const char* m_savedText;
    zulCvar* m_next;
    zulCvar* m_nextInBucket;
    u32 m_hash;
    ChangeCallback m_onChange;
    GetCallback m_get;
    SetCallback m_setValue;
    Slot m_store[ZUL_MAX_USERS];
    Cache m_cache[ZUL_MAX_USERS];
};

// Adds listed cvars to the registry, in the order given; a cvar already in it
// is skipped, so a bind may run twice. A library's bind calls it with the
// cvars of its files.
void Cvar_Register(std::initializer_list<zulCvar*> cvars);

// The first registered cvar; walk on with zulCvar::Next.
zulCvar* Cvar_First();
i32 Cvar_Count();
// Case-insensitive lookup.
zulCvar* Cvar_Find(const char* name);
// By name: bool, float, int and string cvars convert and clamp the text.
void Cvar_Set(const char* name, const char* value, int user = 0);
// Console completion: prints and collects the visible cvars that begin with prefix.
void Cvar_ListMatches(const char* prefix, zulStrArray& matches);
// For the seta collector of the configuration writer (argument table of the
// command being collected).
void Cvar_CollectSeta(zulStrArray& lines);
// Sets every network-locked cvar back to its default; run when the network
// session returns to off.
void Cvar_ResetNetLocked();

// The recursive lock of the typed getters and of zulCvar::Set.
zulMutexHandle Cvar_GetMutex();

// "-setvar" name/value pairs from the command line; locks them until the
// engine has run its first frame.
void Cvar_Init();
void Cvar_Shutdown();

// The engine's running time in milliseconds; the command-line lock holds
// while it is 0. The engine installs its query; without one, time stays 0.
typedef u64 (*zulCvarRunningTimeFn)();
void Cvar_SetRunningTimeQuery(zulCvarRunningTimeFn query);

// The network session as the cvar system sees it: network-locked cvars hold
// while this program hosts or joins a session; server cvars change only
// off-line, on the host, or from the server, and each such change is passed
// to the game's network interface. zul_network implements it; without it
// the session reads as off.
class zulCvarSession
{
public:
    virtual ~zulCvarSession() {}

    // Hosting or joined as a client.
    virtual bool NetLocked() = 0;
    // A session runs that this program does not host.
    virtual bool ServerLocked() = 0;
    virtual void ServerCvarChanged(const char* name, const char* value) = 0;
};

class zulCvarSessionNone : public zulCvarSession
{
public:
    bool NetLocked() override { return false; }
    bool ServerLocked() override { return false; }
    void ServerCvarChanged(const char*, const char*) override {}
};
template <> zulCvarSession* zulInstalled<zulCvarSession>();

namespace zul
{
// Installs the network's side (null puts the default back).
void Install(zulCvarSession* session);
zulCvarSession& CvarSession();
} // namespace zul

// Engine-wide cvars every module reads.
extern zulCvar developer;
extern zulCvar zf_basepath;
