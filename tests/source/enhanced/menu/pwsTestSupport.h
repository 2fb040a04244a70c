// The menu toolkit under test: the 2D library's tables, a solid-block font
// of 6-unit glyphs, a fake millisecond clock, recorded activations and keys,
// and helpers that send events through the menu region and the menu queue.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "source/enhanced/menu/pws.h"
#include "tests/support/tempDir.h"
#include "zulEngine/source/framework/console.h"

namespace pwstest
{
struct Activation
{
    int dclick, page, widget;
    bool operator==(const Activation& o) const
    {
        return dclick == o.dclick && page == o.page && widget == o.widget;
    }
};

extern std::vector<Activation> g_activations;
extern std::vector<int> g_keys;
extern long long g_now;
// The holders of the console's text-input lock (the test's console).
int TextInputHolders();

class PwsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens container n as a page of the root and makes it current.
    void BeginPage(int n);
    void EndPage();
    void Key(int code, int character = 0, int mods = 0);
    void Char(int code_point);
    void Move(int x, int y);
    void Button(int button, bool down);
    void Click(int x, int y);
    // The canvas rows [y0, y1) of columns [x0, x1) as characters.
    std::string Picture(int x0, int y0, int x1, int y1);

    std::vector<unsigned char> m_font;
    zultest::TempDir m_dir;
    // A console of the test's own, which text fields lock while they hold
    // the keyboard.
    std::unique_ptr<zulConsole> m_console;
    zulConsole* m_savedConsole = nullptr;
};
} // namespace pwstest
