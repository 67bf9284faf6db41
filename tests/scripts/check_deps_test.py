#!/usr/bin/env python3
"""scripts/check-deps.py over small trees of its own: a header on each of three layers and sources
whose includes each row sets; without a build (the text check) and with one that CMake configured
and the compiler built (the check of what the compiler read)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-deps.py")
HEADERS = ("platform/Text.h", "store/plist.h", "agent/Globals.h")
UP = "store (layer 1) depends on agent (layer 4)"

# Spellings of an include of agent/Globals.h from the store that all compile:
# (what, files of the tree, the file the compiler builds)
SPELLINGS = [
    ("no space", {"store/plist.cpp": '#include"agent/Globals.h"\n'}, "store/plist.cpp"),
    ("up and down again", {"store/plist.cpp": '#include "store/../agent/Globals.h"\n'}, "store/plist.cpp"),
    ("from the current folder", {"store/plist.cpp": '#include "./agent/Globals.h"\n'}, "store/plist.cpp"),
    ("line continuation", {"store/plist.cpp": '#include \\\n  "agent/Globals.h"\n'}, "store/plist.cpp"),
    ("continuation after the hash", {"store/plist.cpp": '#\\\ninclude <agent/Globals.h>\n'}, "store/plist.cpp"),
    ("comment after the hash", {"store/plist.cpp": '#/* why */include "agent/Globals.h"\n'}, "store/plist.cpp"),
    ("macro", {"store/plist.cpp": '#define HEADER "agent/Globals.h"\n#include HEADER\n'}, "store/plist.cpp"),
    ("source of another extension", {"store/plist.cxx": '#include "agent/Globals.h"\n'}, "store/plist.cxx"),
    ("through a file of another name",
     {"store/plist.cpp": '#include "store/keys.list"\n', "store/keys.list": '#include "agent/Globals.h"\n'},
     "store/plist.cpp"),
]


def make_tree(root, files):
    for path, text in [(h, "") for h in HEADERS] + list(files.items()):
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)


def check(root, build=None):
    return subprocess.run([sys.executable, CHECK, "--root", root] + (["--build", build] if build else []),
                          capture_output=True, text=True)


def expect(test, run, *said):
    """The check passed when `said` is None, else failed saying each of `said`."""
    if said[0] is None:
        test.assertEqual(run.returncode, 0, run.stderr)
        return
    test.assertEqual(run.returncode, 1, run.stdout)
    for text in said:
        test.assertIn(text, run.stderr)


class CheckDepsTest(unittest.TestCase):
    def test_includes_in_either_brackets(self):
        # (source file, its include line, what the check must say; None: it passes)
        rows = [
            ("store/Doc.cpp", '#include "agent/Globals.h"', UP),
            ("store/Doc.cpp", "#include <agent/Globals.h>", UP),
            ("store/Doc.cpp", "#  include <agent/Globals.h>", UP),
            ("store/Doc.cpp", "#include <QString>", "store is Qt-free but includes <QString>"),
            ("store/Doc.cpp", '#include "store/missing.h"', '"store/missing.h" is no path from the repository root'),
            ("store/Doc.cpp", "#include <platform/Text.h>", None),
            ("store/Doc.cpp", '#include "platform/Text.h"', None),
            ("store/Doc.cpp", "#include <vector>", None),
            ("agent/App.cpp", "#include <store/plist.h>", None),
            ("agent/App.cpp", "#include <QString>", None),
        ]
        for source, line, problem in rows:
            with self.subTest(source=source, line=line), tempfile.TemporaryDirectory() as root:
                make_tree(root, {source: line + "\n"})
                run = check(root)
                expect(self, run, problem and f"{source}:1: ", problem)

    def test_every_spelling_that_compiles_is_read(self):
        for what, files, _ in SPELLINGS:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                make_tree(root, files)
                expect(self, check(root), UP)

    def test_what_the_preprocessor_never_sees_passes_and_what_it_cannot_follow_fails(self):
        # (what, the text of store/plist.cpp, what the check must say; None: it passes)
        rows = [
            ("line comment", '// #include "agent/Globals.h"\n', None),
            ("block comment", '/*\n#include "agent/Globals.h"\n*/\n', None),
            ("in a text", 'const char* s = "\\\n#include \\"agent/Globals.h\\"";\n', None),
            ("macro from elsewhere", "#include HEADER\n",
             "store/plist.cpp:1: includes through the macro HEADER, which the check cannot follow"),
        ]
        for what, text, problem in rows:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                make_tree(root, {"store/plist.cpp": text})
                run = check(root)
                expect(self, run, problem)

    def test_test_folders_mirror_the_sources(self):
        # (files of the tree, what the check must say; None: it passes)
        rows = [
            (["store/plist.h", "tests/CMakeLists.txt", "tests/store/CMakeLists.txt"], None),
            (["store/plist.h", "tests/CMakeLists.txt", "tests/store/PlistTest.cpp"],
             "tests/store: has no CMakeLists.txt of its own"),
            (["store/plist.h", "tests/CMakeLists.txt", "tests/storage/CMakeLists.txt"],
             "tests/storage: tests no source folder of the same path"),
            (["tests/CMakeLists.txt", "tests/support/CMakeLists.txt", "tests/data/a.plist"], None),
            (["tests/CMakeLists.txt", "tests/support/Env.h"],
             "tests/support: has no CMakeLists.txt of its own"),
        ]
        for files, problem in rows:
            with self.subTest(files=files), tempfile.TemporaryDirectory() as root:
                for path in files:
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    open(os.path.join(root, path), "w").close()
                run = check(root)
                expect(self, run, problem)


def compile_tree(tmp, files, source, flags=()):
    """Builds `source` of a tree in tmp/tree as a build does, with the compiler's record of what it
    read (-MD) in tmp/build; check-deps over both."""
    root, build = os.path.join(tmp, "tree"), os.path.join(tmp, "build")
    make_tree(root, files)
    obj = os.path.join(build, source + ".o")
    os.makedirs(os.path.dirname(obj), exist_ok=True)
    made = subprocess.run(["c++", "-MD", "-MF", obj + ".d", "-I", root, *flags, "-x", "c++", "-c",
                           os.path.join(root, source), "-o", obj], cwd=root, capture_output=True, text=True)
    if made.returncode != 0:
        raise AssertionError(made.stderr)
    return check(root, build)


def make_vendor(tmp):
    """A library outside the tree: vendor/vendor.h reads a Qt header, vendor/plain/vendor.h nothing."""
    for path, body in (("vendor/vendor.h", "#include <QtCore/qstring.h>\n"), ("vendor/QtCore/qstring.h", ""),
                       ("vendor/plain/vendor.h", "")):
        os.makedirs(os.path.join(tmp, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(tmp, path), "w") as f:
            f.write(body)
    return os.path.join(tmp, "vendor")


@unittest.skipUnless(shutil.which("c++"), "needs a C++ compiler")
class CompiledTest(unittest.TestCase):
    def test_every_spelling_that_compiles_is_seen_in_what_the_compiler_read(self):
        for what, files, source in SPELLINGS:
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp:
                expect(self, compile_tree(tmp, files, source), f"{source}: the compiler read agent/Globals.h: {UP}")

    def test_what_no_text_names_is_seen_too(self):
        # (what, the text of store/plist.cpp, compiler options, what the check must say; None: it passes)
        rows = [
            ("header included on the command line", "", ["-include", "agent/Globals.h"],
             f"store/plist.cpp: the compiler read agent/Globals.h: {UP}"),
            ("Qt header through another library's", "#include <vendor.h>\n", ["-isystem", "VENDOR"],
             "store/plist.cpp: store is Qt-free but the compiler read "),
            ("a downward include", '#include "platform/Text.h"\n#include <vendor.h>\n', ["-isystem", "VENDOR/plain"],
             None),
        ]
        for what, text, flags, problem in rows:
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp:
                vendor = make_vendor(tmp)
                run = compile_tree(tmp, {"store/plist.cpp": text}, "store/plist.cpp",
                                   [f.replace("VENDOR", vendor) for f in flags])
                expect(self, run, problem)

    def test_a_build_without_records_is_no_pass(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = os.path.join(tmp, "tree")
            make_tree(root, {"store/plist.cpp": ""})
            os.makedirs(os.path.join(tmp, "build"))
            expect(self, check(root, os.path.join(tmp, "build")), "no record of what the compiler read; build it first")


@unittest.skipUnless(shutil.which("cmake") and shutil.which("ninja") and shutil.which("c++"),
                     "needs cmake, ninja and a C++ compiler")
class CMakeBuildTest(unittest.TestCase):
    def test_the_records_of_ninja_and_of_makefiles_are_read(self):
        for generator in ("Ninja", "Unix Makefiles"):
            with self.subTest(generator), tempfile.TemporaryDirectory() as tmp:
                root, build = os.path.join(tmp, "tree"), os.path.join(tmp, "build")
                make_tree(root, {"store/plist.cpp": '#include "store/../agent/Globals.h"\n',
                                 "CMakeLists.txt": "cmake_minimum_required(VERSION 3.20)\nproject(scratch CXX)\n"
                                 "add_library(store STATIC store/plist.cpp)\n"
                                 "target_include_directories(store PRIVATE ${CMAKE_SOURCE_DIR})\n"})
                for step in (["cmake", "-S", root, "-B", build, "-G", generator], ["cmake", "--build", build]):
                    made = subprocess.run(step, capture_output=True, text=True)
                    self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
                expect(self, check(root, build), f"store/plist.cpp: the compiler read agent/Globals.h: {UP}")


if __name__ == "__main__":
    unittest.main()
