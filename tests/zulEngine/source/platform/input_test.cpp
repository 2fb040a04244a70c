// The platform input layer over real SDL (dummy video driver): the event
// queue, key translation, the event pump with focus and grab, text, mouse
// buttons and wheel, focus loss, and the quit path.
#include "zulEngine/source/platform/input.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <thread>
#include <vector>

#include "input_testSupport.h"
#include "zulEngine/source/platform/sdl/inputSDL.h"
#if defined(SDL_VIDEO_DRIVER_X11)
#include <SDL_syswm.h>
#endif

namespace
{
using zultest::InputFixture;

TEST(InputEventQueue, EmptyQueuePopsNothingAndNodesAreRecycled)
{
    zulInputEventQueue q;
    zulInputEvent ev;
    EXPECT_FALSE(q.TryPop(ev));
    // The count includes one node that stays in the queue even when it is empty.
    EXPECT_EQ(q.NodeCount(), 1) << "the stub";

    // Three rounds show the pool settling: round 0 leaves 4 free nodes, so the five pushes of
    // round 1 need one more; round 1 leaves 5, which cover round 2 entirely.
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 5; ++i)
        {
            zulInputEvent in;
            in.type = ZUL_INPUT_CHARACTER;
            in.data0 = i;
            // Marks the event with its round, so a recycled node that still held old contents
            // would show up.
            in.data7 = round;
            q.Push(in);
        }
        // Five events and the stub.
        EXPECT_EQ(q.NodeCount(), 6);
        for (int i = 0; i < 5; ++i)
        {
            ASSERT_TRUE(q.TryPop(ev));
            EXPECT_EQ(ev.data0, i);
            EXPECT_EQ(ev.data7, round);
        }
        EXPECT_FALSE(q.TryPop(ev));
        EXPECT_EQ(q.NodeCount(), 1);
        // Popped nodes rest on the free list (the stub is not one of them)
        // and later pushes take them from there: the pool stops growing.
        EXPECT_EQ(q.FreeCount(), round == 0 ? 4 : 5);
    }
}

TEST(InputEventQueue, ManyProducersEachEventPopsOnceInProducerOrder)
{
    zulInputEventQueue q;
    // 8000 events in all, pushed by four threads while this one pops.
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::thread> producers;
    // Each thread gets its own copy of t, since the loop variable changes while threads start; the
    // queue itself is shared by reference.
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back(
            [&q, t]
            {
                for (int i = 0; i < kEach; ++i)
                {
                    zulInputEvent ev;
                    ev.device = t;
                    ev.data0 = i;
                    q.Push(ev);
                }
            });
    // The data0 expected next from each producer. Events of different producers may mix freely,
    // but each producer's own must come out as 0, 1, 2 and so on, so one lost, doubled or swapped
    // event breaks the match.
    std::vector<int> next(kThreads, 0);
    int popped = 0;
    zulInputEvent ev;
    while (popped < kThreads * kEach)
    {
        // An empty queue only means the producers are behind at this moment, so the loop tries
        // again and ends by count.
        if (!q.TryPop(ev))
            continue;
        // device is used as an index into next, so its range is checked first.
        ASSERT_GE(ev.device, 0);
        ASSERT_LT(ev.device, kThreads);
        EXPECT_EQ(ev.data0, next[(size_t)ev.device]++);
        ++popped;
    }
    for (auto& p : producers)
        p.join();
    // With every producer finished and 8000 events popped, anything left over would be a
    // duplicate.
    EXPECT_FALSE(q.TryPop(ev));
}

TEST(InputTranslation, ScancodeTable)
{
    // Neither Init() nor a window is needed, as the translation depends on its arguments alone.
    zulPlatformInputSDL input;
    struct Case
    {
        int scancode;
        // 0 means no key. The rows sit at the ends of runs and just outside them: scancodes 133 to
        // 164 give 336 to 367 (add 203), 176 to 221 give 368 to 413 (add 192) and 257 to 286 give
        // 416 to 445 (add 159), while 132, 165, 175, 222, 256 and 287 give 0. Numbers far outside
        // the table, 5000 and -1, must give 0 too.
        i32 key;
    } cases[] = {
        {0, 0},     {3, 0},     {4, 'a'},   {29, 'z'},  {30, '1'},  {38, '9'},  {39, '0'},  {40, 13},
        {41, 27},   {42, 8},    {43, 9},    {44, 32},   {45, '-'},  {46, '='},  {47, '['},  {48, ']'},
        {49, '\\'}, {50, 306},  {51, ';'},  {52, '\''}, {53, '`'},  {54, ','},  {55, '.'},  {56, '/'},
        {57, 256},  {58, 257},  {99, 298},  {100, 305}, {101, 307}, {129, 335}, {130, 0},   {132, 0},
        {133, 336}, {164, 367}, {165, 0},   {175, 0},   {176, 368}, {221, 413}, {222, 0},   {224, 299},
        {225, 300}, {226, 301}, {227, 414}, {228, 302}, {229, 303}, {230, 304}, {231, 415}, {232, 0},
        {256, 0},   {257, 416}, {286, 445}, {287, 0},   {5000, 0},  {-1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(input.ScancodeToKey(c.scancode), c.key) << c.scancode;
}

TEST(InputTranslation, KeySymbolsFollowTheLayout)
{
    zulPlatformInputSDL input;
    struct Case
    {
        // The symbol decides and not the place of the key. SDL builds symbols without a character
        // from the scancode and a high bit: 0x40000064 is scancode 100, which gives 305 here as in
        // the scancode table. 0xE9 gives 0 and doesn't fall back to the '2' of its scancode.
        i32 symbol;
        int scancode;
        i32 key;
    } cases[] = {
        {'a', SDL_SCANCODE_Q, 'a'}, // AZERTY: the key in the place of US 'q'
        {8, SDL_SCANCODE_BACKSPACE, 8},      {'@', SDL_SCANCODE_2, '@'},
        {127, SDL_SCANCODE_DELETE, 275},     {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 299},
        {SDLK_RALT, SDL_SCANCODE_RALT, 304}, {SDLK_F1, SDL_SCANCODE_F1, 257},
        {SDLK_UP, SDL_SCANCODE_UP, 281},     {SDLK_F13, SDL_SCANCODE_F13, 310},
        {SDLK_F24, SDL_SCANCODE_F24, 321},   {0x40000064, SDL_SCANCODE_NONUSBACKSLASH, 305},
        {0xE9, SDL_SCANCODE_2, 0}, // a layout symbol beyond ASCII on a digit key
        {SDLK_MUTE, SDL_SCANCODE_MUTE, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(input.TranslateKey(c.symbol, c.scancode), c.key) << c.symbol;

    struct Button
    {
        // SDL's fourth and fifth buttons become 6 and 7, leaving 4 and 5 out. Numbers outside 1 to
        // 5 give 0.
        i32 sdl, engine;
    } buttons[] = {{1, 1}, {2, 2}, {3, 3}, {4, 6}, {5, 7}, {6, 0}, {0, 0}};
    for (const Button& b : buttons)
        EXPECT_EQ(input.TranslateMouseButton(b.sdl), b.engine) << b.sdl;
}

TEST_F(InputFixture, ModifierQueriesFollowSDL)
{
    // Sets SDL's state directly without any key event, so the queries are shown to read that
    // state.
    SDL_SetModState(SDL_Keymod(KMOD_LSHIFT | KMOD_RCTRL | KMOD_CAPS));
    // Caps lock is on as well but has no bit in the mask; it has a query of its own.
    EXPECT_EQ(input.GetModifierMask(), ZUL_MOD_LSHIFT | ZUL_MOD_RCTRL);
    EXPECT_TRUE(input.IsShiftDown(0));
    EXPECT_TRUE(input.IsCtrlDown(0));
    EXPECT_FALSE(input.IsAltDown(0));
    EXPECT_TRUE(input.IsCapsLockOn());
    EXPECT_TRUE(input.IsNumLockOff());
    SDL_SetModState(SDL_Keymod(KMOD_LGUI | KMOD_RALT | KMOD_LALT | KMOD_RSHIFT | KMOD_NUM));
    EXPECT_EQ(input.GetModifierMask(), ZUL_MOD_LALT | ZUL_MOD_RALT | ZUL_MOD_RSHIFT) << "GUI gives no bit";
    EXPECT_TRUE(input.IsCtrlDown(0)) << "a GUI key counts as ctrl";
    EXPECT_FALSE(input.IsNumLockOff());
    // SDL keeps one modifier state for the whole process, so it is cleared for the tests that
    // follow.
    SDL_SetModState(KMOD_NONE);
}

TEST_F(InputFixture, KeysBecomeDownRepeatAndUpEvents)
{
    // The scancode of Q with the symbol 'a', as on an AZERTY keyboard. The event carries both:
    // data0 is the layout's 'a' and data1 the 'q' of the key's place.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q, 'a');
    // The last argument marks a key repeat, which becomes an event type of its own and not another
    // key down.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q, 'a', true);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q, 'a', true);
    PushKey(SDL_KEYUP, SDL_SCANCODE_Q, 'a');
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LGUI, SDLK_LGUI);
    PushKey(SDL_KEYUP, SDL_SCANCODE_RGUI, SDLK_RGUI);
    input.PumpEvents();
    const auto events = Drain();
    ASSERT_EQ(events.size(), 4u) << "the GUI keys give no events";
    const i32 types[4] = {ZUL_INPUT_KEY_DOWN, ZUL_INPUT_KEY_REPEAT, ZUL_INPUT_KEY_REPEAT, ZUL_INPUT_KEY_UP};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(events[(size_t)i].type, types[i]);
        // Keyboard events belong to no pad slot, so device is -1.
        EXPECT_EQ(events[(size_t)i].device, -1);
        EXPECT_EQ(events[(size_t)i].data0, 'a');
        EXPECT_EQ(events[(size_t)i].data1, 'q');
        EXPECT_EQ(events[(size_t)i].data2, 0);
    }
}

TEST_F(InputFixture, WithoutFocusKeysButtonsAndWheelAreDropped)
{
    // The input layer takes its focus from these flags, so a test moves the focus by changing
    // them.
    app.flags = SDL_WINDOW_SHOWN; // no input or mouse focus
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, 'a');
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
    PushWheel(-1);
    input.PumpEvents();
    // Input that arrives without focus is thrown away, not kept until the focus returns.
    EXPECT_TRUE(Drain().empty());
    EXPECT_FALSE(input.HasFocus());

    app.flags = SDL_WINDOW_SHOWN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_INPUT_FOCUS;
    input.UpdateFocus();
    EXPECT_FALSE(input.HasFocus()) << "a minimised window has no focus";
    // Mouse focus alone is enough, without input focus.
    app.flags = SDL_WINDOW_SHOWN | SDL_WINDOW_MOUSE_FOCUS;
    input.UpdateFocus();
    EXPECT_TRUE(input.HasFocus());
}

TEST_F(InputFixture, MouseButtonsAndWheel)
{
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 11, 21);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 2);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_X1, 1, 2);
    PushWheel(-1);
    // Two notches in one SDL event still give one engine event, which is why the total below is
    // six: four from the buttons and two from the wheel.
    PushWheel(2);
    PushWheel(0); // a sideways tilt
    input.PumpEvents();
    const auto ev = Drain();
    ASSERT_EQ(ev.size(), 6u);
    EXPECT_EQ(ev[0].type, ZUL_INPUT_MOUSE_DOWN);
    EXPECT_EQ(ev[0].data0, ZUL_MOUSE_LEFT);
    EXPECT_EQ(ev[0].data1, 10);
    EXPECT_EQ(ev[0].data2, 20);
    EXPECT_EQ(ev[1].type, ZUL_INPUT_MOUSE_UP);
    EXPECT_EQ(ev[1].data1, 11);
    EXPECT_EQ(ev[2].data0, ZUL_MOUSE_X1);
    EXPECT_EQ(ev[3].type, ZUL_INPUT_MOUSE_UP);
    EXPECT_EQ(ev[4].type, ZUL_INPUT_MOUSE_DOWN);
    // The wheel arrives as a button press. Only the sign of the movement counts: -1 is wheel down
    // and 2 is wheel up.
    EXPECT_EQ(ev[4].data0, ZUL_MOUSE_WHEEL_DOWN);
    EXPECT_EQ(ev[5].type, ZUL_INPUT_MOUSE_DOWN) << "the wheel has no up event";
    EXPECT_EQ(ev[5].data0, ZUL_MOUSE_WHEEL_UP);
}

TEST_F(InputFixture, EventsCarryTheTimeSDLStampedThemWith)
{
    // Events that waited in SDL's queue keep the time they happened.
    input.UpdateFocus();
    // Handed straight to TranslateEvent(), because SDL_PushEvent() would replace the timestamp
    // with the current time.
    SDL_Event e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.timestamp = 1000;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    input.TranslateEvent(e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.timestamp = 1090;
    e.button.state = SDL_RELEASED;
    input.TranslateEvent(e);
    // Button and key data share the same union, so the button's fields are cleared before the
    // key's are filled in.
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.timestamp = 1200;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_F;
    e.key.keysym.sym = 'f';
    input.TranslateEvent(e);
    // Through the pump: SDL's own stamp, on the input clock.
    const u32 before = input.GetTimeMS();
    PushKey(SDL_KEYUP, SDL_SCANCODE_F, 'f');
    input.PumpEvents();
    const u32 after = input.GetTimeMS();
    const auto ev = Drain();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].time, 1000u);
    EXPECT_EQ(ev[1].time, 1090u);
    EXPECT_EQ(ev[2].time, 1200u);
    EXPECT_EQ(ev[3].type, ZUL_INPUT_KEY_UP);
    // The stamp was made between the two readings of the clock, so it has to lie between them.
    EXPECT_GE(ev[3].time, before);
    EXPECT_LE(ev[3].time, after);
}

// The window system's times moved onto SDL's clock: the smallest gap
// between the two sets the origin, an event read late keeps its own time,
// and the clocks may wrap.
TEST(WindowEventClock, MovesTheWindowSystemsTimesOntoSDLsClock)
{
    struct Case
    {
        // The last two rows go on from the origin 3950. 0xFFFFFFF0 counts as -16, so its gap is
        // 3930 + 16 = 3946, which is smaller and becomes the origin. For 0x10 the gap is 3960 - 16
        // = 3944, smaller again, so the result is SDL's own 3960.
        u32 window, sdl, expected;
    } const cases[] = {
        {1000, 5000, 5000},        // the first sets the origin: 4000
        {1100, 5600, 5100},        // read 500 ms late, stamped when it happened
        {1200, 5150, 5150},        // read sooner: the origin moves to 3950
        {1300, 5250, 5250},        // on the new origin
        {0xFFFFFFF0u, 3930, 3930}, // the window system's clock wrapped
        {0x10, 3960, 3960},
    };
    // One clock serves all the rows, and each row builds on the origin the ones before it left, so
    // their order matters.
    zulWindowEventClock clock;
    for (const Case& c : cases)
        EXPECT_EQ(clock.ToSdl(c.window, c.sdl), c.expected) << c.window << " " << c.sdl;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// Two clicks a tenth of a second apart, read by pumps of frames 600 ms
// apart, keep their spacing: the X server's message before each button
// event gives its time, on SDL's clock as a motion read at once set it.
TEST_F(InputFixture, MouseButtonsCarryTheWindowSystemsTimeOfThem)
{
    input.UpdateFocus();
    struct Step
    {
        int xType;
        // The motion sets the origin: 1000 - 69000 = -68000. The first press then happened at
        // 70000 - 68000 = 2000, although SDL stamped it 2050. The second gives 70100 - 68000 =
        // 2100 against a stamp of 2650.
        u32 xTime, sdlStamp;
    } const steps[] = {
        {MotionNotify, 69000, 1000}, {ButtonPress, 70000, 2050},   {ButtonRelease, 70040, 2050},
        {ButtonPress, 70100, 2650},  {ButtonRelease, 70140, 2650},
    };
    SDL_SysWMmsg msgs[5] = {};
    for (int i = 0; i < 5; ++i)
    {
        const Step& s = steps[i];
        SDL_SysWMmsg& m = msgs[i];
        m.subsystem = SDL_SYSWM_X11;
        m.msg.x11.event.type = s.xType;
        if (s.xType == MotionNotify)
            m.msg.x11.event.xmotion.time = s.xTime;
        else
            m.msg.x11.event.xbutton.time = s.xTime;
        SDL_Event e = {};
        e.type = SDL_SYSWMEVENT;
        e.syswm.timestamp = s.sdlStamp;
        // The event holds only a pointer to the message, which must stay valid through the call;
        // the msgs array lives as long as the function.
        e.syswm.msg = &m;
        input.TranslateEvent(e);
        // The motion message is there for the clock alone and has no SDL mouse event to go with
        // it, so it adds nothing to the queue.
        if (s.xType == MotionNotify)
            continue;
        e = {};
        e.type = s.xType == ButtonPress ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.timestamp = s.sdlStamp;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = s.xType == ButtonPress ? SDL_PRESSED : SDL_RELEASED;
        input.TranslateEvent(e);
    }
    // A button event without a message keeps SDL's stamp.
    SDL_Event e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    // The last message's time was used up by its own button event. Otherwise this press would come
    // out at 2140 and not at 3000.
    e.button.timestamp = 3000;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    input.TranslateEvent(e);
    const auto ev = Drain();
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[0].time, 2000u);
    EXPECT_EQ(ev[1].time, 2040u);
    EXPECT_EQ(ev[2].time, 2100u) << "the second click, read 600 ms after the first, happened 100 ms after it";
    EXPECT_EQ(ev[3].time, 2140u);
    EXPECT_EQ(ev[4].time, 3000u);
}
#endif

TEST_F(InputFixture, EventsCarryTheModifiersTheyWereMadeWith)
{
    // A chord as a synthetic tool sends it, read by one pump once SDL's own
    // state has let the modifiers go again: each event keeps the modifiers
    // of its moment (a button and a character those of the last key event).
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, SDLK_LCTRL, false, KMOD_LCTRL);
    // The last argument is the modifier state written into the key event itself, separate from the
    // state SDL holds when the pump runs.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q, 'q', false, KMOD_LCTRL);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5);
    PushKey(SDL_KEYUP, SDL_SCANCODE_Q, 'q', false, KMOD_LCTRL);
    // No modifiers are given here: the release of ctrl itself no longer counts ctrl as held, hence
    // the 0 in the expected list.
    PushKey(SDL_KEYUP, SDL_SCANCODE_LCTRL, SDLK_LCTRL);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false, KMOD_RSHIFT);
    PushText("A");
    // Cleared before the pump, so code that asked SDL for the present state would give 0 for each
    // event and fail.
    SDL_SetModState(KMOD_NONE);
    input.PumpEvents();
    std::vector<std::pair<i32, i32>> got;
    // Mouse moves are left out because the test makes no claim about them.
    for (const zulInputEvent& e : Drain())
        if (e.type != ZUL_INPUT_MOUSE_MOVE)
            got.emplace_back(e.type, e.modifiers);
    const std::vector<std::pair<i32, i32>> expected = {{ZUL_INPUT_KEY_DOWN, ZUL_MOD_LCTRL},
                                                       {ZUL_INPUT_KEY_DOWN, ZUL_MOD_LCTRL},
                                                       {ZUL_INPUT_MOUSE_DOWN, ZUL_MOD_LCTRL},
                                                       {ZUL_INPUT_KEY_UP, ZUL_MOD_LCTRL},
                                                       {ZUL_INPUT_KEY_UP, 0},
                                                       {ZUL_INPUT_KEY_DOWN, ZUL_MOD_RSHIFT},
                                                       {ZUL_INPUT_CHARACTER, ZUL_MOD_RSHIFT}};
    EXPECT_EQ(got, expected);
    // Events made outside the platform layer read the state of the moment.
    zulInputEvent made;
    // The event above was given no modifiers, so the answer comes from SDL's state.
    SDL_SetModState(KMOD_LALT);
    EXPECT_EQ(zulPlatform::EventModifiers(made), ZUL_MOD_LALT);
    // Modifiers recorded in the event win over the alt key that SDL still reports as held.
    made.modifiers = ZUL_MOD_RCTRL;
    EXPECT_EQ(zulPlatform::EventModifiers(made), ZUL_MOD_RCTRL);
    SDL_SetModState(KMOD_NONE);
}

TEST_F(InputFixture, TextQueuesOnlyTheFirstCharacter)
{
    PushText("h\xC3\xA9llo");
    // Three UTF-8 bytes for one character: 0xE2, 0x82 and 0xAC carry the bits 0x2, 0x02 and 0x2C,
    // which join to 0x20AC.
    PushText("\xE2\x82\xAC");
    PushText("");
    input.PumpEvents();
    const auto ev = Drain();
    // Two events from three texts: the empty one gives none, and the rest of the first is dropped.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].type, ZUL_INPUT_CHARACTER);
    EXPECT_EQ(ev[0].data0, 'h');
    EXPECT_EQ(ev[1].data0, 0x20AC);
}

TEST_F(InputFixture, FocusLossReleasesHeldKeysAndButtons)
{
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_W, 'w');
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, 'a');
    // A is let go before the focus is lost, so it must not be released again below.
    PushKey(SDL_KEYUP, SDL_SCANCODE_A, 'a');
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 6);
    input.PumpEvents();
    Drain();
    app.flags = SDL_WINDOW_SHOWN;
    // No SDL event is waiting. The pump itself notices that the focus is gone and makes the
    // missing up events.
    input.PumpEvents();
    const auto ev = Drain();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].type, ZUL_INPUT_KEY_UP);
    EXPECT_EQ(ev[0].data0, 'w');
    // The made-up release names both the layout key and the key's place, as a real one does.
    EXPECT_EQ(ev[0].data1, 'w');
    EXPECT_EQ(ev[1].type, ZUL_INPUT_MOUSE_UP);
    EXPECT_EQ(ev[1].data0, ZUL_MOUSE_RIGHT);
    app.flags = kFocused;
    input.PumpEvents();
    EXPECT_TRUE(Drain().empty()) << "released once only";
}

TEST_F(InputFixture, MouseGrabFollowsFocusAndWish)
{
    input.PumpEvents();
    EXPECT_FALSE(input.IsMouseGrabbed());
    // Only records the wish; the grab is taken at the next pump, when the window has the focus.
    input.SetMouseGrabWanted(true);
    input.PumpEvents();
    EXPECT_TRUE(input.IsMouseGrabbed());
    EXPECT_TRUE(app.grab);
    EXPECT_TRUE(SDL_GetRelativeMouseMode());
    app.flags = SDL_WINDOW_SHOWN;
    input.PumpEvents();
    // The wish still stands, but without focus the pump lets go of the window grab and of SDL's
    // relative mode.
    EXPECT_FALSE(input.IsMouseGrabbed());
    EXPECT_FALSE(app.grab);
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    input.SetMouseGrabWanted(false);
}

// A grab still held at the end is let go of before the window goes (the
// cursor's clip outlives the window on Windows).
TEST_F(InputFixture, ShutdownLetsGoOfTheMouseGrab)
{
    input.SetMouseGrabWanted(true);
    input.PumpEvents();
    ASSERT_TRUE(input.IsMouseGrabbed());
    ASSERT_TRUE(SDL_GetRelativeMouseMode());
    // No pump runs after this, so Shutdown() has to undo the grab itself.
    input.Shutdown();
    EXPECT_FALSE(input.IsMouseGrabbed());
    EXPECT_FALSE(app.grab);
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    input.SetMouseGrabWanted(false);
}

TEST_F(InputFixture, WindowEventsResizeAndQuitWaitsForTheSave)
{
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = 800;
    e.window.data2 = 600;
    // SDL copies the event into its queue, so e can be changed and pushed again straight away.
    SDL_PushEvent(&e);
    e.window.data1 = 0; // a zero size is no resize
    SDL_PushEvent(&e);
    input.PumpEvents();
    EXPECT_EQ(app.resizes, (std::vector<std::pair<int, int>>{{800, 600}}));

    // The window's close, SDL's quit and the system ending the application
    // all quit, after a pending save has finished.
    struct Case
    {
        const char* what;
        u32 type;
        u8 windowEvent;
        // Whether a save is still running. If so, the log must show the wait ahead of the quit.
        bool pending;
        const char* log;
    } cases[] = {
        {"quit", SDL_QUIT, 0, true, "wait quit "},
        {"terminating", SDL_APP_TERMINATING, 0, true, "wait quit "},
        {"window close", SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, true, "wait quit "},
        {"window close, nothing pending", SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, false, "quit "},
        {"window hidden", SDL_WINDOWEVENT, SDL_WINDOWEVENT_HIDDEN, true, ""},
    };
    for (const Case& c : cases)
    {
        // The log is shared by all the rows, so each row starts with an empty one.
        zultest::QuitLog().clear();
        userData.pending = c.pending;
        e = {};
        e.type = c.type;
        // Set for every row; the types that aren't window events have 0 here. The hidden row shows
        // that a window event other than close neither waits nor quits, even with a save pending.
        e.window.event = c.windowEvent;
        input.TranslateEvent(e);
        EXPECT_EQ(zultest::QuitLog(), c.log) << c.what;
    }
}
} // namespace

namespace
{
using zultest::InputFixture;
// Lies outside the test because the RecordingRHI class inside it can't use the test's local
// variables.
std::string g_rhi;

TEST_F(InputFixture, FullScreenFocusAndMinimiseReachTheRHI)
{
    g_rhi.clear();
    struct RecordingRHI : zulInputRHINone
    {
        void SetFullscreen(bool exclusive) override { g_rhi += exclusive ? "exclusive " : "leave "; }
        void WindowMinimized() override { g_rhi += "minimized "; }
        void WindowRestored() override { g_rhi += "restored "; }
    } rhi;
    zulPlatform::Install(&rhi);

    input.UpdateFocus(); // windowed: the RHI is not asked
    // Full screen with focus asks for exclusive mode, and losing the focus while still full screen
    // asks to leave it.
    app.flags = kFocused | SDL_WINDOW_FULLSCREEN;
    input.UpdateFocus();
    app.flags = SDL_WINDOW_SHOWN | SDL_WINDOW_FULLSCREEN;
    input.UpdateFocus();
    EXPECT_EQ(g_rhi, "exclusive leave ");

    g_rhi.clear();
    app.flags = kFocused;
    // The move is there to show that other window events don't reach the RHI: three events are
    // pushed and two are logged.
    for (u8 what : {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_MOVED})
    {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        SDL_PushEvent(&e);
    }
    input.PumpEvents();
    EXPECT_EQ(g_rhi, "minimized restored ");
    // rhi is a local object, so it is taken out before it goes out of scope; the platform would
    // otherwise keep a pointer to a dead object. The cast gives the null the RHI's pointer type.
    zulPlatform::Install(static_cast<zulInputRHI*>(nullptr));
}
} // namespace
