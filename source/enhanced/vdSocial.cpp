// The achievement definitions and their triggers.
#include "source/enhanced/vdSocial.h"

#include "source/enhanced/vdMission.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "zulEngine/source/social/social.h"

namespace
{
vdSocialLocal s_social;

// Windows-1252: the apostrophes in two titles are the byte 0x92.
const char s_definitions[] =
    "\n"
    "{\n"
    " \"achievements\": [\n"
    "  {\n"
    "   \"string_id\": \"ACH_SKATE\",\n"
    "   \"ordinal\": 0,\n"
    "   \"title\": \"Ramp Rider\",\n"
    "   \"description\": \"You skated down the ramp in Storage.\"\n"
    "  },\n"
    "  {\n"
    "   \"string_id\": \"ACH_WIN\",\n"
    "   \"ordinal\": 1,\n"
    "   \"title\": \"It\x92"
    "s Over\",\n"
    "   \"description\": \"You finished Vantor Deep!\"\n"
    "  },\n"
    "  {\n"
    "   \"string_id\": \"ACH_DIFFWIN\",\n"
    "   \"ordinal\": 2,\n"
    "   \"title\": \"Iron Will\",\n"
    "   \"description\": \"Finish the game on all the Maximum difficulties.\"\n"
    "  },\n"
    "  {\n"
    "   \"string_id\": \"ACH_RETINAHEAD\",\n"
    "   \"ordinal\": 3,\n"
    "   \"title\": \"Using your Head\",\n"
    "   \"description\": \"You gained access to the maintenance office on Level 3.\"\n"
    "  },\n"
    "  {\n"
    "   \"string_id\": \"ACH_NETDIVER\",\n"
    "   \"ordinal\": 4,\n"
    "   \"title\": \"Net Diver\",\n"
    "   \"description\": \"Open the medical storage room in cyberspace.\"\n"
    "  },\n"
    "  {\n"
    "   \"string_id\": \"ACH_SECZERO\",\n"
    "   \"ordinal\": 5,\n"
    "   \"title\": \"Nobody\x92"
    "s Watching\",\n"
    "   \"description\": \"Reach an overall level security rating of 0% on Korvath Station.\"\n"
    "  }\n"
    " ]\n"
    "}\n";

// Levels whose security counts for "ACH_SECZERO" (all but level 10).
const int SECURITY_LEVELS = 14;
const int SECURITY_LEVEL_LEFT_OUT = 10;
const u8 HIGHEST_DIFFICULTY = 3;

// Null when no interface has that name; callers test the result before using it.
zulSocialInterface* Generic()
{
    return zulSocialInterface::Registry().Find("Generic");
}
} // namespace

// A pointer to the static object, so it is set before any code runs and stays valid for the whole
// program.
vdSocialLocal* vd::cSocial = &s_social;

const char* vdSocialLocal::Definitions()
{
    return s_definitions;
}

void vdSocialLocal::RegisterAchievements()
{
    if (zulSocial::cAchievements)
        zulSocial::cAchievements->LoadDefinitions(s_definitions, true);
}

// The answer is dropped; the call is made for what the manager does when asked.
void vdSocialLocal::Poll()
{
    if (zulSocial::cManager)
        zulSocial::cManager->IsAvailable();
}

// The gate for every trigger below; each one calls it before Unlock, which does not test the
// mission or the cheat mark itself.
bool vdSocialLocal::Allowed()
{
    zulSocialManager* manager = zulSocial::cManager;
    zulSocialInterface* generic = Generic();
    // The generic service is told apart by comparing pointers: the manager in use must not be the
    // one the "Generic" interface holds. The null test comes first because IsAvailable is called
    // on the manager.
    if (!manager || (generic && manager == generic->manager) || !manager->IsAvailable())
        return false;
    return vd_is_first_mission() && player_state.quest_vars[QV_CHEATS_USED] != CHEATS_USED_MARK;
}

void vdSocialLocal::Unlock(const char* id)
{
    // The achievements object is a separate pointer from the manager, so it gets its own test
    // against the generic one.
    zulSocialAchievements* achievements = zulSocial::cAchievements;
    zulSocialInterface* generic = Generic();
    if (!achievements || (generic && achievements == generic->achievements))
        return;
    // Triggers can fire many times in a game, so an achievement already held is not sent again.
    if (!achievements->IsUnlocked(id, 0))
        achievements->Unlock(id, 0);
}

void vdSocialLocal::OnLevelEvent(ObjID obj)
{
    if (!Allowed())
        return;
    const PlayerRecord& player = player_state;
    // An object number means something only together with its level: 14 counts on level 14 and
    // does nothing on level 4.
    switch (player.level)
    {
        case 4:
            if (obj == 346 || obj == 347)
                Unlock("ACH_SKATE");
            break;
        case 10:
            if (obj == 11)
            {
                Unlock("ACH_WIN");
                // One setting below 3 is enough to clear this, so a game with a single 2 among its
                // difficulties earns "ACH_WIN" alone.
                bool hardest = true;
                for (u8 d : player.difficulty)
                    hardest = hardest && d >= HIGHEST_DIFFICULTY;
                if (hardest)
                    Unlock("ACH_DIFFWIN");
            }
            break;
        case 14:
            if (obj == 14)
                Unlock("ACH_NETDIVER");
            break;
        default:
            break;
    }
}

void vdSocialLocal::OnRetinaScan()
{
    // The scanner reports no object, so the level is what picks out the right one.
    if (Allowed() && player_state.level == 3)
        Unlock("ACH_RETINAHEAD");
}

// Callers may pass the changed security value itself as the flag; any value but 0 ends the check
// at once.
void vdSocialLocal::CheckSecurityZero(int flag)
{
    if (flag != 0 || !Allowed())
        return;
    const PlayerRecord& player = player_state;
    for (int level = 0; level < SECURITY_LEVELS; level++)
    {
        if (level == SECURITY_LEVEL_LEFT_OUT)
            continue;
        // A negative initial security marks a level not yet entered. Such a level blocks the award
        // even if its current security reads 0, so all 13 counted levels must be visited.
        if (player.level_initial_security[level] < 0 || player.quest_vars[QV_LEVEL_SECURITY + level] != 0)
            return;
    }
    Unlock("ACH_SECZERO");
}
