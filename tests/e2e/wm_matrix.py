"""Runs the end-to-end hiding test under every window manager it knows and finds installed, one
after the other, and prints a table (Markdown) of what each showed.

    python3 tests/e2e/wm_matrix.py build/bin/zimble-rave

All of them: ./scripts/install-deps.sh --all-window-managers. Exit code 1 when any failed."""

import argparse
import os
import subprocess
import sys

from xsession import WINDOW_MANAGERS, installed

HERE = os.path.dirname(os.path.abspath(__file__))


def run(binary, wm):
    p = subprocess.run([sys.executable, os.path.join(HERE, "hiding_test.py"), binary, "--wm", wm],
                       capture_output=True, text=True, timeout=300)
    lines = [l for l in p.stdout.splitlines() if l and l != "ok" and not l.startswith("XLogo hidden")]
    if p.returncode == 0:
        return "passed", "; ".join(lines)
    failure = [l for l in p.stderr.splitlines() if l.startswith("FAILED")]
    return "FAILED", (failure[-1] if failure else p.stderr.strip()[-200:])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    args = ap.parse_args()
    rows, failed = [], False
    for wm in WINDOW_MANAGERS:
        if not installed(wm):
            rows.append((wm, "not installed", ""))
            continue
        result, detail = run(args.binary, wm)
        failed = failed or result != "passed"
        rows.append((wm, result, detail))
        print(f"{wm}: {result}", file=sys.stderr)
    print("| window manager | result | what the test saw |")
    print("|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
