#!/usr/bin/env python3
"""scripts/check-deps.py over a small tree of its own: a header on each of three layers and one
source whose single include each row sets, in quotes or in angle brackets."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-deps.py")
HEADERS = ("platform/Text.h", "store/plist.h", "agent/Globals.h")

# (source file, its include line, what the check must say; None: it passes)
ROWS = [
    ("store/Doc.cpp", '#include "agent/Globals.h"', "store (layer 1) depends on agent (layer 4)"),
    ("store/Doc.cpp", "#include <agent/Globals.h>", "store (layer 1) depends on agent (layer 4)"),
    ("store/Doc.cpp", "#  include <agent/Globals.h>", "store (layer 1) depends on agent (layer 4)"),
    ("store/Doc.cpp", "#include <QString>", "store is Qt-free but includes <QString>"),
    ("store/Doc.cpp", '#include "store/missing.h"', '"store/missing.h" is no path from the repository root'),
    ("store/Doc.cpp", "#include <platform/Text.h>", None),
    ("store/Doc.cpp", '#include "platform/Text.h"', None),
    ("store/Doc.cpp", "#include <vector>", None),
    ("agent/App.cpp", "#include <store/plist.h>", None),
    ("agent/App.cpp", "#include <QString>", None),
]


class CheckDepsTest(unittest.TestCase):
    def test_includes_in_either_brackets(self):
        for source, line, problem in ROWS:
            with self.subTest(source=source, line=line), tempfile.TemporaryDirectory() as root:
                for path in HEADERS:
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    open(os.path.join(root, path), "w").close()
                with open(os.path.join(root, source), "w") as f:
                    f.write(line + "\n")
                run = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
                if problem is None:
                    self.assertEqual(run.returncode, 0, run.stderr)
                else:
                    self.assertEqual(run.returncode, 1, run.stdout)
                    self.assertIn(f"{source}:1: ", run.stderr)
                    self.assertIn(problem, run.stderr)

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
                run = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
                if problem is None:
                    self.assertEqual(run.returncode, 0, run.stderr)
                else:
                    self.assertEqual(run.returncode, 1, run.stdout)
                    self.assertIn(problem, run.stderr)


if __name__ == "__main__":
    unittest.main()
