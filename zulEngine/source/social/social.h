// Social services: the engine reaches a platform's sign-in, achievements,
// lobbies, invitations and downloadable content only through these
// interfaces. A service registers one zulSocialInterface record naming its
// implementation of each; one service is the primary, and the globals in
// zulSocial point at the objects the rest of the program uses. The built-in
// "Generic" service is the interfaces' own default bodies: no service is
// available, nothing is unlocked. The main loop calls cManager->Update once
// per pass, which fires "OnUpdate" on the social layer's own event table.
//
// Usage:
//   zulSocialInterface::Registry().Start(argc, argv);          // in main
//   if (zulSocial::cManager->IsAvailable()) zulSocial::cAchievements->Unlock("ACH_1", 0);
#pragma once
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/delegate.h"
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/network/netAddress.h"

class zulNetConnectInfo;
class zulNetworkUDP;

class zulSocialManager
{
public:
    virtual ~zulSocialManager() {}
    virtual bool Init() { return true; }
    virtual void Shutdown() {}
    // Updates every secondary service, then broadcasts "OnUpdate".
    virtual void Update();
    virtual bool IsAvailable() { return false; }
    virtual void GetLanguage(zulStr& out);
    // The datagram transport the network layer uses (the process's one).
    virtual zulNetworkUDP* GetNetworkTransport();
    // A message reached the player for the first time (a service may count
    // it); the generic service does nothing.
    virtual void OnMessageReceived() {}

    // The social layer's own named events ("OnUpdate").
    static zulDelegateMap& Events();
};

class zulSocialAchievements
{
public:
    virtual ~zulSocialAchievements() {}
    virtual bool LoadDefinitions(const char* definitions, bool flag) { return false; }
    virtual bool Unlock(const char* achievementId, int user) { return false; }
    virtual bool IsUnlocked(const char* achievementId, int user) { return false; }
};

class zulSocialContentManager
{
public:
    virtual ~zulSocialContentManager() {}
};

class zulSocialSignInToken
{
public:
    virtual ~zulSocialSignInToken() {}
    virtual bool IsValid() { return true; }
};

class zulSocialSignIn
{
public:
    virtual ~zulSocialSignIn() {}
    virtual bool IsSignedIn(int user) { return true; }
    // "Player(n)" with n = user + 1.
    virtual void GetUserName(zulStr& out, int user);
    virtual void* GetUser(int user) { return nullptr; }
    virtual void NewToken(zulSharedPtr<zulSocialSignInToken>& out);
};

class zulSocialLobbyJoinListener
{
public:
    virtual ~zulSocialLobbyJoinListener() {}
    virtual bool IsJoinPending() { return m_bSecond; }
    virtual zulSharedPtr<zulNetConnectInfo> GetConnectInfo() { return m_pConnectInfo; }

protected:
    bool m_bFirst = false;
    bool m_bSecond = false;
    zulSharedPtr<zulNetConnectInfo> m_pConnectInfo;
};

class zulSocialLobby
{
public:
    virtual ~zulSocialLobby() {}
    // The generic lobby only lets go of the connect information.
    virtual void Join(zulSharedPtr<zulNetConnectInfo> info) {}
    virtual const char* GetFailureText() { return ""; }
    virtual void Leave() {}
    virtual void Disconnect() {}
    // 0 not joined, 3 joined with the host's address, 4 to 6 failed; others:
    // the join is under way.
    virtual i32 GetState() { return m_state; }
    virtual bool HasFailed() { return m_state >= 4 && m_state <= 6; }
    // The host's address once joined (state 3); none for the generic lobby.
    virtual zulNetAddress GetHostAddress() { return zulNetAddress(); }
    virtual void BeginReceive() {}
    virtual void EndReceive() {}
    virtual void UpdateJoin(float seconds) {}
    virtual void UpdateSend() {}

protected:
    u64 m_value = 0;
    i32 m_state = 0;
    i32 m_second = 0;
    zulStr m_text;
};

// One lobby a lobby manager lists: two texts and two shared references
// (what a service keeps per lobby is its own choice).
struct zulSocialLobbyEntry
{
    zulStr name;
    zulStr text;
    zulSharedPtr<zulNetConnectInfo> connectInfo;
    zulSharedPtr<zulNetConnectInfo> second;
};

class zulSocialLobbyMgr
{
public:
    virtual ~zulSocialLobbyMgr() {}
    virtual u32 GetValue() { return m_value; }
    virtual u32 GetEntryCount() { return m_entries.Length(); }
    // The entry at index (asserted to be inside the list).
    virtual zulSocialLobbyEntry& GetEntry(u32 index);

protected:
    zulArray<zulSocialLobbyEntry> m_entries;
    u32 m_value = 0;
};

// The user-information field names a service may fill in; nothing in the
// program reads them.
namespace zulSocialUserInfo
{
extern const char* const kFieldNames[4];
// zulStr::Hash of each name, computed at start-up.
u32 FieldHash(int field);
} // namespace zulSocialUserInfo

class zulSocialInvitationMgr
{
public:
    virtual ~zulSocialInvitationMgr() {}
};

// Capability bits of a service.
enum : u32
{
    ZUL_SOCIAL_ACHIEVEMENTS = 1u << 0,
    ZUL_SOCIAL_SIGNIN = 1u << 2,
    ZUL_SOCIAL_LOBBY = 1u << 3,
};

struct zulSocialInterface
{
    enum : u32
    {
        KIND_PRIMARY = 1,
        KIND_SECONDARY = 2
    };

    zulStr name;
    u32 capabilities = 0;
    u32 inactive = 0;
    u32 kind = KIND_SECONDARY;
    zulSocialManager* manager = nullptr;
    zulSocialAchievements* achievements = nullptr;
    zulSocialContentManager* contentManager = nullptr;
    zulSocialSignIn* signIn = nullptr;
    zulSocialLobbyJoinListener* lobbyJoinListener = nullptr;
    zulSocialLobby* lobby = nullptr;
    zulSocialLobbyMgr* lobbyManager = nullptr;
    zulSocialInvitationMgr* invitationManager = nullptr;
    u32 enabled = 0;
    zulSocialInterface* next = nullptr;
    bool initialised = false;

    class RegistryData
    {
    public:
        // Links the record in (newest first); a primary record becomes the
        // live service behind the zulSocial globals.
        void Register(zulSocialInterface* record);
        // main's start-up: keeps the arguments, initialises every active
        // service once, then lets secondary services provide the
        // capabilities they offer and are enabled for.
        void Start(int argc, char** argv);
        void UpdateSecondaries();

        zulSocialInterface* First() const { return m_pFirst; }
        zulSocialInterface* Primary() const { return m_pPrimary; }
        zulSocialInterface* Find(const char* name) const;
        int Argc() const { return m_argc; }
        char** Argv() const { return m_argv; }

    private:
        zulSocialInterface* m_pFirst = nullptr;
        zulSocialInterface* m_pPrimary = nullptr;
        zulTMap<zulSocialInterface*, zulStr> m_names;
        int m_argc = 0;
        char** m_argv = nullptr;
    };

    static RegistryData& Registry();
    static bool IsNotPrimary(const zulSocialInterface* record) { return record->kind != KIND_PRIMARY; }
};

namespace zulSocial
{
extern zulSocialManager* cManager;
extern zulSocialAchievements* cAchievements;
extern zulSocialSignIn* cSignIn;
extern zulSocialLobby* cLobby;
} // namespace zulSocial
