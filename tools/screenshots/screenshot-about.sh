#!/bin/sh
# The About window: shots/about.png and shots/about-window.png.
exec "$(dirname "$0")/screenshot-window.sh" about show_window "About Zimble Rave" --frame about
