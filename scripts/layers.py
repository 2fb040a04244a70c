#!/usr/bin/env python3
"""Checks that libraries link and include downward only.

Reads the library graph (written by `cmake --graphviz`, or by the configure
step itself: cmake/ZulLayers.cmake) and every `#include "..."` and
`#include <...>` line of the source folders that names a project header, gives each project target and
each source folder the layer the table assigns (scripts/layers.txt), and
reports every link cycle, every link to a higher layer, every include of a
higher layer's header and every pair of libraries of one layer that include
each other; then runs the check of the tables of functions (hookslots.py).  Violations listed in the baseline file are tolerated while the
layering work is under way; the baseline may only shrink, so both a new
violation and a baseline entry that no longer occurs fail the check.

    layers.py --dot build/test/graph/libs.dot            # check
    layers.py --dot ... --print                          # list all violations
    layers.py --dot ... --shrink-baseline                # drop fixed entries
"""

import argparse
import fnmatch
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".c", ".cc", ".cpp")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.M)
NODE_RE = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]*)"')
EDGE_RE = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')


class Table:
    """The layer table: layers bottom first, folders, external targets."""

    def __init__(self, path):
        self.layers = []  # (name, [target patterns])
        self.folders = {}  # folder -> unit (a target or a layer name)
        self.folder_patterns = []  # (path regex, unit with a * per group)
        self.external = []  # target patterns that are not the project's
        self.roots = []  # top folders whose sources are checked
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                words = line.split("#", 1)[0].split()
                if not words:
                    continue
                kind, rest = words[0], words[1:]
                if kind == "layer" and rest:
                    if self.layers and self.layers[-1][0] == rest[0]:
                        self.layers[-1][1].extend(rest[1:])  # a continued line
                    elif any(name == rest[0] for name, _ in self.layers):
                        raise SystemExit(f"{path}:{number}: layer {rest[0]} given twice")
                    else:
                        self.layers.append((rest[0], rest[1:]))
                elif kind == "folder" and len(rest) == 2 and "*" in rest[0]:
                    # Each * of the path stands for one folder name, which
                    # takes the place of the unit's * in the same order.
                    folder = rest[0].strip("/")
                    if folder.count("*") != rest[1].count("*"):
                        raise SystemExit(f"{path}:{number}: the folder and its unit differ in their * count")
                    regex = "([^/]+)".join(re.escape(part) for part in folder.split("*"))
                    self.folder_patterns.append((re.compile(regex), rest[1]))
                elif kind == "folder" and len(rest) == 2:
                    self.folders[rest[0].strip("/")] = rest[1]
                elif kind == "external":
                    self.external.extend(rest)
                elif kind == "roots":
                    self.roots.extend(r.strip("/") for r in rest)
                else:
                    raise SystemExit(f"{path}:{number}: cannot read: {line.strip()}")
        self.rank_of_layer = {name: i for i, (name, _) in enumerate(self.layers)}

    def is_external(self, target):
        return any(fnmatch.fnmatchcase(target, p) for p in self.external)

    def layer_of_target(self, target):
        """(rank, layer name) of a target, or None when the table misses it.

        A target named outright takes that layer; otherwise the highest layer
        with a pattern that matches it, so that the program layer's patterns
        (a library's *_tests) win over a library family's (zul_rhi_*)."""
        for rank, (name, patterns) in enumerate(self.layers):
            if target in patterns:
                return rank, name
        for rank, (name, patterns) in reversed(list(enumerate(self.layers))):
            if any(fnmatch.fnmatchcase(target, p) for p in patterns):
                return rank, name
        return None

    def unit_of_folder(self, folder):
        """The table's entry for a folder: the longest listed prefix, a
        written path before a pattern at the same depth."""
        while True:
            if folder in self.folders:
                return self.folders[folder]
            for path, unit in self.folder_patterns:
                m = path.fullmatch(folder)
                if m:
                    for part in m.groups():
                        unit = unit.replace("*", part, 1)
                    return unit
            if "/" not in folder:
                return None
            folder = folder.rsplit("/", 1)[0]

    def rank_of_unit(self, unit):
        if unit in self.rank_of_layer:
            return self.rank_of_layer[unit]
        found = self.layer_of_target(unit)
        return found[0] if found else None


def read_graph(dot_path, table, errors):
    """Project targets and the links between them from a graphviz file."""
    labels, edges = {}, []
    with open(dot_path, encoding="utf-8") as f:
        for line in f:
            m = NODE_RE.match(line)
            if m:
                labels[m.group(1)] = m.group(2)
                continue
            m = EDGE_RE.match(line)
            if m:
                edges.append((m.group(1), m.group(2)))

    def project(label):
        # Generator-expression markers ("<LINK_LIBRARY:...>") and paths are
        # not targets; imported targets are listed as external.
        if label.startswith("<") or "/" in label or "::" in label:
            return False
        return not table.is_external(label)

    targets = sorted({l for l in labels.values() if project(l)})
    for t in targets:
        if table.layer_of_target(t) is None:
            errors.append(f"target without a layer: {t}")
    links = set()
    for a, b in edges:
        la, lb = labels.get(a), labels.get(b)
        if la and lb and la != lb and project(la) and project(lb):
            links.add((la, lb))
    return targets, links


def cycles(nodes, links):
    """Strongly connected parts with more than one node (Tarjan)."""
    succ = {n: [] for n in nodes}
    for a, b in links:
        succ.setdefault(a, []).append(b)
        succ.setdefault(b, [])
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        # Iterative, so a long chain cannot hit the recursion limit.
        work = [(v, iter(sorted(succ[v])))]
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        while work:
            node, it = work[-1]
            advanced = False
            for w in it:
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on_stack.add(w)
                    work.append((w, iter(sorted(succ[w]))))
                    advanced = True
                    break
                if w in on_stack:
                    low[node] = min(low[node], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                part = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    part.append(w)
                    if w == node:
                        break
                if len(part) > 1:
                    found.append(sorted(part))

    for n in sorted(succ):
        if n not in index:
            visit(n)
    return sorted(found)


def source_files(root, table):
    for top in table.roots:
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "build")
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def read_includes(root, table, errors):
    """(file, header, unit of file, unit of header) for every project include."""
    found = []
    missing = set()
    for rel in source_files(root, table):
        folder = os.path.dirname(rel)
        unit = table.unit_of_folder(folder)
        if unit is None:
            missing.add(folder)
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for quoted, angled in INCLUDE_RE.findall(text):
            # A quoted name is looked for beside the file first; an angled one
            # only on the include path, whose project entry is the root.
            name = quoted or angled
            header = None
            candidates = (os.path.join(folder, name), name) if quoted else (name,)
            for candidate in candidates:
                candidate = os.path.normpath(candidate).replace(os.sep, "/")
                if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
                    header = candidate
                    break
            if header is None:
                continue  # a system or generated header
            other = table.unit_of_folder(os.path.dirname(header))
            if other is not None:
                found.append((rel, header, unit, other))
    for folder in sorted(missing):
        errors.append(f"folder without a layer: {folder}")
    return found


def violations(root, dot_path, table, errors):
    targets, links = read_graph(dot_path, table, errors)
    out = set()
    for part in cycles(targets, links):
        out.add("cycle " + " ".join(part))
    for a, b in sorted(links):
        ra, rb = table.layer_of_target(a), table.layer_of_target(b)
        if ra and rb and ra[0] < rb[0]:
            out.add(f"link {a} -> {b}")
    same_layer = set()
    for rel, header, unit, other in read_includes(root, table, errors):
        ru, ro = table.rank_of_unit(unit), table.rank_of_unit(other)
        if ru is None or ro is None:
            for u in (unit, other):
                if table.rank_of_unit(u) is None:
                    errors.append(f"folder entry names no layer or target: {u}")
            continue
        if ru < ro:
            out.add(f"include {rel} -> {header}")
        elif ru == ro and unit != other:
            same_layer.add((unit, other))
    for part in cycles(sorted({u for pair in same_layer for u in pair}), same_layer):
        out.add("include-cycle " + " ".join(part))
    return out


def read_baseline(path):
    if not path or not os.path.exists(path):
        return set()
    with open(path, encoding="utf-8") as f:
        return {l.strip() for l in f if l.strip() and not l.startswith("#")}


BASELINE_HEAD = (
    "# Layer violations still open (scripts/layers.py). This list may only shrink:\n"
    "# a violation not listed here fails the check, and so does an entry that no\n"
    "# longer occurs (run layers.py --shrink-baseline to drop those).\n"
)


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.dirname(here))
    parser.add_argument("--dot", required=True, help="cmake --graphviz output")
    parser.add_argument("--table", default=os.path.join(here, "layers.txt"))
    parser.add_argument("--baseline", default=os.path.join(here, "layers-baseline.txt"))
    parser.add_argument("--hooks-baseline", help="the table check's baseline (scripts/hookslots.py)")
    parser.add_argument("--print", action="store_true", help="list every violation and stop")
    parser.add_argument("--shrink-baseline", action="store_true")
    args = parser.parse_args(argv)

    table = Table(args.table)
    errors = []
    found = violations(args.root, args.dot, table, errors)
    if args.print:
        for v in sorted(found):
            print(v)
        for e in errors:
            print("error:", e, file=sys.stderr)
        return 1 if errors else 0

    baseline = read_baseline(args.baseline)
    new = sorted(found - baseline)
    gone = sorted(baseline - found)
    if args.shrink_baseline and not new and not errors:
        with open(args.baseline, "w", encoding="utf-8") as f:
            f.write(BASELINE_HEAD)
            for v in sorted(found):
                f.write(v + "\n")
        gone = []
    for e in errors:
        print("layers: " + e)
    for v in new:
        print("layers: new violation: " + v)
    for v in gone:
        print("layers: fixed, remove from the baseline: " + v)
    failed = bool(errors or new or gone)
    print(f"layers: {len(found)} violations open, {len(new)} new, "
          f"{len(gone)} baseline entries gone{' - FAILED' if failed else ''}")
    # The tables of functions, which exist only where a layer calls up.
    import hookslots

    hooks_baseline = args.hooks_baseline or os.path.join(args.root, "scripts", "hookslots-baseline.txt")
    if hookslots.check(args.root, table, hooks_baseline):
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
