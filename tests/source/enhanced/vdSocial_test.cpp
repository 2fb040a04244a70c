/*
 * Checks when the game's achievements unlock, using a fake social service that records the
 * definitions it is given and the ids it is told to unlock. The fixture points the engine's social
 * globals at the fakes, clears player_state and selects mission 0. A test then sets just the
 * player fields it needs, calls an event method on vd::cSocial and compares the recorded ids.
 * TearDown puts back the manager, the player state and the mission, while the registered service
 * stays for the rest of the run. The definitions text is also parsed as JSON without the fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "source/host/vdGameHooks.h"
#include "source/enhanced/vdSocial.h"
#include "source/enhanced/vdMission.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/json.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/social/social.h"
#include "tests/support/hostTables.h"
#include <optional>

namespace
{
// The flag lets a test play a service that is registered but can't be reached.
struct FakeManager : zulSocialManager
{
    bool IsAvailable() override { return available; }
    bool available = true;
};

// Unlocked ids go into a set, so unlocking the same id twice looks the same as unlocking it once.
// IsUnlocked answers from that set, and clearing it makes everything locked again.
struct FakeAchievements : zulSocialAchievements
{
    bool LoadDefinitions(const char* text, bool flag) override
    {
        definitions = text;
        loadFlag = flag;
        return true;
    }
    bool Unlock(const char* id, int) override
    {
        unlocked.insert(id);
        return true;
    }
    bool IsUnlocked(const char* id, int) override { return unlocked.count(id) != 0; }
    std::string definitions;
    bool loadFlag = false;
    std::set<std::string> unlocked;
};

FakeManager s_manager;
FakeAchievements s_achievements;

// A service registered as the social layer does it; the fake manager is
// made the live one for the test.
class VdSocial : public testing::Test
{
protected:
    void SetUp() override
    {
        // Static because the registry is handed its address, which has to outlive the fixture
        // object made for each test. The flag beside it keeps later tests from registering the
        // service again.
        static zulSocialInterface record;
        static bool registered = false;
        if (!registered)
        {
            record.name = "Fake";
            record.capabilities = record.enabled = ZUL_SOCIAL_ACHIEVEMENTS;
            record.manager = &s_manager;
            record.achievements = &s_achievements;
            zulSocialInterface::Registry().Register(&record);
            zulSocialInterface::Registry().Start(0, nullptr);
            registered = true;
        }
        // Held in an optional so that the saver is created here and destroyed in TearDown, not
        // along with the fixture object.
        m_savedHooks.emplace();
        m_oldManager = zulSocial::cManager;
        zulSocial::cManager = &s_manager;
        zulSocial::cAchievements = &s_achievements;
        s_manager.available = true;
        // The fakes are shared by all the tests, so what an earlier one unlocked has to go.
        s_achievements.unlocked.clear();
        m_oldPlayer = player_state;
        // The old state was copied by value just above. Zeroing makes each level's security and
        // the cheat mark start at 0.
        std::memset(&player_state, 0, sizeof player_state);
        m_oldMission = vd::Mission().Scripts().GetCurrent();
        vd::Mission().Scripts().SetCurrent(0);
    }
    void TearDown() override
    {
        zulSocial::cManager = m_oldManager;
        player_state = m_oldPlayer;
        vd::Mission().Scripts().SetCurrent(m_oldMission);
        m_savedHooks.reset();
    }
    PlayerRecord m_oldPlayer;
    i32 m_oldMission = -1;
    zulSocialManager* m_oldManager = nullptr;
    std::optional<HostTablesSaver> m_savedHooks;
};

std::set<std::string> Ids(std::initializer_list<const char*> ids)
{
    return std::set<std::string>(ids.begin(), ids.end());
}
} // namespace

TEST_F(VdSocial, DefinitionsText)
{
    vd::cSocial->RegisterAchievements();
    EXPECT_TRUE(s_achievements.loadFlag);
    const std::string& text = s_achievements.definitions;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], '\n');
    // 0x92 is the right single quotation mark in Windows-1252, and the text must carry it as that
    // single byte.
    EXPECT_NE(text.find("\"title\": \"It\x92s Over\""), std::string::npos);
    EXPECT_NE(text.find("\"title\": \"Nobody\x92s Watching\""), std::string::npos);
    EXPECT_NE(text.find("\n  {\n   \"string_id\": \"ACH_SKATE\",\n   \"ordinal\": 0,\n"), std::string::npos);
    const char* order[] = {"ACH_SKATE",      "ACH_WIN",      "ACH_DIFFWIN",
                           "ACH_RETINAHEAD", "ACH_NETDIVER", "ACH_SECZERO"};
    // Each search starts where the last id was found, so an id out of order fails even though it
    // is in the text.
    size_t at = 0;
    for (const char* id : order)
    {
        at = text.find(std::string("\"") + id + "\"", at);
        EXPECT_NE(at, std::string::npos) << id;
    }
}

TEST(VdSocialDefinitions, AreJsonWithSixAchievementsInOrder)
{
    const char* text = vdSocialLocal::Definitions();
    const size_t size = std::strlen(text);
    zulParser* parser = zulParser::GetPool().Take();
    // Makes a parse error arrive as an exception, which the catch below turns into text.
    parser->SetThrowOnError(true);
    // The lexer gets its own heap copy. The copy takes the terminator along, but the size passed
    // on leaves it out.
    char* copy = static_cast<char*>(ZUL_MALLOC(size + 1, zulTag_Static));
    std::memcpy(copy, text, size + 1);
    zulLexer* lex = parser->PushLexer("achievements.json", copy, size);
    zulSharedPtr<zulJSONObject> root(new zulJSONObject);
    std::string error;
    try
    {
        root->Parse(lex, true);
    }
    catch (const zulException& e)
    {
        error = e.GetMessage();
    }
    // The parser goes back to the pool before the first ASSERT, because a failed ASSERT leaves the
    // test at once and would skip the release.
    zulParser::ReleaseToPool(parser);
    ASSERT_EQ(error, "");

    zulSharedPtr<zulJSONValue> list;
    ASSERT_TRUE(root->Find("achievements", &list));
    zulJSONArray entries;
    ASSERT_TRUE(list->GetArray(&entries));
    ASSERT_EQ(entries.Length(), 6u);
    const char* ids[] = {"ACH_SKATE",      "ACH_WIN",      "ACH_DIFFWIN",
                         "ACH_RETINAHEAD", "ACH_NETDIVER", "ACH_SECZERO"};
    for (u64 i = 0; i < entries.Length(); i++)
    {
        zulSharedPtr<zulJSONObject> entry;
        ASSERT_TRUE(entries[i]->GetObject(&entry));
        zulSharedPtr<zulJSONValue> v;
        zulStr id;
        // Starts at -1, which matches no index, so a value that was never filled in can't pass.
        double ordinal = -1;
        ASSERT_TRUE(entry->Find("string_id", &v) && v->GetString(&id));
        ASSERT_TRUE(entry->Find("ordinal", &v) && v->GetNumber(&ordinal));
        EXPECT_STREQ(id.CStr(), ids[i]);
        EXPECT_EQ(ordinal, (double)i);
        EXPECT_TRUE(entry->Find("title", &v));
        EXPECT_TRUE(entry->Find("description", &v));
    }
}

TEST_F(VdSocial, Triggers)
{
    // An unlock needs the right level and the right object together: object 14 counts on level 14
    // but not on level 13.
    struct Case
    {
        int level;
        ObjID obj;
        u8 lowestDifficulty;
        std::set<std::string> expected;
    } cases[] = {
        {4, 346, 0, Ids({"ACH_SKATE"})},
        {4, 347, 0, Ids({"ACH_SKATE"})},
        {4, 348, 0, Ids({})},
        {10, 11, 3, Ids({"ACH_WIN", "ACH_DIFFWIN"})},
        {10, 11, 2, Ids({"ACH_WIN"})}, // one setting below the highest
        {14, 14, 0, Ids({"ACH_NETDIVER"})},
        {13, 14, 0, Ids({})},
    };
    for (const Case& c : cases)
    {
        s_achievements.unlocked.clear();
        player_state.level = (u8)c.level;
        // All four settings start at 3 and one of them then takes the case's value. With 3, 3, 2,
        // 3 the win counts but ACH_DIFFWIN stays locked, so every setting has to be at the
        // highest.
        std::memset(player_state.difficulty, 3, 4);
        player_state.difficulty[2] = c.lowestDifficulty;
        vd::cSocial->OnLevelEvent(c.obj);
        EXPECT_EQ(s_achievements.unlocked, c.expected) << c.level << " " << c.obj;
    }
    s_achievements.unlocked.clear();
    player_state.level = 3;
    vd::cSocial->OnRetinaScan();
    EXPECT_EQ(s_achievements.unlocked, Ids({"ACH_RETINAHEAD"}));
}

// Each step breaks one condition and mends it before the next. The set only grows, so one check
// after the four calls covers them all, and the last call shows that the same scan does unlock
// once nothing is in the way.
TEST_F(VdSocial, Guards)
{
    player_state.level = 3;
    player_state.quest_vars[QV_CHEATS_USED] = CHEATS_USED_MARK;
    vd::cSocial->OnRetinaScan();
    player_state.quest_vars[QV_CHEATS_USED] = 0;
    vd::Mission().Scripts().SetCurrent(1); // not the first mission
    vd::cSocial->OnRetinaScan();
    vd::Mission().Scripts().SetCurrent(0);
    s_manager.available = false;
    vd::cSocial->OnRetinaScan();
    s_manager.available = true;
    // cAchievements still points at the fake here, so it is the live manager alone that stops the
    // unlock.
    zulSocial::cManager = zulSocialInterface::Registry().Find("Generic")->manager;
    vd::cSocial->OnRetinaScan();
    EXPECT_TRUE(s_achievements.unlocked.empty());
    zulSocial::cManager = &s_manager;
    vd::cSocial->OnRetinaScan();
    EXPECT_EQ(s_achievements.unlocked, Ids({"ACH_RETINAHEAD"}));
}

TEST_F(VdSocial, SecurityZero)
{
    // Marks levels 0 to 13 as entered with a security of 40. The present security is 0 everywhere,
    // since SetUp cleared the quest variables.
    for (int level = 0; level < 14; level++)
        player_state.level_initial_security[level] = 40;
    vd::cSocial->CheckSecurityZero(1); // a non-zero value does nothing
    EXPECT_TRUE(s_achievements.unlocked.empty());
    // Level 10 is given both faults, never entered and 50 left, so it would block the unlock if it
    // were counted.
    player_state.level_initial_security[10] = -1; // level 10 does not count
    player_state.quest_vars[QV_LEVEL_SECURITY + 10] = 50;
    // Level 7 blocks the unlock although its present security is 0, because -1 means it was never
    // entered.
    player_state.level_initial_security[7] = -1; // never entered
    vd::cSocial->CheckSecurityZero(0);
    EXPECT_TRUE(s_achievements.unlocked.empty());
    // A starting security of 0 counts as entered. Level 13, with 5 left, is now the only thing in
    // the way.
    player_state.level_initial_security[7] = 0;
    player_state.quest_vars[QV_LEVEL_SECURITY + 13] = 5;
    vd::cSocial->CheckSecurityZero(0);
    EXPECT_TRUE(s_achievements.unlocked.empty());
    player_state.quest_vars[QV_LEVEL_SECURITY + 13] = 0;
    vd::cSocial->CheckSecurityZero(0);
    EXPECT_EQ(s_achievements.unlocked, Ids({"ACH_SECZERO"}));
}
