#!/usr/bin/env python3
"""Checks that every dependency points down a layer.

    check-deps.py [--build DIR] [--root DIR]

The layers are the table below, bottom first. A source file may include headers of its own
folder and of folders on lower layers only; headers are included by their path from the
repository root. The folders marked Qt-free include no Qt header.

Without a build, the text of every source and header is read as the preprocessor reads it (line
continuations joined, comments gone) and each #include judged by the file the compiler would
open: in quotes or angle brackets, with or without a space, through ".." or "./", or through a
macro defined in the same file; a repository file of any name that one includes is read too. An
include through a macro defined elsewhere is a problem: the check cannot follow it.

With --build, the build folder's own records count too: every file that the compiler read for each
translation unit (Ninja's deps log, else the -MD depfiles a Makefile build keeps), so every
spelling that compiles is caught, and a Qt-free folder reads no Qt header even through another
library's; and when CMake configured it, its target graph (cmake --graphviz): a target links only
targets of its own folder or of lower layers, and the Qt-free folders link no Qt.

Each folder of tests/ (but support/, data/ and e2e/) tests the source folder of the same path,
and each (but data/) has its own CMakeLists.txt. Exits 1 and lists every wrong-way edge, cycle
and misplaced test folder.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

# folder: layer. Within a layer, folders are independent of each other.
LAYERS = {
    "platform": 0,
    "platform/fake": 1,
    "platform/vcard": 1,
    "platform/x11": 1,
    "platform/qt": 1,
    "store": 1,
    "tools/plutil": 1,
    "store/binding": 2,
    "positional": 2,
    "diagnostics": 3,
    "agent": 4,
    "agent/windows": 5,
    "tests/support": 6,
    "tests": 7,
    "bench": 7,
    "fuzz": 7,
    "src": 7,
    "tools/screenshots": 7,
}
QT_FREE = {"platform", "platform/fake", "platform/vcard", "platform/x11", "store", "fuzz"}

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Files the text check reads: C and C++ sources and headers of every usual extension. A file of
# any other name that one of them includes is read too.
SOURCE_EXT = (".c", ".cc", ".cpp", ".cxx", ".c++", ".C", ".h", ".hh", ".hpp", ".hxx", ".h++", ".inc", ".inl",
              ".ipp", ".tpp", ".def", ".ixx", ".cppm")
INCLUDE = re.compile(r'\s*#\s*include\b\s*(?:"([^"\n]*)"|<([^>\n]*)>|([A-Za-z_]\w*))')
DEFINE = re.compile(r'\s*#\s*define\s+([A-Za-z_]\w*)\s+(?:"([^"\n]*)"|<([^>\n]*)>)\s*$')
# Comments and the literals that may hold what looks like one.
COMMENT_OR_LITERAL = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
QT_HEADER = re.compile(r'Q[A-Za-z]*(/.*)?$')
# A header of Qt's, by the folder it lies in (QtCore/, QtWidgets/, ...).
QT_PATH = re.compile(r'/Qt[A-Z][A-Za-z]*/')


def folder_of(path):
    """The deepest folder of the table that holds `path` (a path from the root), or None."""
    d = os.path.dirname(path)
    while d:
        if d in LAYERS:
            return d
        d = os.path.dirname(d)
    return None


def add_edge(problems, edges, src, dst, what):
    """Records that folder `src` depends on folder `dst`; a problem unless `dst` lies lower."""
    if dst is None or dst == src:
        return
    edges.add((src, dst))
    if LAYERS[dst] >= LAYERS[src]:
        problems.append(f"{what}: {src} (layer {LAYERS[src]}) depends on {dst} (layer {LAYERS[dst]})")


def source_files():
    """The sources git knows of (tracked, or new and not ignored); every file outside a checkout."""
    if os.path.exists(os.path.join(ROOT, ".git")):
        out = subprocess.run(["git", "ls-files", "-co", "--exclude-standard"], cwd=ROOT, check=True,
                             capture_output=True, text=True).stdout
        files = out.splitlines()
    else:
        files = [os.path.relpath(os.path.join(d, n), ROOT) for d, _, names in os.walk(ROOT) for n in names]
    return sorted(f for f in files if f.endswith(SOURCE_EXT) and os.path.exists(os.path.join(ROOT, f)))


def in_tree(path, base):
    """`path` (absolute) as a path from `base` after following links and "..", or None outside it."""
    rel = os.path.relpath(os.path.realpath(path), os.path.realpath(base))
    return None if rel == ".." or rel.startswith("../") else rel


def found(path):
    """The repository file `path` (absolute) names, as a path from the root, or None. A header made
    at configure time from NAME.in counts as that file."""
    if os.path.isfile(path) or os.path.isfile(path + ".in"):
        return in_tree(path, ROOT)
    return None


def directives(text):
    """(line number, include match) and the object-like macros naming a header, as the
    preprocessor sees the text: line continuations joined, comments gone."""
    logical, starts, n = [], [], 1
    pending, first = "", 1
    for line in text.split("\n"):
        if not pending:
            first = n
        n += 1
        if line.endswith("\\"):
            pending += line[:-1]
            continue
        logical.append(pending + line)
        starts.append(first)
        pending = ""
    if pending:
        logical.append(pending)
        starts.append(first)

    def blank(m):
        t = m.group(0)
        return t if t[0] in "\"'" else " " + "\n" * t.count("\n")

    lines = COMMENT_OR_LITERAL.sub(blank, "\n".join(logical)).split("\n")
    macros = {}
    for line in lines:
        m = DEFINE.match(line)
        if m:
            macros[m.group(1)] = ("quoted", m.group(2)) if m.group(2) is not None else ("angled", m.group(3))
    includes = []
    for i, line in enumerate(lines):
        m = INCLUDE.match(line)
        if m:
            includes.append((starts[i], m))
    return includes, macros


def check_file(rel, problems, edges, more):
    """The includes of one file; repository files it includes that the scan would not read go to `more`."""
    src = folder_of(rel)
    if src is None:
        problems.append(f"{rel}: in no folder of the layer table")
        return
    with open(os.path.join(ROOT, rel), encoding="utf-8", errors="replace") as fh:
        includes, macros = directives(fh.read())
    for n, m in includes:
        quoted, angled, macro = m.groups()
        where = f"{rel}:{n}"
        if macro is not None:
            if macro not in macros:
                problems.append(f"{where}: includes through the macro {macro}, which the check cannot follow; "
                                "include the path itself")
                continue
            kind, target = macros[macro]
            quoted, angled = (target, None) if kind == "quoted" else (None, target)
        if quoted is not None:
            # The compiler looks beside the including file first, then from the root.
            beside = found(os.path.join(ROOT, os.path.dirname(rel), quoted))
            from_root = found(os.path.join(ROOT, quoted))
            target = beside or from_root
            if from_root is None:
                problems.append(f'{where}: "{quoted}" is no path from the repository root')
            if target is None:
                continue
            spelled = f'"{quoted}"'
        else:
            target = found(os.path.join(ROOT, angled))
            if target is None:
                if src in QT_FREE and QT_HEADER.match(angled):
                    problems.append(f"{where}: {src} is Qt-free but includes <{angled}>")
                continue
            spelled = f"<{angled}>"
        shown = spelled if spelled[1:-1] == target else f"{spelled} ({target})"
        add_edge(problems, edges, src, folder_of(target), f"{where}: includes {shown}")
        if not target.endswith(SOURCE_EXT):
            more.add(target)


def check_includes(problems, edges):
    done, todo = set(), set(source_files())
    while todo:
        rel = todo.pop()
        done.add(rel)
        more = set()
        check_file(rel, problems, edges, more)
        todo |= more - done


def dependency_records(build):
    """(source, files read) for each translation unit of the build, as the compiler recorded them:
    from Ninja's deps log, else from the depfiles (-MD) a Makefile build keeps."""
    units = []
    if os.path.isfile(os.path.join(build, "build.ninja")):
        out = subprocess.run(["ninja", "-C", build, "-t", "deps"], check=True, capture_output=True,
                             text=True).stdout
        for line in out.splitlines():
            if line and not line[0].isspace():
                units.append([])
            elif line.strip() and units:
                units[-1].append(line.strip())
    else:
        for d, _, names in os.walk(build):
            for name in names:
                if name.endswith(".o.d"):
                    with open(os.path.join(d, name), encoding="utf-8", errors="replace") as fh:
                        rule = fh.read().replace("\\\n", " ").split("\n", 1)[0]
                    _, _, prerequisites = rule.partition(": ")
                    units.append([p.replace("\0", " ") for p in
                                  prerequisites.replace("\\ ", "\0").replace("$$", "$").split()])
    # The compiler lists the translation unit first, then every file it read.
    return [(u[0], u[1:]) for u in units if u]


def check_compiled(build, problems, edges):
    """Each translation unit of the build, judged by every file the compiler read for it."""
    units = dependency_records(build)
    if not units:
        problems.append(f"{build}: no record of what the compiler read; build it first")

    def from_tree(path):
        # A file the build made (a configured header, moc output) belongs to the folder it was made for.
        path = path if os.path.isabs(path) else os.path.join(build, path)
        return in_tree(path, build) or in_tree(path, ROOT)

    for source, read in units:
        if not os.path.isfile(source if os.path.isabs(source) else os.path.join(build, source)):
            continue  # the record of a source that is gone
        unit = from_tree(source)
        src = folder_of(unit) if unit else None
        if src is None:
            continue
        for path in read:
            rel = from_tree(path)
            if rel is None:
                if src in QT_FREE and QT_PATH.search(path):
                    problems.append(f"{unit}: {src} is Qt-free but the compiler read {path}")
                continue
            add_edge(problems, edges, src, folder_of(rel), f"{unit}: the compiler read {rel}")


def cmake_targets():
    """Target name -> folder, from the add_library/add_executable calls of every CMakeLists."""
    targets = {}
    decl = re.compile(r'add_(?:library|executable)\(\s*([A-Za-z0-9_.+-]+)')
    for d, dirs, names in os.walk(ROOT):
        dirs[:] = [x for x in dirs if not x.startswith((".", "build"))]
        for name in names:
            if name != "CMakeLists.txt" and not name.endswith(".cmake"):
                continue
            path = os.path.join(d, name)
            rel_dir = os.path.relpath(d, ROOT)
            with open(path, encoding="utf-8") as fh:
                for m in decl.finditer(fh.read()):
                    targets[m.group(1)] = folder_of(os.path.join(rel_dir, "x")) if rel_dir != "." else None
    return targets


def check_links(build, problems, edges):
    if not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
        return  # no CMake build: only what the compiler read counts
    targets = cmake_targets()
    with tempfile.TemporaryDirectory() as tmp:
        dot = os.path.join(tmp, "deps.dot")
        subprocess.run(["cmake", "-S", ROOT, "-B", build, f"--graphviz={dot}"], check=True,
                       capture_output=True, text=True)
        with open(dot, encoding="utf-8") as fh:
            text = fh.read()
    labels = dict(re.findall(r'"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"', text))
    for a, b in re.findall(r'"(node\d+)"\s*->\s*"(node\d+)"', text):
        src_t, dst_t = labels.get(a), labels.get(b)
        src = targets.get(src_t)
        if src is None:
            continue
        if dst_t.startswith("Qt6::") and src in QT_FREE:
            problems.append(f"target {src_t} ({src}) is Qt-free but links {dst_t}")
        add_edge(problems, edges, src, targets.get(dst_t), f"target {src_t} links {dst_t}")


def cycles(edges):
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
    found, state = [], {}

    def visit(node, path):
        state[node] = 1
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                found.append(path[path.index(nxt):] + [nxt])
            elif not state.get(nxt):
                visit(nxt, path + [nxt])
        state[node] = 2

    for node in sorted(graph):
        if not state.get(node):
            visit(node, [node])
    return found


# Folders of tests/ that mirror no source folder; data/ holds files, not tests.
TEST_ONLY = {"tests/support", "tests/data", "tests/e2e"}


def check_test_folders(problems):
    """Each folder of tests/ tests the source folder of the same path and has its own CMakeLists."""
    for d, subdirs, names in os.walk(os.path.join(ROOT, "tests")):
        rel = os.path.relpath(d, ROOT)
        if rel == "tests/data":
            subdirs.clear()
            continue
        tested = os.path.join(ROOT, rel[len("tests/"):])
        if rel not in TEST_ONLY and rel != "tests" and not os.path.isdir(tested):
            problems.append(f"{rel}: tests no source folder of the same path")
        if "CMakeLists.txt" not in names:
            problems.append(f"{rel}: has no CMakeLists.txt of its own")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", help="a built folder whose records of what the compiler read, and whose "
                    "target graph when CMake configured it, are checked too")
    ap.add_argument("--root", help="the tree to check (default: this repository)")
    args = ap.parse_args()
    global ROOT
    if args.root:
        ROOT = os.path.abspath(args.root)
    problems, edges = [], set()
    check_includes(problems, edges)
    check_test_folders(problems)
    if args.build:
        check_links(os.path.abspath(args.build), problems, edges)
        check_compiled(os.path.abspath(args.build), problems, edges)
    for c in cycles(edges):
        problems.append("cycle: " + " -> ".join(c))
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"check-deps: {len(problems)} problems", file=sys.stderr)
        return 1
    print(f"check-deps: {len(edges)} folder dependencies, all pointing down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
