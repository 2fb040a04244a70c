/*
 * Checks that the generic social service answers as if no real service were there, and how a
 * registry decides which objects the global pointers in zulSocial name. Registering a primary
 * service points the globals at its parts; Start then runs Init and lets a secondary service take
 * over the parts it both offers and has enabled. These globals are shared by the tests, so the one
 * that registers services of its own saves them first and restores them on leaving. The rest
 * covers the update event, lobby entries and user field names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/assertRecorder.h"
#include "zulEngine/source/common/assertHandler.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/social/social.h"

namespace
{
// The four globals, put back after a test changes them.
struct GlobalsScope
{
    // The current pointers are taken when the object is built, so it has to be declared before
    // anything registers a service.
    zulSocialManager* manager = zulSocial::cManager;
    zulSocialAchievements* achievements = zulSocial::cAchievements;
    zulSocialSignIn* signIn = zulSocial::cSignIn;
    zulSocialLobby* lobby = zulSocial::cLobby;
    ~GlobalsScope()
    {
        zulSocial::cManager = manager;
        zulSocial::cAchievements = achievements;
        zulSocial::cSignIn = signIn;
        zulSocial::cLobby = lobby;
    }
};

// Init answers false on purpose: Start must still mark the service as initialised and must not try
// again.
struct CountingManager : zulSocialManager
{
    int inits = 0, updates = 0;
    bool Init() override
    {
        ++inits;
        return false;
    }
    void Update() override { ++updates; }
};

struct UpdateCounter
{
    int calls = 0;
    void OnUpdate() { ++calls; }
};
} // namespace

TEST(Social, GenericServiceIsThePrimaryAndAnswersAsNoService)
{
    auto& registry = zulSocialInterface::Registry();
    ASSERT_NE(registry.Primary(), nullptr);
    EXPECT_EQ(registry.Find("Generic"), registry.Primary());
    EXPECT_FALSE(zulSocialInterface::IsNotPrimary(registry.Primary()));
    ASSERT_NE(zulSocial::cManager, nullptr);
    ASSERT_NE(zulSocial::cAchievements, nullptr);
    ASSERT_NE(zulSocial::cSignIn, nullptr);
    ASSERT_NE(zulSocial::cLobby, nullptr);

    EXPECT_FALSE(zulSocial::cManager->IsAvailable());
    EXPECT_FALSE(zulSocial::cAchievements->Unlock("ACH_FIRST", 0));
    EXPECT_FALSE(zulSocial::cAchievements->IsUnlocked("ACH_FIRST", 0));
    EXPECT_FALSE(zulSocial::cAchievements->LoadDefinitions("anything", true));
    EXPECT_TRUE(zulSocial::cSignIn->IsSignedIn(0));
    EXPECT_EQ(zulSocial::cSignIn->GetUser(0), nullptr);
    // User numbers start at 0 and the shown names at 1, so user 9 is "Player(10)".
    struct
    {
        int user;
        const char* name;
    } names[] = {{0, "Player(1)"}, {1, "Player(2)"}, {9, "Player(10)"}};
    for (const auto& n : names)
    {
        zulStr name;
        zulSocial::cSignIn->GetUserName(name, n.user);
        EXPECT_EQ(name, n.name);
    }
    zulStr language;
    zulSocial::cManager->GetLanguage(language);
    EXPECT_EQ(language, zulPlatform::cApp->GetLocaleName());
    zulSharedPtr<zulSocialSignInToken> token;
    zulSocial::cSignIn->NewToken(token);
    ASSERT_TRUE(token.IsValid());
    EXPECT_TRUE(token->IsValid());

    EXPECT_EQ(zulSocial::cLobby->GetState(), 0);
    EXPECT_FALSE(zulSocial::cLobby->HasFailed());
}

TEST(Social, StartInitialisesOnceAndSecondariesProvideEnabledCapabilities)
{
    // Declared first and therefore destroyed last. The globals will point at the local objects
    // below and must not keep doing so after the test.
    GlobalsScope restore;
    // A registry of its own keeps these services out of the process-wide one, though registering
    // still changes the shared globals.
    zulSocialInterface::RegistryData registry;
    zulSocialManager primaryManager;
    zulSocialAchievements primaryAchievements, secondaryAchievements;
    zulSocialSignIn primarySignIn, secondarySignIn;
    zulSocialLobby primaryLobby, secondaryLobby;
    CountingManager secondaryManager, inactiveManager;

    zulSocialInterface primary;
    primary.name = "Main";
    primary.kind = zulSocialInterface::KIND_PRIMARY;
    primary.manager = &primaryManager;
    primary.achievements = &primaryAchievements;
    primary.signIn = &primarySignIn;
    primary.lobby = &primaryLobby;
    zulSocialInterface secondary;
    secondary.name = "Extra";
    secondary.manager = &secondaryManager;
    secondary.achievements = &secondaryAchievements;
    secondary.signIn = &secondarySignIn;
    secondary.lobby = &secondaryLobby;
    // Sign-in is offered here but not enabled below, so that global must stay with the primary
    // while achievements and lobby move to this service.
    secondary.capabilities = ZUL_SOCIAL_ACHIEVEMENTS | ZUL_SOCIAL_SIGNIN | ZUL_SOCIAL_LOBBY;
    secondary.enabled = ZUL_SOCIAL_ACHIEVEMENTS | ZUL_SOCIAL_LOBBY; // AND gives 9
    zulSocialInterface inactive;
    inactive.name = "Off";
    inactive.inactive = 1;
    inactive.manager = &inactiveManager;

    // The globals change at registration, before Start is called.
    registry.Register(&primary);
    EXPECT_EQ(zulSocial::cManager, &primaryManager);
    EXPECT_EQ(zulSocial::cSignIn, &primarySignIn);
    registry.Register(&secondary);
    registry.Register(&inactive);
    // The service registered last stands at the front of the list.
    EXPECT_EQ(registry.First(), &inactive);

    char arg0[] = "prog";
    char* argv[] = {arg0, nullptr};
    registry.Start(1, argv);
    registry.Start(1, argv); // already initialised: no second Init
    EXPECT_EQ(registry.Argc(), 1);
    EXPECT_EQ(registry.Argv(), argv);
    EXPECT_EQ(secondaryManager.inits, 1);
    EXPECT_TRUE(secondary.initialised); // even though its Init answered false
    EXPECT_EQ(inactiveManager.inits, 0);
    EXPECT_FALSE(inactive.initialised);

    EXPECT_EQ(zulSocial::cAchievements, &secondaryAchievements);
    EXPECT_EQ(zulSocial::cLobby, &secondaryLobby);
    EXPECT_EQ(zulSocial::cSignIn, &primarySignIn);
    EXPECT_EQ(zulSocial::cManager, &primaryManager);

    // Only non-primary managers are updated.
    registry.UpdateSecondaries();
    // Start updates nothing, so the single count comes from this one call.
    EXPECT_EQ(secondaryManager.updates, 1);
    // Being inactive keeps a service from being initialised but not from being updated.
    EXPECT_EQ(inactiveManager.updates, 1);

    // A second primary is a fault.
    zultest::AssertRecorder rec;
    zulSocialInterface another;
    another.name = "Another";
    another.kind = zulSocialInterface::KIND_PRIMARY;
    registry.Register(&another);
    // The recorder takes the assert in place of the usual handler, so the test can go on and
    // compare the condition.
    ASSERT_EQ(rec.asserts.size(), 1u);
    EXPECT_EQ(rec.asserts[0], "m_pPrimary == nullptr");
}

TEST(Social, UpdateBroadcastsOnUpdateOncePerCall)
{
    // Subscriptions last for the process (there is no removal): one, made
    // by the first run of this test, counted from zero in each run.
    static UpdateCounter counter;
    // The comma expression makes Add run during the one initialisation of this static and then
    // yields true. Repeated runs in one process would otherwise subscribe again and count each
    // update more than once.
    static const bool subscribed =
        (zulSocialManager::Events().Add("OnUpdate", &counter, &UpdateCounter::OnUpdate), true);
    ASSERT_TRUE(subscribed);
    counter.calls = 0;
    for (int i = 1; i <= 3; ++i)
    {
        zulSocial::cManager->Update();
        EXPECT_EQ(counter.calls, i);
    }
}

TEST(Social, LobbyManagerEntriesAndUserInfoNames)
{
    // A derived type fills the entries and value from its constructor, so the getters of the base
    // have something to return. Add returns the stored entry, which is why the name can be set on
    // its result.
    struct Listing : zulSocialLobbyMgr
    {
        Listing()
        {
            m_entries.Add(zulSocialLobbyEntry()).name = "first";
            m_value = 7;
        }
    } mgr;
    EXPECT_EQ(mgr.GetEntryCount(), 1u);
    EXPECT_STREQ(mgr.GetEntry(0).name.CStr(), "first");
    EXPECT_EQ(mgr.GetValue(), 7u);
    zulSocialLobbyMgr generic;
    EXPECT_EQ(generic.GetEntryCount(), 0u);

    // The order is part of the check, because fields are addressed by index, and FieldHash must
    // agree with the hash of the name at the same index.
    const char* names[] = {"strEmail", "bOptin", "strCountry", "strLanguage"};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(zulSocialUserInfo::kFieldNames[i], names[i]);
        EXPECT_EQ(zulSocialUserInfo::FieldHash(i), zulStr::Hash(names[i]));
    }
}
