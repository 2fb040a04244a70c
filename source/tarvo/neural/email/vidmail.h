// Video mails: e-mails whose header names one of six videos. Opening one
// plays a sequence of resource animations (an intro, then the video's
// segments) from the "vidmail" resource file in a box over the 3D view
// while the text shows in the reader; a click ends it, and by default the
// game is paused meanwhile ("vmail_freeze").
//
// Usage: vidmail_start(2);     // from the reader
//        vidmail_update();     // each drawn frame of the game views
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/libraries/res/res.h"
#include "zulEngine/source/common/ztypes.h"

struct UiEvent;
struct UiRegion;

#define VIDMAIL_VIDEOS 6
#define VIDMAIL_INTRO 0xA56

struct VidmailVideo
{
    u8 segments;
    u16 first_segment;
    u16 first_required;
};
extern const VidmailVideo vidmail_videos[VIDMAIL_VIDEOS];

extern u8 vidmail_playing;
extern u8 vidmail_segment_done;
extern i32 vidmail_video;
extern i32 vidmail_segment;
extern u8 vidmail_paused_game;
extern i32 vidmail_file;
extern GfxCanvas vidmail_frame_canvas;
extern GfxCanvas vidmail_display_canvas;
extern UiRegion vidmail_region;

// 0; 1 when refused: a video number past the six, or a package that lacks
// the video's resources (one warning names the first missing one).
u8 vidmail_start(u8 v);
void vidmail_update();
void vidmail_stop_playback();
void vidmail_close();
// False when the animation is missing or larger than the 3D view.
bool vidmail_play_segment(ResRef ref);
void vidmail_open_view(i32 width, i32 height);
bool vidmail_click_handler(UiEvent* event, UiRegion* region, void* data);
