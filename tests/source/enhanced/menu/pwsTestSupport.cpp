/*
 * Runs the menu widget system for tests without the game's own data. SetUp writes small resource
 * files into the test folder, then puts a test clock, console, font and recording callbacks in
 * place. The input helpers build events and hand them straight to the pws handlers, and what the
 * widgets report through the callbacks collects in shared lists that SetUp empties. Picture reads
 * the drawn result from the canvas, and TearDown takes the setup apart again.
 */
#include "pwsTestSupport.h"

#include "source/host/vdGameHooks.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/ui/event.h"
#include "source/libraries/tw/datapath.h"
#include "source/libraries/tw/twalloc.h"
#include "tests/support/resReset.h"
#include "tools/reswriter/bitmapWriter.h"
#include "tools/reswriter/fontWriter.h"
#include "tools/reswriter/resWriter.h"
#include "zulEngine/source/framework/console.h"
#include "zulEngine/source/platform/input.h"

namespace pwstest
{
std::vector<Activation> g_activations;
std::vector<int> g_keys;
// Stands still between calls, so time passes for the widgets only when a test changes it.
long long g_now;

namespace
{
void on_activate(i32 d, i32 page, i32 widget)
{
    g_activations.push_back({d, page, widget});
}
void on_key(i32, i32 key, i32)
{
    g_keys.push_back(key);
}
i64 fake_clock()
{
    return g_now;
}
} // namespace

// Reads the console's lock count, and gives 0 when there is no console.
int TextInputHolders()
{
    return zul::cConsole ? zul::cConsole->m_textEntryLock : 0;
}

void PwsTest::SetUp()
{
    gfx_tables_init();
    if (!gfx_device_table)
        gfx_device_table = gfx_default_device.slots;
    // "new_intro.res": the menu art (620, item k a 4 x 4 block of colour
    // 20 + k) and the menu strings (2150, item n "S<n>"); "new_splash.res":
    // the splash pictures (1850).
    for (Datapath* p = datapath_table; p->name; p++)
        datapath_clear(p);
    datapath_add_one(datapath_find("res"), 1, m_dir.Path().c_str());
    datapath_add_one(datapath_find("savegame"), 1, (m_dir.Path() + "/save").c_str());
    m_dir.Write("save/.keep", "");
    std::vector<std::string> art, strings, splash;
    for (int k = 0; k < 16; ++k)
        art.push_back(reswriter::SolidBitmap(4, 4, (unsigned char)(20 + k)));
    // The terminator is added by hand because a std::string's size leaves its own out, and the
    // item's bytes must end in one to be read as a C string.
    for (int n = 0; n < 230; ++n)
        strings.push_back("S" + std::to_string(n) + std::string(1, '\0'));
    for (int k = 0; k < 5; ++k)
        splash.push_back(reswriter::SolidBitmap(8, 8, (unsigned char)(40 + k)));
    resw::Writer intro;
    // 0x26C is 620, the menu art.
    intro.AddCompound(0x26C, 2, art);
    intro.AddCompound(2150, 1, strings);
    intro.WriteFile(m_dir.File("new_intro.res"));
    resw::Writer splash_file;
    splash_file.AddCompound(1850, 2, splash);
    splash_file.WriteFile(m_dir.File("new_splash.res"));
    ResInit();
    g_activations.clear();
    g_keys.clear();
    g_now = 100000;
    ui_clock_ms = &fake_clock;
    m_console = std::make_unique<zulConsole>();
    m_savedConsole = zul::cConsole;
    zul::cConsole = m_console.get();
    pws_init();
    std::map<int, int> widths;
    for (int c = 32; c < 127; ++c)
        widths[c] = 6;
    widths[0xE9] = 6;
    m_font = reswriter::MakeFont(false, 32, 255, widths, 10);
    // Every font slot points into m_font's buffer, so that buffer must stay unchanged while the
    // widgets can draw.
    for (GfxFont*& f : pws_fonts)
        f = (GfxFont*)m_font.data();
    pws_on_activate = &on_activate;
    pws_on_key = &on_key;
    Move(639, 479); // the pointer rests where no widget is
}

void PwsTest::TearDown()
{
    // The widgets shut down first, while the resources, console and font they were set up with
    // still exist.
    pws_shutdown();
    zultest::ResetResources();
    zul::cConsole = m_savedConsole;
    m_console.reset();
    for (GfxFont*& f : pws_fonts)
        f = nullptr;
}

// Saves the current container on the stack so that EndPage can restore it; each call needs its
// matching EndPage.
void PwsTest::BeginPage(int n)
{
    pws_open_page(n);
    pws_container_stack.Push(pws_current);
    pws_current = &pws_containers[n];
}

void PwsTest::EndPage()
{
    pws_current = pws_container_stack.Top();
    pws_container_stack.Pop();
}

void PwsTest::Key(int code, int character, int mods)
{
    UiEvent e{};
    e.type = UI_EVENT_KEY;
    e.key.code = (u16)code;
    e.key.ch = (i16)character;
    e.key.down = 1;
    e.key.mods = (u8)mods;
    pws_key_handler(&e, pws_menu_region, nullptr);
}

void PwsTest::Char(int code_point)
{
    UiEvent e{};
    e.type = 32;
    e.key.ch = (i16)code_point;
    pws_char_handler(&e, pws_menu_region, nullptr);
}

void PwsTest::Move(int x, int y)
{
    UiEvent e{};
    e.type = UI_EVENT_MOUSE_MOTION;
    e.ux = (i16)x;
    e.uy = (i16)y;
    pws_pointer_handler(&e, pws_menu_region, nullptr);
}

// The button acts at the last pointer position, so call Move first. The event passes through a
// real input queue, which is drained before returning.
void PwsTest::Button(int button, bool down)
{
    zulInputEvent ev;
    ev.type = down ? ZUL_INPUT_MOUSE_DOWN : ZUL_INPUT_MOUSE_UP;
    ev.data0 = button;
    ev.data1 = pws_pointer_x;
    ev.data2 = pws_pointer_y;
    zulInputEventQueue queue;
    queue.Push(ev);
    zulInputEvent out;
    while (queue.TryPop(out))
        pws_mouse_button(out);
}

void PwsTest::Click(int x, int y)
{
    Move(x, y);
    Button(ZUL_MOUSE_LEFT, true);
    Button(ZUL_MOUSE_LEFT, false);
}

// The right and bottom edges are left out, and the rectangle must lie inside the canvas. Colour 0
// becomes a dot, 1 to 9 their digit and higher ones a hash, so a row of 0, 3, 20 reads ".3#".
std::string PwsTest::Picture(int x0, int y0, int x1, int y1)
{
    std::string s;
    for (int y = y0; y < y1; ++y)
    {
        for (int x = x0; x < x1; ++x)
        {
            u8 v = pws_canvas.bm.bits[y * pws_canvas.bm.row + x];
            s += v == 0 ? '.' : v < 10 ? (char)('0' + v) : '#';
        }
        s += '\n';
    }
    return s;
}
} // namespace pwstest
