/*
 * Supplies the generic bodies of the social interfaces and the registry that decides which objects
 * the zulSocial globals point at. Binding fills one static record and registers it as primary,
 * which sets all four globals. Start then initialises the managers and lets secondary records
 * replace achievements, lobby or sign-in. The network's adapter reads the lobby global on each
 * call, so a replacement takes effect without another install.
 */
#include "zulEngine/source/social/social.h"
#include "zulEngine/source/social/bind.h"

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/network/netLobby.h"
#include "zulEngine/source/network/netTransport.h"
#include "zulEngine/source/common/platformApp.h"

static zulCvar playername(zulCvar::kListed, "playername", "",
                          "A player name to use if no social service is available", CVF_STRING | CVF_ARCHIVE);

const char* const zulSocialUserInfo::kFieldNames[4] = {"strEmail", "bOptin", "strCountry", "strLanguage"};

namespace
{
struct UserInfoHashes
{
    u32 hashes[4];
    // The name table is constant-initialised, so it is ready before this constructor runs during
    // static initialisation.
    UserInfoHashes()
    {
        for (int i = 0; i < 4; ++i)
            hashes[i] = zulStr::Hash(zulSocialUserInfo::kFieldNames[i]);
    }
};
const UserInfoHashes s_userInfoHashes;
} // namespace

u32 zulSocialUserInfo::FieldHash(int field)
{
    // An index outside 0 to 3 gives 0 instead of reading past the table.
    return field >= 0 && field < 4 ? s_userInfoHashes.hashes[field] : 0;
}

zulSocialLobbyEntry& zulSocialLobbyMgr::GetEntry(u32 index)
{
    zulAssert(index < m_entries.Length());
    return m_entries[index];
}

// All four are null until a primary record is registered. Secondary services can replace the other
// three in Start, but not the manager.
zulSocialManager* zulSocial::cManager = nullptr;
zulSocialAchievements* zulSocial::cAchievements = nullptr;
zulSocialSignIn* zulSocial::cSignIn = nullptr;
zulSocialLobby* zulSocial::cLobby = nullptr;

zulDelegateMap& zulSocialManager::Events()
{
    // Built on first use, so static initialisers elsewhere can add handlers whatever their order.
    static zulDelegateMap s_events;
    return s_events;
}

void zulSocialManager::Update()
{
    // The secondaries go first, so that "OnUpdate" handlers see them already updated.
    zulSocialInterface::Registry().UpdateSecondaries();
    Events().Broadcast("OnUpdate");
}

void zulSocialManager::GetLanguage(zulStr& out)
{
    out = zulPlatform::cApp->GetLocaleName();
}

zulNetworkUDP* zulSocialManager::GetNetworkTransport()
{
    return zulNetworkUDP::Get();
}

void zulSocialSignIn::GetUserName(zulStr& out, int user)
{
    // Users count from 0: user 0 becomes "Player(1)".
    out.Format("Player(%d)", user + 1);
}

void zulSocialSignIn::NewToken(zulSharedPtr<zulSocialSignInToken>& out)
{
    out = zulSharedPtr<zulSocialSignInToken>(new zulSocialSignInToken);
}

zulSocialInterface::RegistryData& zulSocialInterface::Registry()
{
    static RegistryData s_registry;
    return s_registry;
}

// The registry keeps the pointer, so the record must outlive it. Linking a record twice would turn
// the list into a loop.
void zulSocialInterface::RegistryData::Register(zulSocialInterface* record)
{
    // A bind that runs again hands over the same record.
    for (const zulSocialInterface* r = m_pFirst; r; r = r->next)
    {
        if (r == record)
            return;
    }
    record->next = m_pFirst;
    record->initialised = false;
    m_pFirst = record;
    m_names.Add(record->name, record);
    if (record->kind != KIND_PRIMARY)
        return;
    // Only one primary may exist, since it alone sets all the globals.
    zulAssert(m_pPrimary == nullptr);
    m_pPrimary = record;
    // The pointers are copied now, so a record must be filled in before it is registered; later
    // changes to its fields do not reach the globals.
    zulSocial::cAchievements = record->achievements;
    zulSocial::cManager = record->manager;
    zulSocial::cSignIn = record->signIn;
    zulSocial::cLobby = record->lobby;
}

zulSocialInterface* zulSocialInterface::RegistryData::Find(const char* name) const
{
    auto* node = m_names.Find(name);
    return node ? node->value : nullptr;
}

// Works in two passes, so every manager due has been initialised before a secondary's objects go
// live.
void zulSocialInterface::RegistryData::Start(int argc, char** argv)
{
    m_argc = argc;
    m_argv = argv;
    for (zulSocialInterface* r = m_pFirst; r; r = r->next)
    {
        // Records already initialised are passed over, so a second Start initialises only what was
        // registered since.
        if (r->inactive || r->initialised)
            continue;
        // Marked whatever Init answers: a failed service stays unavailable.
        if (r->manager)
            r->manager->Init();
        r->initialised = true;
    }
    for (zulSocialInterface* r = m_pFirst; r; r = r->next)
    {
        if (r->kind != KIND_SECONDARY)
            continue;
        // A capability needs both bits. With capabilities 13 and enabled 8, only the lobby is
        // replaced. If several records offer the same one, the last in the list wins, which is the
        // one registered earliest.
        const u32 offered = r->enabled & r->capabilities;
        if (offered & ZUL_SOCIAL_ACHIEVEMENTS)
            zulSocial::cAchievements = r->achievements;
        if (offered & ZUL_SOCIAL_LOBBY)
            zulSocial::cLobby = r->lobby;
        if (offered & ZUL_SOCIAL_SIGNIN)
            zulSocial::cSignIn = r->signIn;
    }
}

void zulSocialInterface::RegistryData::UpdateSecondaries()
{
    for (zulSocialInterface* r = m_pFirst; r; r = r->next)
    {
        // The primary is left out because its inherited Update is what calls this walk; including
        // it would recurse without end.
        if (r->kind != KIND_PRIMARY && r->manager)
            r->manager->Update();
    }
}

namespace
{
// The network's view of the lobby: the primary service's.
class zulNetLobbyLocal : public zulNetLobby
{
public:
    void LobbyJoin(zulSharedPtr<zulNetConnectInfo> info) override { zulSocial::cLobby->Join(info); }
    const char* LobbyFailureText() override { return zulSocial::cLobby->GetFailureText(); }
    void LobbyLeave() override { zulSocial::cLobby->Leave(); }
    void LobbyDisconnect() override { zulSocial::cLobby->Disconnect(); }
    i32 LobbyState() override { return zulSocial::cLobby->GetState(); }
    bool LobbyHasFailed() override { return zulSocial::cLobby->HasFailed(); }
    zulNetAddress LobbyHostAddress() override { return zulSocial::cLobby->GetHostAddress(); }
    void LobbyBeginReceive() override { zulSocial::cLobby->BeginReceive(); }
    void LobbyEndReceive() override { zulSocial::cLobby->EndReceive(); }
    void LobbyUpdateJoin(float seconds) override { zulSocial::cLobby->UpdateJoin(seconds); }
    void LobbyUpdateSend() override { zulSocial::cLobby->UpdateSend(); }
};

zulNetLobbyLocal s_netLobby;

// The generic service: the interfaces' own bodies.
zulSocialManager s_manager;
zulSocialAchievements s_achievements;
zulSocialContentManager s_contentManager;
zulSocialSignIn s_signIn;
zulSocialLobbyJoinListener s_lobbyJoinListener;
zulSocialLobby s_lobby;
zulSocialLobbyMgr s_lobbyManager;
zulSocialInvitationMgr s_invitationManager;

// Each call gives the same address, which is how Register recognises a repeated bind.
zulSocialInterface& GenericRecord()
{
    static zulSocialInterface s_record;
    return s_record;
}

} // namespace

void zulBind::Social()
{
    Cvar_Register({&playername});
    zulSocialInterface& r = GenericRecord();
    r.name = "Generic";
    // The capability bits can stay 0: Register takes a primary's objects without looking at them.
    r.kind = zulSocialInterface::KIND_PRIMARY;
    r.manager = &s_manager;
    r.achievements = &s_achievements;
    r.contentManager = &s_contentManager;
    r.signIn = &s_signIn;
    r.lobbyJoinListener = &s_lobbyJoinListener;
    r.lobby = &s_lobby;
    r.lobbyManager = &s_lobbyManager;
    r.invitationManager = &s_invitationManager;
    zulSocialInterface::Registry().Register(&r);

    // The network's view of the lobby (network/netLobby.h): the primary service's.
    zul::Install(&s_netLobby);
}
