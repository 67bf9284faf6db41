#!/usr/bin/env python3
"""Checks that every dependency points down a layer.

    check-deps.py [--build DIR] [--root DIR]

The layers are the table below, bottom first. A source file may include headers of its own
folder and of folders on lower layers only; headers are included by their path from the
repository root. Every include of a path from the root counts, in quotes or in angle brackets
(the root is an include folder, so both compile). The folders marked Qt-free include no Qt header. With --build, the CMake target
graph of that build folder (cmake --graphviz) is checked the same way: a target links only
targets of its own folder or of lower layers, and the Qt-free folders link no Qt. Each folder of
tests/ (but support/, data/ and e2e/) tests the source folder of the same path, and each (but
data/) has its own CMakeLists.txt. Exits 1 and lists every wrong-way edge, cycle and misplaced test folder.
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
SOURCE_EXT = (".cpp", ".cc", ".h", ".hpp")
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ANGLED = re.compile(r'^\s*#\s*include\s+<([^>]+)>')
QT_HEADER = re.compile(r'Q[A-Za-z]*(/.*)?$')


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


def in_repository(target):
    return os.path.isfile(os.path.join(ROOT, target)) or os.path.isfile(os.path.join(ROOT, target + ".in"))


def check_includes(problems, edges):
    for rel in source_files():
        src = folder_of(rel)
        if src is None:
            problems.append(f"{rel}: in no folder of the layer table")
            continue
        with open(os.path.join(ROOT, rel), encoding="utf-8", errors="replace") as fh:
            for n, line in enumerate(fh, 1):
                m = QUOTED.match(line)
                if m:
                    target = m.group(1)
                    if not in_repository(target):
                        problems.append(f"{rel}:{n}: \"{target}\" is no path from the repository root")
                        continue
                    add_edge(problems, edges, src, folder_of(target), f"{rel}:{n}: includes {target}")
                    continue
                m = ANGLED.match(line)
                if not m:
                    continue
                target = m.group(1)
                if in_repository(target):
                    add_edge(problems, edges, src, folder_of(target), f"{rel}:{n}: includes <{target}>")
                elif src in QT_FREE and QT_HEADER.match(target):
                    problems.append(f"{rel}:{n}: {src} is Qt-free but includes <{target}>")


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
    ap.add_argument("--build", help="a configured build folder whose target graph is checked too")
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
