// Resource animations: small byte-coded scripts stored as items of compound
// resources. A script shows frames (run-length bitmaps, items of a frame
// resource) at (0, 0) on its canvas, waits in classic timer ticks, loops,
// changes palette entries, accumulates motion and raises events that the
// owner receives through callbacks once per update.
//
// Scripts come from resource files: a script that loops without waiting
// stops for the frame after a fixed number of steps, and one that runs off
// the end of its item stops as if it had ended itself.
//
// Usage: anim_init();                                   // start-up
//        ResAnim* a = AnimPlay(RES_REF(0x500, 0), nullptr, &canvas, &on_event);
//        AnimUpdateAll();                               // once per frame
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/libraries/dstruct/llist.h"
#include "source/libraries/res/res.h"

// The classic timer: the audio layer's timer callback advances it; it only
// grows, and due times are compared with it unsigned.
extern u32 classic_timer_ticks;

// Events.
#define ANIM_EV_FRAME 0x01
#define ANIM_EV_MOTION 0x02
#define ANIM_EV_STOPPED 0x04
#define ANIM_EV_ENDED 0x08
#define ANIM_EV_SIGNAL 0x10
#define ANIM_EV_DEPTH 0x20
#define ANIM_EV_OWNER_MASK 0xEB

// Node flags.
#define ANIM_F_RELATIVE 0x01
#define ANIM_F_REMOVE 0x02
#define ANIM_F_STOPPED 0x04
#define ANIM_F_MOTION 0x08
#define ANIM_F_REWOUND 0x10
#define ANIM_F_STARTED 0x20

// Item header size; the script follows.
#define ANIM_ITEM_HEADER 14
// Script steps one update may take without reaching a wait.
#define ANIM_STEP_LIMIT 4096

struct ResAnimEvent
{
    i16 dx, dy, dz;
    i16 left, top, right, bottom;
    i16 signal;
};

struct ResAnim;
typedef void (*ResAnimCallback)(ResAnim* node, u8 events, ResAnimEvent* record);

struct ResAnim
{
    LListNode link;
    GfxCanvas* canvas;
    ResAnimCallback owner;
    u8 user[8];
    ResAnimCallback event_cb;
    void* event_data;
    u8 event_mask;
    ResRef ref;
    const u8* item;
    i32 item_size;
    i32 pos;      // script position: offset in the item
    i32 loop_pos; // -1: no loop start
    i16 loop_count;
    u32 frame;
    i16 run_frame, run_last, run_delay;
    fix speed;
    u32 due;
    i32 acc[3];
    i32 rate[3];
    u32 last_update;
    u8 pending;
    ResAnimEvent event;
    u16 flags;
};

extern LList res_anim_list;
extern i16 res_anim_remove_count;

// Sets the list up (start-up); 0, or 7 when memory runs out.
int anim_init();
void anim_shutdown();

ResAnim* AnimPlay(ResRef ref, const void* user, GfxCanvas* canvas, ResAnimCallback owner);
void AnimUpdateAll();
void AnimNewFrame(ResAnim* node);
void AnimRewind(ResAnim* node);
void AnimRunScript(ResAnim* node, u32 now);
void AnimUpdateMotion(ResAnim* node, u32 elapsed);
// The size of a compound resource's item, or -1.
i32 anim_item_size(ResRef ref);
