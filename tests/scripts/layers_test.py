#!/usr/bin/env python3
"""The layer check (scripts/layers.py) on small made-up trees and graphs."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import layers  # noqa: E402

TABLE = """\
roots src
layer base    liba
layer mid     libb libc
layer top     app *_tests
external Ext::*
folder src/a     liba
folder src/b     libb
folder src/c     libc
folder src/app   top
"""

# A clean tree: app -> libb -> liba, libc -> liba; includes downward only.
CLEAN_LINKS = [("libb", "liba"), ("libc", "liba"), ("app", "libb"), ("app", "Ext::lib"),
               ("liba", "/usr/lib/libz.so")]
CLEAN_FILES = {
    "src/a/a.h": "",
    "src/a/a.cpp": '#include "a.h"\n#include <vector>\n#include "generated/none.h"\n',
    "src/b/b.h": '#include "src/a/a.h"\n#include <src/a/a.h>\n',
    "src/c/c.h": "",
    "src/app/main.cpp": '#include "src/b/b.h"\n#include "../c/c.h"\n',
}


def write_dot(path, links):
    names = sorted({n for link in links for n in link} | {"liba", "libb", "libc", "app"})
    ids = {n: f"node{i}" for i, n in enumerate(names)}
    with open(path, "w") as f:
        f.write('digraph "t" {\n')
        for n in names:
            f.write(f'    "{ids[n]}" [ label = "{n}", shape = octagon ];\n')
        for a, b in links:
            f.write(f'    "{ids[a]}" -> "{ids[b]}"  // {a} -> {b}\n')
        f.write("}\n")


class LayerCheck(unittest.TestCase):
    def run_check(self, links=(), files=None, baseline=(), table=TABLE):
        """Runs the check on the clean tree changed by the arguments."""
        with tempfile.TemporaryDirectory() as root:
            tree = dict(CLEAN_FILES)
            tree.update(files or {})
            for rel, text in tree.items():
                os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
                with open(os.path.join(root, rel), "w") as f:
                    f.write(text)
            with open(os.path.join(root, "table.txt"), "w") as f:
                f.write(table)
            with open(os.path.join(root, "baseline.txt"), "w") as f:
                f.write("".join(v + "\n" for v in baseline))
            write_dot(os.path.join(root, "g.dot"), CLEAN_LINKS + list(links))
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                rc = layers.main(["--root", root, "--dot", os.path.join(root, "g.dot"),
                                  "--table", os.path.join(root, "table.txt"),
                                  "--baseline", os.path.join(root, "baseline.txt")])
            return rc, out.getvalue()

    def test_clean_tree_passes(self):
        rc, out = self.run_check()
        self.assertEqual(rc, 0, out)
        self.assertIn("0 violations open", out)

    def test_each_fault_fails_with_its_report(self):
        cases = [
            ("link cycle", dict(links=[("liba", "libb")]),
             ["new violation: cycle liba libb", "new violation: link liba -> libb"]),
            ("cycle inside one layer", dict(links=[("libb", "libc"), ("libc", "libb")]),
             ["new violation: cycle libb libc"]),
            ("upward include", dict(files={"src/a/a.cpp": '#include "src/b/b.h"\n'}),
             ["new violation: include src/a/a.cpp -> src/b/b.h"]),
            ("upward include in angle brackets", dict(files={"src/a/a.cpp": '#include <src/b/b.h>\n'}),
             ["new violation: include src/a/a.cpp -> src/b/b.h"]),
            ("upward include by a relative path", dict(files={"src/a/up.h": '#include "../app/x.h"\n',
                                                              "src/app/x.h": ""}),
             ["new violation: include src/a/up.h -> src/app/x.h"]),
            ("one layer including both ways", dict(files={"src/b/b.cpp": '#include "src/c/c.h"\n',
                                                          "src/c/c.cpp": '#include "src/b/b.h"\n'}),
             ["new violation: include-cycle libb libc"]),
            ("target without a layer", dict(links=[("libx", "liba")]),
             ["target without a layer: libx"]),
            ("folder without a layer", dict(files={"src/d/d.cpp": ""}),
             ["folder without a layer: src/d"]),
            ("baseline entry that no longer occurs", dict(baseline=["link liba -> libb"]),
             ["fixed, remove from the baseline: link liba -> libb"]),
        ]
        for name, args, reports in cases:
            with self.subTest(name):
                rc, out = self.run_check(**args)
                self.assertEqual(rc, 1, out)
                for report in reports:
                    self.assertIn(report, out)

    def test_folders_of_one_library_keep_their_order(self):
        # libb's folders are steps (layers of no target) below its top
        # folder, which may include both.
        table = TABLE.replace("layer mid ", "layer mid.low\nlayer mid.high\nlayer mid ").replace(
            "folder src/b     libb\n", "folder src/b     libb\nfolder src/b/low mid.low\nfolder src/b/high mid.high\n")
        files = {"src/b/low/l.h": "", "src/b/high/h.h": '#include "src/b/low/l.h"\n',
                 "src/b/b.cpp": '#include "src/b/high/h.h"\n#include "src/b/low/l.h"\n'}
        rc, out = self.run_check(files=files, table=table)
        self.assertEqual(rc, 0, out)
        files["src/b/low/l.cpp"] = '#include "src/b/high/h.h"\n'
        rc, out = self.run_check(files=files, table=table)
        self.assertEqual(rc, 1, out)
        self.assertIn("new violation: include src/b/low/l.cpp -> src/b/high/h.h", out)

    def test_baseline_holds_known_violations(self):
        rc, out = self.run_check(links=[("liba", "libb")],
                                 baseline=["cycle liba libb", "link liba -> libb"])
        self.assertEqual(rc, 0, out)
        self.assertIn("2 violations open, 0 new", out)

    def test_test_targets_match_a_pattern(self):
        rc, out = self.run_check(links=[("liba_tests", "liba")])
        self.assertEqual(rc, 0, out)


# A family of libraries (one per folder of src/fam, each named fam_<folder>)
# given its layer by one pattern, beside a tool named outright whose name the
# pattern also matches.
FAMILY_TABLE = TABLE.replace("layer mid     libb libc", "layer mid     libb libc fam_*").replace(
    "layer top     app *_tests", "layer top     app *_tests fam_tool") + "folder src/fam/*  fam_*\n"
FAMILY_FILES = {
    "src/fam/x/x.h": '#include "src/a/a.h"\n',
    "src/fam/x/posix/x.cpp": '#include "src/fam/x/x.h"\n',
    "src/fam/y/y.h": '#include "src/fam/x/x.h"\n',
}
FAMILY_LINKS = [("fam_x", "liba"), ("fam_y", "fam_x"), ("fam_x_tests", "fam_x"), ("fam_x_tests", "app"),
                ("fam_tool", "app")]


class FamilyPatterns(unittest.TestCase):
    run_check = LayerCheck.run_check

    def check(self, links=(), files=None):
        tree = dict(FAMILY_FILES)
        tree.update(files or {})
        return self.run_check(links=FAMILY_LINKS + list(links), files=tree, table=FAMILY_TABLE)

    def test_family_takes_its_layer(self):
        # The tests of a member and the tool named outright stay in the top
        # layer; the members' folders and sub-folders are the members'.
        rc, out = self.check()
        self.assertEqual(rc, 0, out)
        self.assertIn("0 violations open", out)

    def test_family_members_are_still_checked(self):
        cases = [
            ("upward link", dict(links=[("fam_y", "app")]), "new violation: link fam_y -> app"),
            ("upward include", dict(files={"src/fam/y/y.cpp": '#include "src/app/main.cpp"\n'}),
             "new violation: include src/fam/y/y.cpp -> src/app/main.cpp"),
            ("upward include from a sub-folder", dict(files={"src/fam/x/posix/x.cpp": '#include <src/app/main.cpp>\n'}),
             "new violation: include src/fam/x/posix/x.cpp -> src/app/main.cpp"),
            ("members including each other", dict(files={"src/fam/x/x.cpp": '#include "src/fam/y/y.h"\n'}),
             "new violation: include-cycle fam_x fam_y"),
            ("lower library linking a member", dict(links=[("liba", "fam_x")]), "new violation: link liba -> fam_x"),
        ]
        for name, args, report in cases:
            with self.subTest(name):
                rc, out = self.check(**args)
                self.assertEqual(rc, 1, out)
                self.assertIn(report, out)


if __name__ == "__main__":
    unittest.main()
