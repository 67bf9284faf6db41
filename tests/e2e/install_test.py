"""`cmake --install` puts the program, its tools, pictures and menu entry where they belong."""

import os
import subprocess
import sys
import tempfile


def main(build_dir):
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
        with open(os.path.join(prefix, "share/applications/zimble-rave.desktop")) as f:
            entry = f.read().splitlines()
        for line in ("[Desktop Entry]", "Type=Application", "Exec=zimble-rave", "Icon=zimble-rave",
                     "Categories=Utility;"):
            if line not in entry:
                sys.exit("desktop entry lacks " + line)
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
