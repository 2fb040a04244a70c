#!/usr/bin/env python3
"""The table check (scripts/hookslots.py) on small made-up trees."""

import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import hookslots  # noqa: E402
import layers  # noqa: E402

TABLE = """\
roots src tests
layer base    liba
layer mid     libb libc
layer top     libd
layer program *_tests
folder src/a     liba
folder src/b     libb
folder src/c     libc
folder src/d     libd
folder tests     program
"""

# liba declares two tables; libd fills both in its bind, liba calls them:
# through the variable, a reference to it, a table-and-slot macro, a slot
# macro and an accessor.
CLEAN_FILES = {
    "src/a/hooks.h": """\
typedef void (*Op)();
struct AHooks
{
    void (*tick)();
    int (*count)(int a, int b); // a comment (*not)(a slot)
    Op draw;
    struct Widget* (*make)(int id);
};
inline AHooks a_hooks = {};
#define HOOK_CALL(table, slot, ...) if (table.slot) table.slot(__VA_ARGS__)
struct BHookSet { void (*step)(); };
BHookSet& BHooks();
#define B_CALL(slot) if (ns::BHooks().slot) ns::BHooks().slot()
""",
    "src/a/a.cpp": """\
#include "hooks.h"
void run()
{
    AHooks& h = a_hooks;
    if (h.tick) h.tick();
    HOOK_CALL(a_hooks, count, 1, 2);
    const char* s = "a_hooks.draw()";
    a_hooks.draw();
    a_hooks.make(1);
    B_CALL(step);
}
""",
    "src/d/bind.cpp": """\
#include "src/a/hooks.h"
void bind_libd()
{
    AHooks& h = a_hooks;
    h.tick = &tick;
    h.count = &count;
    h.draw = &draw;
    h.make = &make;
    ns::BHooks().step = &step;
}
""",
    "tests/a_test.cpp": """\
#include "src/a/hooks.h"
void test() { a_hooks.tick = &fake; a_hooks.tick(); a_hooks.count = nullptr; }
""",
    # liba declares an interface with its no-op default; libd implements it
    # with one class and installs its object in its bind; liba calls it. A
    # test double does not count.
    "src/a/game.h": """\
class AGame
{
public:
    virtual ~AGame() {}
    virtual int Loop() = 0;
    virtual void Tick(int at) = 0;
};
class AGameNone : public AGame
{
public:
    int Loop() override { return -1; }
    void Tick(int) override {}
};
AGame& Game();
void Install(AGame* game);
""",
    "src/a/game.cpp": """\
#include "game.h"
void run_game() { if (Game().Loop() > 0) Game().Tick(1); }
""",
    "src/d/game.cpp": """\
#include "src/a/game.h"
class AGameLocal : public AGame
{
public:
    int Loop() override { return 1; }
    void Tick(int) override {}
};
AGameLocal s_game;
void bind_game() { Install(&s_game); }
""",
    "tests/game_test.cpp": """\
#include "src/a/game.h"
struct Fake : AGameNone { int Loop() override { return 2; } };
void test() { Fake f; Install(&f); Game().Tick(3); }
""",
}


def findings(files=None, drop=()):
    with tempfile.TemporaryDirectory() as root:
        tree = dict(CLEAN_FILES)
        tree.update(files or {})
        for rel, text in tree.items():
            if rel in drop:
                continue
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        with open(os.path.join(root, "table.txt"), "w") as f:
            f.write(TABLE)
        _, _, found, _ = hookslots.analyse(root, layers.Table(os.path.join(root, "table.txt")))
        return found


class TableCheck(unittest.TestCase):
    def test_an_upward_seam_filled_in_one_bind_is_clean(self):
        self.assertEqual(findings(), set())

    def test_each_fault_is_found(self):
        cases = [
            ("a call inside the filler's library",
             {"src/d/d.cpp": '#include "src/a/hooks.h"\nvoid f() { a_hooks.tick(); }\n'},
             {"direct AHooks.tick: libd -> libd"}, ()),
            ("a call from above the filler, through a parameter",
             {"src/b/bind.cpp": CLEAN_FILES["src/d/bind.cpp"].replace("libd", "libb"),
              "src/d/d.cpp": '#include "src/a/hooks.h"\nvoid f(const AHooks& t) { t.count(1, 2); }\n'},
             {"direct AHooks.count: libd -> libb"}, ("src/d/bind.cpp",)),
            ("a call from another library of the filler's layer",
             {"src/c/c.cpp": '#include "src/a/hooks.h"\nvoid f() { HOOK_CALL(a_hooks, count, 0, 0); }\n',
              "src/b/bind.cpp": 'void bind_libb() { a_hooks.count = &count; }\n',
              "src/d/bind.cpp": CLEAN_FILES["src/d/bind.cpp"].replace("h.count = &count;", "")},
             {"sideways AHooks.count: libc -> libb", "spread AHooks"}, ()),
            ("a table filled from two files of two libraries",
             {"src/c/bind.cpp": 'void bind_libc() { a_hooks.draw = &draw2; }\n'},
             {"spread AHooks", "several AHooks.draw"}, ()),
            ("a slot only the tests fill",
             {"src/d/bind.cpp": CLEAN_FILES["src/d/bind.cpp"].replace("h.tick = &tick;", "")},
             {"test-only AHooks.tick"}, ()),
            ("a slot that returns a pointer to a struct, never filled",
             {"src/d/bind.cpp": CLEAN_FILES["src/d/bind.cpp"].replace("h.make = &make;", "")},
             {"unfilled AHooks.make"}, ()),
            ("a member that is no function pointer",
             {"src/a/hooks.h": CLEAN_FILES["src/a/hooks.h"].replace("Op draw;", "Op draw;\n    int level;")},
             {"not-a-function AHooks.level"}, ()),
            ("a slot nothing calls",
             {"src/a/a.cpp": CLEAN_FILES["src/a/a.cpp"].replace("B_CALL(step);", "")},
             {"uncalled BHookSet.step"}, ()),
        ]
        for name, files, expected, drop in cases:
            with self.subTest(name):
                self.assertEqual(findings(files, drop), expected)

    def test_each_fault_of_an_interface_is_found(self):
        impl = CLEAN_FILES["src/d/game.cpp"]
        cases = [
            ("a call inside the implementing library",
             {"src/d/d.cpp": '#include "src/a/game.h"\nvoid f() { Game().Loop(); }\n'},
             {"direct AGame.Loop: libd -> libd"}, ()),
            ("a call from another library of the implementing library's layer",
             {"src/b/game.cpp": impl, "src/c/c.cpp": '#include "src/a/game.h"\nvoid f(AGame& g) { g.Tick(0); }\n'},
             {"sideways AGame.Tick: libc -> libb"}, ("src/d/game.cpp",)),
            ("two implementations",
             {"src/c/game.cpp": impl.replace("AGameLocal", "AGameOther").replace("bind_game", "bind_other")},
             {"several AGame"}, ()),
            ("none but the tests' and the default",
             {}, {"unimplemented AGame"}, ("src/d/game.cpp",)),
            ("an implementation never installed",
             {"src/d/game.cpp": impl.replace("Install(&s_game);", "")},
             {"not-installed AGame"}, ()),
            ("a function only the tests call",
             {"src/a/game.cpp": CLEAN_FILES["src/a/game.cpp"].replace(" Game().Tick(1);", " {}")},
             {"uncalled AGame.Tick"}, ()),
        ]
        for name, files, expected, drop in cases:
            with self.subTest(name):
                self.assertEqual(findings(files, drop), expected)

    def test_a_table_made_whole_in_one_bind_fills_every_slot_it_names(self):
        whole = """\
#include "src/a/hooks.h"
void bind_libd()
{
    a_hooks = AHooks{
        .tick = &tick,
        .count = [](int a, int b) { return f(a, b), g(b); },
        .draw = &draw,
        .make = %s,
    };
    ns::BHooks().step = &step;
}
"""
        for name, make, expected in [
            ("every slot named", "&make", set()),
            ("one slot left empty", "nullptr", {"unfilled AHooks.make"}),
        ]:
            with self.subTest(name):
                self.assertEqual(findings({"src/d/bind.cpp": whole % make}, drop=("tests/a_test.cpp",)), expected)
        self.assertEqual(findings({"src/c/bind.cpp": "void bind_libc() { AHooks t{.draw = &draw2}; }\n",
                                   "src/d/bind.cpp": whole % "&make"}),
                         {"spread AHooks", "several AHooks.draw"})

    def test_a_slot_holding_a_function_of_another_library_is_found(self):
        # liba's own bodies: a function and a global; libd fills a slot
        # with each, once by name and once through a one-statement lambda.
        lower = {"src/a/a2.cpp": "int g_state;\nvoid tick()\n{\n}\n"}
        for name, fill, expected in [
            ("a relay by name", "h.tick = &tick;",
             {"foreign AHooks.tick: libd <- liba", "relay AHooks.tick: liba -> liba"}),
            ("a relay through a lambda", "h.tick = [] { (void)g_state; };",
             {"foreign AHooks.tick: libd <- liba", "relay AHooks.tick: liba -> liba"}),
            ("a lambda of the filler's own", "h.tick = [] { d_tick(); };", set()),
        ]:
            with self.subTest(name):
                files = dict(lower)
                files["src/d/bind.cpp"] = CLEAN_FILES["src/d/bind.cpp"].replace("h.tick = &tick;", fill)
                files["src/d/d.cpp"] = "void d_tick()\n{\n}\n"
                self.assertEqual(findings(files), expected)
        # A body in a library the caller cannot reach directly is a seam,
        # even when the filler borrowed it from another library.
        files = {"src/c/c.cpp": "void tick()\n{\n}\n"}
        self.assertEqual(findings(files), {"foreign AHooks.tick: libd <- libc"})

    def test_a_reset_to_null_fills_nothing(self):
        files = {"src/d/bind.cpp": CLEAN_FILES["src/d/bind.cpp"].replace("&tick", "nullptr")}
        self.assertEqual(findings(files, drop=("tests/a_test.cpp",)), {"unfilled AHooks.tick"})

    def test_the_baseline_may_only_shrink(self):
        with tempfile.TemporaryDirectory() as root:
            for rel, text in CLEAN_FILES.items():
                os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
                with open(os.path.join(root, rel), "w") as f:
                    f.write(text)
            with open(os.path.join(root, "src/d/d.cpp"), "w") as f:
                f.write('#include "src/a/hooks.h"\nvoid f() { a_hooks.tick(); }\n')
            table = layers.Table(_write(root, TABLE))
            baseline = os.path.join(root, "baseline.txt")
            for entries, failed in (([], True),
                                    (["direct AHooks.tick: libd -> libd"], False),
                                    (["direct AHooks.tick: libd -> libd", "spread AHooks"], True)):
                with self.subTest(entries=entries):
                    _write(root, "".join(e + "\n" for e in entries), baseline)
                    self.assertEqual(hookslots.check(root, table, baseline, out=io.StringIO()), failed)


def _write(root, text, path=None):
    path = path or os.path.join(root, "table.txt")
    with open(path, "w") as f:
        f.write(text)
    return path


if __name__ == "__main__":
    unittest.main()
