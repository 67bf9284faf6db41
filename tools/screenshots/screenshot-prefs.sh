#!/bin/sh
# The preferences window with a made-up list of three applications and their icons:
# shots/prefs.png and shots/prefs-window.png.
exec "$(dirname "$0")/screenshot-window.sh" prefs show_window "Zimble Rave" --frame prefs
