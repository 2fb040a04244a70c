// The remote view: the main view on a used object with a level eye, back on
// the player with the saved pitch when it ends or the camera is reset.
#include <gtest/gtest.h>

#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/render/frsetup.h"
#include "source/tarvo/render/remoteView.h"

namespace
{
TEST(RemoteView, AttachesTheMainViewAndGivesItBackWithThePitch)
{
    const PlayerRecord saved = player_state;
    player_state.player_obj = 5;
    player_state.view_pitch = 0x1200;
    player_camera.object = 5;

    end_object_view(); // none active: nothing changes
    EXPECT_EQ(player_state.view_pitch, 0x1200);

    begin_object_view(40);
    EXPECT_TRUE(object_view_active());
    EXPECT_EQ(player_camera.object, 40);
    EXPECT_EQ(player_state.view_pitch, 0);
    // A second view object keeps the pitch saved by the first.
    player_state.view_pitch = 0x300;
    begin_object_view(41);
    EXPECT_EQ(player_camera.object, 41);
    end_object_view();
    EXPECT_FALSE(object_view_active());
    EXPECT_EQ(player_camera.object, 5);
    EXPECT_EQ(player_state.view_pitch, 0x1200);

    begin_object_view(40);
    camera_reset();
    EXPECT_FALSE(object_view_active());
    EXPECT_EQ(player_camera.object, 5);
    EXPECT_EQ(player_state.view_pitch, 0x1200);
    player_state = saved;
}
} // namespace
