"""`cmake --install` puts the program, its tools, pictures and menu entry where they belong."""

import os
import subprocess
import sys
import tempfile


def main(build_dir, sanitized=False):
    with tempfile.TemporaryDirectory(prefix="zr-install-") as prefix:
        subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix], check=True, capture_output=True)
        expected = ["bin/zimble-rave", "share/applications/zimble-rave.desktop",
                    "share/icons/hicolor/128x128/apps/zimble-rave.png"]
        expected += ["share/zimble-rave/" + p for p in
                     ("menuextra.jpg", "menuextraMask.jpg", "abouticon.jpg", "abouticonmask.jpg", "eula.txt")]
        expected.append("libexec/zimble-rave/plutil")
        missing = [p for p in expected if not os.path.isfile(os.path.join(prefix, p))]
        if missing:
            sys.exit("missing after install: " + ", ".join(missing))
        if not os.access(os.path.join(prefix, "bin/zimble-rave"), os.X_OK):
            sys.exit("bin/zimble-rave is not executable")
        # The installed program finds its files beside itself, never in the trees it was built from
        # (what it loads, that is: clang's debug information may still name a lambda's source).
        source_dir = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        loaded = os.path.join(prefix, "zimble-rave.loaded")
        subprocess.run(["objcopy", "--strip-debug", os.path.join(prefix, "bin/zimble-rave"), loaded], check=True)
        with open(loaded, "rb") as f:
            binary = f.read()
        # A sanitizer build names its sources for its reports; it is never installed for use.
        for tree in () if sanitized else (source_dir, os.path.abspath(build_dir)):
            if tree.encode() in binary:
                sys.exit("bin/zimble-rave names " + tree)
        with open(os.path.join(build_dir, "install_manifest.txt")) as f:
            installed = [line.strip() for line in f if line.strip()]
        if len(installed) != len(set(installed)):
            sys.exit("installed more than once: " + ", ".join(sorted({p for p in installed if installed.count(p) > 1})))
        with open(os.path.join(prefix, "share/applications/zimble-rave.desktop")) as f:
            entry = f.read().splitlines()
        for line in ("[Desktop Entry]", "Type=Application", "Exec=zimble-rave", "Icon=zimble-rave",
                     "Categories=Utility;"):
            if line not in entry:
                sys.exit("desktop entry lacks " + line)
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1], sanitized="--sanitized" in sys.argv[2:])
