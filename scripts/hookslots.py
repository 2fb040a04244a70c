#!/usr/bin/env python3
"""Checks that every table of functions is an upward seam.

A table of functions (a struct named `...Hooks` or `...HookSet`) is declared
by a lower library and filled by one above it, so that the lower one can call
up.  This check finds every table and its slots, every place that fills a
slot (`t.slot = fn`, directly or through a reference to the table, or the
whole table at once, `T{.slot = fn, ...}`) and every place that uses one (a
call, a test for null, a slot macro), gives each place the layer of its
folder (scripts/layers.txt) and reports:

    direct T.slot: CALLER -> FILLER     a use in the filler's own library or
                                        above it: the call can be direct
    sideways T.slot: CALLER -> FILLER   a use from another library of the
                                        filler's layer
    test-only T.slot                    no code but the tests fills the slot
                                        (a test double belongs at link time)
    unfilled T.slot / uncalled T.slot   a slot nothing fills / nothing calls
    spread T                            the table is filled from several files
    several T.slot                      the slot is filled from several libraries
    not-a-function T.member             a member that is no function pointer (the
                                        start-up wiring's test reads a table as
                                        an array of pointers)
    foreign T.slot: FILLER <- BODY      the filler puts in a function of another
                                        library (a table holds only functions
                                        of its filler's own library)
    relay T.slot: CALLER -> BODY        the function the slot holds (its body,
                                        or what a one-statement lambda calls or
                                        reads) sits at or below the caller's
                                        layer: the caller can call it directly

A seam may also be an interface: an abstract class a lower library declares
together with an `Install(I*)` for it. The same questions are asked of it,
with its one implementing class in the place of the filler and its calls
(`.Method(` in a file that names the interface or its accessor) in the place
of the slot uses:

    direct I.Method: CALLER -> IMPL     a call in the implementing library or
                                        above it: the call can be direct
    sideways I.Method: CALLER -> IMPL   a call from another library of the
                                        implementing library's layer
    unimplemented I / several I         no class outside the tests (and the
                                        no-op defaults beside the interface)
                                        implements it / more than one does
    not-installed I                     the implementing library never hands an
                                        object of that class to Install
    uncalled I.Method                   no code but the tests calls it

Sources under tests/ and bench/ neither fill nor call for this check.
Findings listed in the baseline (scripts/hookslots-baseline.txt) are
tolerated while the work is under way; the baseline may only shrink, as the
layer check's does.

    hookslots.py                      # check (layers.py runs it too)
    hookslots.py --print              # every slot: filler and callers
    hookslots.py --shrink-baseline    # drop entries that no longer occur
"""

import argparse
import bisect
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layers  # noqa: E402

TABLE_RE = re.compile(r"\bstruct\s+(\w*Hook(?:s|Set)\w*)\s*\{")
# Sources that take part in filling and calling; tests and benchmarks do not.
TEST_ROOTS = ("tests", "bench")
COMMENT_OR_STRING_RE = re.compile(
    r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
# Tables named so that are no layer seam: an implementation chosen at run
# time among several of one library. They are left out.
RUN_TIME_CHOICE = {
    "XmidiDeviceHooks": "the sequencer's output device: FM synthesis, MIDI out or none",
}
DEFINE_RE = re.compile(r"\s*#\s*define")
NULL_VALUES = {"nullptr", "NULL", "0", "{}"}


def strip_code(text):
    """The text with comments and literals blanked (lengths and lines kept)."""

    def blank(m):
        s = m.group(0)
        if s.startswith(('"', "'")):
            return s[0] + re.sub(r"[^\n]", " ", s[1:-1]) + s[-1]
        return re.sub(r"[^\n]", " ", s)

    return COMMENT_OR_STRING_RE.sub(blank, text)


def matching_brace(text, open_at):
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    return len(text)


def split_top_level(body, separator):
    """The parts of body between separators outside brackets, with where each starts."""
    out, depth, start = [], 0, 0
    for i, c in enumerate(body):
        if c in "({[":
            depth += 1
        elif c in ")}]":
            depth -= 1
        elif c == separator and depth == 0:
            out.append((body[start:i], start))
            start = i + 1
    out.append((body[start:], start))
    return out


def split_members(body):
    """The top-level statements of a struct body (what follows the last ; is none)."""
    return [part for part, _ in split_top_level(body, ";")[:-1]]


def member_name(statement):
    s = " ".join(statement.split())
    if not s or s.startswith(("using ", "typedef ", "static ", "friend ", "enum ")):
        return None
    # A pointer to a function, whatever it returns ("struct X* (*make)(int)").
    m = re.search(r"\(\s*\*\s*(\w+)\s*\)", s)
    if m:
        return m.group(1)
    if s.startswith("struct ") and "{" in s:
        return None
    m = re.search(r"(\w+)\s*(?:\[[^\]]*\])?\s*(?:=[^=].*)?$", s)
    return m.group(1) if m else None


FUNCTION_TYPE_RES = [
    re.compile(r"\btypedef\b[^;{}]*\(\s*\*\s*(\w+)\s*\)\s*\("),
    re.compile(r"\busing\s+(\w+)\s*=[^;{}]*\(\s*\*\s*\)\s*\("),
]


def is_function_pointer(statement, function_types):
    """A member that holds a pointer to a function: declared so, or of a
    type named for one (typedef R (*Op)(...); using Op = R (*)(...))."""
    s = " ".join(statement.split())
    if re.search(r"\(\s*\*\s*\w+\s*\)\s*\(", s):
        return True
    m = re.match(r"(?:const\s+)?((?:\w+::)*\w+)\s+\w+\s*(?:=[^=].*)?$", s)
    return bool(m) and m.group(1).split("::")[-1] in function_types


class HookTable:
    def __init__(self, name, header, slots, others=()):
        self.name = name
        self.header = header
        self.slots = slots  # in declared order
        self.others = list(others)  # members that are no function pointer
        self.variables = set()  # instance variable names
        self.accessors = set()  # accessor function names
        self.slot_macros = set()  # macros whose first argument is a slot of this table

    def instance_pattern(self):
        parts = [r"(?<![\w.>:])" + re.escape(v) + r"\b" for v in sorted(self.variables)]
        parts += [r"\b" + re.escape(a) + r"\s*\(\s*\)" for a in sorted(self.accessors)]
        return "(?:" + "|".join(parts) + ")" if parts else None


def library_of_folder(layer_table, folder):
    """The library a folder's sources belong to: a folder that is only a
    step inside a library (a layer of no target) counts as its library's."""
    while True:
        unit = layer_table.unit_of_folder(folder)
        layer = dict(layer_table.layers).get(unit)
        if layer is None or layer or "/" not in folder:
            return unit
        folder = folder.rsplit("/", 1)[0]


def read_sources(root, table):
    files = {}
    for rel in layers.source_files(root, table):
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            files[rel] = strip_code(f.read())
    return files


def find_tables(files):
    tables = {}
    function_types = set()
    for text in files.values():
        for regex in FUNCTION_TYPE_RES:
            function_types.update(regex.findall(text))
    for rel, text in files.items():
        if rel.split("/", 1)[0] in TEST_ROOTS or not rel.endswith((".h", ".hpp")):
            continue
        for m in TABLE_RE.finditer(text):
            name = m.group(1)
            if name in tables or name in RUN_TIME_CHOICE:
                continue
            open_at = m.end() - 1
            body = text[open_at + 1 : matching_brace(text, open_at)]
            slots, others = [], []
            for statement in split_members(body):
                n = member_name(statement)
                if n:
                    (slots if is_function_pointer(statement, function_types) else others).append(n)
            if slots or others:
                tables[name] = HookTable(name, rel, slots, others)
    if not tables:
        return tables
    names = "|".join(re.escape(n) for n in tables)
    qualified = rf"(?:\w+::)*({names})"
    variable_res = [
        re.compile(rf"\b(?:extern|inline)\s+{qualified}\s+(\w+)\s*[;={{]"),
        re.compile(rf"^{qualified}\s+(\w+)\s*(?:=\s*\{{\s*\}}|\{{\s*\}})?\s*;", re.M),
    ]
    accessor_re = re.compile(rf"\b{qualified}\s*&\s*(\w+)\s*\(\s*\)\s*[;{{]")
    for rel, text in files.items():
        if rel.split("/", 1)[0] in TEST_ROOTS or not any(n in text for n in tables):
            continue
        for regex in variable_res:
            for m in regex.finditer(text):
                tables[m.group(1)].variables.add(m.group(2))
        for m in accessor_re.finditer(text):
            tables[m.group(1)].accessors.add(m.group(2))
    # Macros that take a slot of one table: #define M(slot, ...) ... T.slot
    for rel, text in files.items():
        for m in re.finditer(r"^[ \t]*#\s*define\s+(\w+)\(\s*(\w+)\s*[,)]((?:[^\n]*\\\n)*[^\n]*)", text, re.M):
            macro, param, body = m.groups()
            for t in tables.values():
                pattern = t.instance_pattern()
                if pattern and re.search(rf"{pattern}\s*(?:\.\s*|,\s*){re.escape(param)}\b", body):
                    t.slot_macros.add(macro)
    return tables


class Place:
    def __init__(self, rel, line, unit, rank):
        self.rel, self.line, self.unit, self.rank = rel, line, unit, rank

    def __repr__(self):
        return f"{self.rel}:{self.line} ({self.unit})"


def depth_map(text):
    """Brace depth before each character, as a list of change points."""
    points, depth = [0], [0]
    for i, c in enumerate(text):
        if c == "{":
            points.append(i + 1)
            depth.append(depth[-1] + 1)
        elif c == "}":
            points.append(i)
            depth.append(depth[-1] - 1)
    return points, depth


def depth_at(dmap, pos):
    points, depth = dmap
    return depth[bisect.bisect_right(points, pos) - 1]


def scope_end(text, dmap, pos):
    """Where a name declared at pos goes out of scope: the end of its block."""
    d = depth_at(dmap, pos)
    points, depth = dmap
    i = bisect.bisect_right(points, pos)
    while i < len(points):
        if depth[i] < d:
            return points[i]
        i += 1
    return len(text)


def find_places(root, files, tables, layer_table):
    """{(table, slot): (fillers, callers, test_fillers)}"""
    found = {(t.name, s): ([], [], []) for t in tables.values() for s in t.slots}
    type_names = "|".join(re.escape(n) for n in tables)
    for rel, text in files.items():
        in_tests = rel.split("/", 1)[0] in TEST_ROOTS
        unit = library_of_folder(layer_table, os.path.dirname(rel))
        rank = layer_table.rank_of_unit(unit) if unit else None
        line_starts = [0] + [m.end() for m in re.finditer(r"\n", text)]

        def place(pos):
            return Place(rel, bisect.bisect_right(line_starts, pos), unit, rank)

        dmap = None
        for t in tables.values():
            if not any(word in text for word in t.variables | t.accessors | t.slot_macros | {t.name}):
                continue
            inst = t.instance_pattern()
            macro_hit = t.slot_macros and re.search(r"\b(?:%s)\s*\(" % "|".join(t.slot_macros), text)
            if not inst or not (re.search(inst, text) or re.search(rf"\b{re.escape(t.name)}\b", text) or macro_hit):
                continue
            if dmap is None:
                dmap = depth_map(text)
            # References to the table: locals bound to it and parameters of its type.
            aliases = []  # (name, start, end)
            alias_re = re.compile(
                rf"(?:const\s+)?(?:(?:\w+::)*{re.escape(t.name)}|auto)\s*([&*])\s*(\w+)\s*=\s*&?\s*(?:\w+::)*{inst}\s*;")
            for m in alias_re.finditer(text):
                aliases.append((m.group(2), m.start(), scope_end(text, dmap, m.start())))
            param_re = re.compile(rf"[(,]\s*(?:const\s+)?(?:\w+::)*{re.escape(t.name)}\s*([&*])\s*(\w+)\s*[,)]")
            for m in param_re.finditer(text):
                after = re.compile(r"[^;{]*([;{])").match(text, m.end())
                if after and after.group(1) == "{":
                    body_open = after.end() - 1
                    aliases.append((m.group(2), m.start(), matching_brace(text, body_open)))
            names = {a for a, _, _ in aliases}
            refs = [inst] + [r"(?<![\w.>:])" + re.escape(n) + r"\b" for n in sorted(names)]
            access_re = re.compile(r"(" + "|".join(refs) + r")\s*(?:\.|->)\s*(\w+)")
            slots = set(t.slots)

            def is_reference(expr, pos):
                if re.fullmatch(inst, expr):
                    return True
                best = None
                for n, start, end in aliases:
                    if n == expr and start <= pos < end and (best is None or start > best):
                        best = start
                return best is not None

            def record(slot, pos, filled, value=None):
                fillers, callers, test_fillers = found[(t.name, slot)]
                if filled:
                    if value in NULL_VALUES:
                        return
                    at = place(pos)
                    at.value = value
                    (test_fillers if in_tests else fillers).append(at)
                elif not in_tests:
                    callers.append(place(pos))

            for m in access_re.finditer(text):
                expr, slot = m.group(1), m.group(2)
                if slot not in slots or not is_reference(expr.strip(), m.start()):
                    continue
                a = re.compile(r"\s*=(?!=)\s*([^;]*);").match(text, m.end())
                if a:
                    value = a.group(1)
                    if value.lstrip().startswith("[") and "{" in value:
                        # A lambda: its whole body, up to the brace that closes it.
                        open_at = text.index("{", a.start(1))
                        value = text[a.start(1) : matching_brace(text, open_at) + 1]
                    record(slot, m.start(), True, " ".join(value.split()))
                else:
                    record(slot, m.start(), False)
            # A whole table made at once (T{...}, T t{...}, T t = {...}): each
            # .slot = fn it names fills that slot.
            made_re = rf"(?<![\w:])(?<!struct )(?<!class ){re.escape(t.name)}(?:\s+\w+(?:\s*=)?)?\s*\{{"
            for m in re.finditer(made_re, text):
                open_at = m.end() - 1
                body_at = open_at + 1
                body = text[body_at : matching_brace(text, open_at)]
                for item, at in split_top_level(body, ","):
                    d = re.match(r"\s*\.\s*(\w+)\s*=(?!=)\s*(.*)$", item, re.S)
                    if d and d.group(1) in slots:
                        record(d.group(1), body_at + at + item.index("."), True, " ".join(d.group(2).split()))
            # Table-and-slot macros: HOOK_CALL(table, slot, ...).
            for m in re.finditer(r"\(\s*(?:\w+::)*(" + "|".join(refs) + r")\s*,\s*(\w+)\s*[,)]", text):
                if m.group(2) in slots and is_reference(m.group(1).strip(), m.start()):
                    record(m.group(2), m.start(), False)
            for macro in t.slot_macros:
                for m in re.finditer(rf"\b{re.escape(macro)}\s*\(\s*(\w+)\s*[,)]", text):
                    if m.group(1) in slots and not DEFINE_RE.match(text, text.rfind("\n", 0, m.start()) + 1):
                        record(m.group(1), m.start(), False)
    return found


INSTALL_RE = re.compile(r"\bvoid\s+Install\s*\(\s*(\w+)\s*\*")
PURE_RE = re.compile(r"\bvirtual\b[^;{}]*?\b(\w+)\s*\([^;{}]*\)\s*(?:const\s*)?=\s*0\s*;")


class Interface:
    def __init__(self, name, header, methods, accessors):
        self.name = name
        self.header = header
        self.methods = methods  # in declared order
        self.accessors = accessors  # functions that return the installed one
        self.implementations = []  # (class, file)
        self.installed = False
        self.callers = {m: [] for m in methods}


def find_interfaces(files, layer_table):
    """Abstract classes a header declares with an Install(I*) beside them."""
    found = {}
    for rel, text in files.items():
        if rel.split("/", 1)[0] in TEST_ROOTS or not rel.endswith((".h", ".hpp")):
            continue
        for name in INSTALL_RE.findall(text):
            if name in found:
                continue
            m = re.search(rf"\bclass\s+{re.escape(name)}\s*\{{", text)
            if not m:
                continue
            open_at = m.end() - 1
            body = text[open_at + 1 : matching_brace(text, open_at)]
            methods = PURE_RE.findall(body)
            accessors = re.findall(rf"\b{re.escape(name)}\s*&\s*(\w+)\s*\(\s*\)\s*;", text)
            if methods:
                found[name] = Interface(name, rel, methods, accessors)
    for rel, text in files.items():
        if rel.split("/", 1)[0] in TEST_ROOTS:
            continue
        unit = layer_table.unit_of_folder(os.path.dirname(rel))
        rank = layer_table.rank_of_unit(unit) if unit else None
        line_starts = [0] + [m.end() for m in re.finditer(r"\n", text)]
        for i in found.values():
            if rel != i.header:
                for m in re.finditer(
                        rf"\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*(?:public\s+)?{re.escape(i.name)}\s*\{{", text):
                    i.implementations.append((m.group(1), rel, unit, rank))
            named = re.search(rf"\b{re.escape(i.name)}\b", text) or any(
                re.search(rf"\b{re.escape(a)}\s*\(\s*\)", text) for a in i.accessors)
            if not named or rel == i.header:
                continue
            for method in i.methods:
                for m in re.finditer(rf"(?:\.|->)\s*{re.escape(method)}\s*\(", text):
                    line = bisect.bisect_right(line_starts, m.start())
                    i.callers[method].append(Place(rel, line, unit, rank))
    for i in found.values():
        for cls, rel, unit, _ in i.implementations:
            for var in re.findall(rf"\b{re.escape(cls)}\s+(\w+)\s*(?:\{{\s*\}})?\s*;", files[rel]):
                same = [t for r, t in files.items()
                        if r.split("/", 1)[0] not in TEST_ROOTS and layer_table.unit_of_folder(os.path.dirname(r)) == unit]
                if any(re.search(rf"\bInstall\s*\(\s*&\s*{re.escape(var)}\s*\)", t) for t in same):
                    i.installed = True
    return found


def interface_findings(interfaces):
    findings = set()
    for i in interfaces.values():
        impls = i.implementations
        if not impls:
            findings.add(f"unimplemented {i.name}")
        elif len(impls) > 1:
            findings.add(f"several {i.name}")
        elif not i.installed:
            findings.add(f"not-installed {i.name}")
        for method in i.methods:
            callers = i.callers[method]
            if not callers:
                findings.add(f"uncalled {i.name}.{method}")
            for _, _, unit, rank in impls:
                for c in callers:
                    if c.rank is None or rank is None:
                        continue
                    if c.unit == unit or c.rank > rank:
                        findings.add(f"direct {i.name}.{method}: {c.unit} -> {unit}")
                    elif c.rank == rank:
                        findings.add(f"sideways {i.name}.{method}: {c.unit} -> {unit}")
    return findings


KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "catch", "do", "else", "case",
            "static_assert", "decltype", "alignof", "new", "delete", "throw", "defined"}
# A definition starts at the first column: a function's name and parameters
# followed by its body, or a variable's name followed by =, { or ;.
FUNCTION_DEF_RE = re.compile(
    r"^(?!\s)(?![^\n]*\b(?:extern|typedef|using|return)\b)[^\n;{}()#=]*?(?:\b\w+::)*\b(\w+)\s*\([^;{}]*?\)"
    r"\s*(?:const\s*)?(?:noexcept\s*)?(?:->\s*[\w:<>*&\s]+)?\{", re.M)
VARIABLE_DEF_RE = re.compile(
    r"^(?!\s)(?!(?:extern|typedef|using|return|struct|class|enum|namespace|template)\b)"
    r"(?:(?:inline|static|const|constexpr|thread_local)\s+)*(?:\w+::)*\w+(?:<[^;{}]*>)?[\s*&]+"
    r"(?:\w+::)*(\w+)\s*(?:\[[^\]]*\])?\s*(?:=[^=]|\{|;)", re.M)
LAMBDA_RE = re.compile(r"^\[[^\]]*\]\s*(?:\(([^)]*)\))?[^{]*\{(.*)\}$", re.S)
FUNCTION_NAME_RE = re.compile(r"^&?\s*(?:\w+::)*(\w+)$")


def find_definitions(files, layer_table):
    """{name: {unit}}: where each function and global variable of the
    production sources has its body."""
    defined = {}
    for rel, text in files.items():
        if rel.split("/", 1)[0] in TEST_ROOTS:
            continue
        unit = library_of_folder(layer_table, os.path.dirname(rel))
        if unit is None:
            continue
        for regex in (FUNCTION_DEF_RE, VARIABLE_DEF_RE):
            for m in regex.finditer(text):
                if m.group(1) not in KEYWORDS:
                    defined.setdefault(m.group(1), set()).add(unit)
    return defined


def body_units(value, filler_unit, defined):
    """The libraries that hold what a filled value runs: the function it
    names, or what a one-statement lambda calls and reads (its own
    library's names first). None when the value is code of its own or
    names nothing the sources define."""

    def unit_of(name):
        units = defined.get(name)
        if not units:
            return None
        if filler_unit in units:
            return filler_unit
        return next(iter(units)) if len(units) == 1 else None

    m = FUNCTION_NAME_RE.match(value)
    if m:
        u = unit_of(m.group(1))
        return {u} if u else None
    m = LAMBDA_RE.match(value)
    if not m or len(split_top_level(m.group(2).strip().rstrip(";"), ";")) != 1:
        return None
    parameters = {p.split()[-1].strip("*&") for p in (m.group(1) or "").split(",") if p.split()}
    names = {n for n in re.findall(r"(?<![\w.>])(?:\w+::)*(\w+)", m.group(2))
             if n not in KEYWORDS and n not in parameters}
    units = {unit_of(n) for n in names} - {None}
    return units or None


def analyse(root, layer_table):
    files = read_sources(root, layer_table)
    tables = find_tables(files)
    places = find_places(root, files, tables, layer_table)
    interfaces = find_interfaces(files, layer_table)
    findings = interface_findings(interfaces)
    defined = find_definitions(files, layer_table)
    rows = []
    for t in sorted(tables.values(), key=lambda t: t.name):
        filling_files = set()
        for slot in t.slots:
            fillers, callers, test_fillers = places[(t.name, slot)]
            filling_files.update(f.rel for f in fillers)
            filler_units = sorted({f.unit for f in fillers})
            rows.append((t, slot, fillers, callers, test_fillers))
            key = f"{t.name}.{slot}"
            if not fillers:
                findings.add(f"test-only {key}" if test_fillers else f"unfilled {key}")
            if not callers:
                findings.add(f"uncalled {key}")
            if len(filler_units) > 1:
                findings.add(f"several {key}")
            for f in fillers:
                for c in callers:
                    if c.rank is None or f.rank is None:
                        continue
                    if c.unit == f.unit or c.rank > f.rank:
                        findings.add(f"direct {key}: {c.unit} -> {f.unit}")
                    elif c.rank == f.rank:
                        findings.add(f"sideways {key}: {c.unit} -> {f.unit}")
            for f in fillers:
                bodies = body_units(f.value, f.unit, defined)
                if not bodies:
                    continue
                for b in sorted(bodies - {f.unit}):
                    findings.add(f"foreign {key}: {f.unit} <- {b}")
                ranks = [layer_table.rank_of_unit(b) for b in bodies]
                if None in ranks:
                    continue
                top = max(ranks)
                for c in callers:
                    if c.rank is not None and (top < c.rank or (top == c.rank and c.unit in bodies)):
                        findings.add(f"relay {key}: {c.unit} -> {'/'.join(sorted(bodies))}")
        if len(filling_files) > 1:
            findings.add(f"spread {t.name}")
        for member in t.others:
            findings.add(f"not-a-function {t.name}.{member}")
    return tables, rows, findings, interfaces


def print_report(tables, rows, findings, interfaces, out=sys.stdout):
    for i in sorted(interfaces.values(), key=lambda i: i.name):
        impls = ", ".join(f"{c} ({u})" for c, _, u, _ in i.implementations) or "-"
        print(f"\n{i.name} ({i.header}; {len(i.methods)} functions; implemented by {impls}"
              f"{'' if i.installed else '; not installed'})", file=out)
        for method in i.methods:
            called = ", ".join(sorted({c.unit or "?" for c in i.callers[method]})) or "-"
            print(f"  {method}: called by {called}", file=out)
    current = None
    for t, slot, fillers, callers, test_fillers in rows:
        if t is not current:
            current = t
            files = {f.rel for tt, _, fs, _, _ in rows if tt is t for f in fs}
            print(f"\n{t.name} ({t.header}; {len(t.slots)} slots, filled in {len(files)} files)", file=out)
        filled = ", ".join(sorted({f.unit for f in fillers})) or ("tests" if test_fillers else "-")
        called = ", ".join(sorted({c.unit for c in callers})) or "-"
        needless = [c for c in callers for f in fillers
                    if c.rank is not None and f.rank is not None and (c.unit == f.unit or c.rank >= f.rank)]
        mark = "  " if not needless and fillers and callers else "! "
        print(f"{mark}{slot}: filled by {filled}; called by {called}", file=out)
        for c in sorted({(c.rel, c.line) for c in needless}):
            print(f"      direct: {c[0]}:{c[1]}", file=out)
    kinds = {}
    for f in findings:
        kinds[f.split(" ", 1)[0]] = kinds.get(f.split(" ", 1)[0], 0) + 1
    total_uses = sum(len(c) for _, _, _, c, _ in rows)
    print(f"\n{len(tables)} tables, {len(rows)} slots, {total_uses} uses, {len(interfaces)} interfaces; findings: "
          + ", ".join(f"{k} {v}" for k, v in sorted(kinds.items())), file=out)


BASELINE_HEAD = (
    "# Table slots that are not yet upward seams (scripts/hookslots.py). This list\n"
    "# may only shrink: a finding not listed here fails the check, and so does an\n"
    "# entry that no longer occurs (run hookslots.py --shrink-baseline to drop those).\n"
)


def check(root, layer_table, baseline_path, shrink=False, out=sys.stdout):
    """The check as the layer check runs it; returns true when it failed."""
    tables, rows, found, interfaces = analyse(root, layer_table)
    baseline = layers.read_baseline(baseline_path)
    new = sorted(found - baseline)
    gone = sorted(baseline - found)
    if shrink and (not new or not os.path.exists(baseline_path)):
        with open(baseline_path, "w", encoding="utf-8") as f:
            f.write(BASELINE_HEAD)
            for v in sorted(found):
                f.write(v + "\n")
        gone = []
    for v in new:
        print("hookslots: new finding: " + v, file=out)
    for v in gone:
        print("hookslots: fixed, remove from the baseline: " + v, file=out)
    failed = bool(new or gone)
    print(f"hookslots: {len(tables)} tables, {len(rows)} slots, {len(interfaces)} interfaces; "
          f"{len(found)} findings open, "
          f"{len(new)} new, {len(gone)} baseline entries gone{' - FAILED' if failed else ''}", file=out)
    return failed


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.dirname(here))
    parser.add_argument("--table", default=os.path.join(here, "layers.txt"))
    parser.add_argument("--baseline", default=None)
    parser.add_argument("--print", action="store_true", help="list every slot and finding, and stop")
    parser.add_argument("--shrink-baseline", action="store_true")
    args = parser.parse_args(argv)
    layer_table = layers.Table(args.table)
    baseline = args.baseline or os.path.join(args.root, "scripts", "hookslots-baseline.txt")
    if args.print:
        tables, rows, found, interfaces = analyse(args.root, layer_table)
        print_report(tables, rows, found, interfaces)
        print()
        for v in sorted(found):
            print(v)
        return 0
    return 1 if check(args.root, layer_table, baseline, args.shrink_baseline) else 0


if __name__ == "__main__":
    sys.exit(main())
