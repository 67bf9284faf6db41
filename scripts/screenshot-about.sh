#!/bin/sh
# Shows the About window on a private X display under icewm and saves screenshots as
# shots/about.png and shots/about-window.png.
SHOW_WINDOW=about exec "$(dirname "$0")/screenshot-prefs.sh"
