#!/bin/sh
# The end-user agreement window: shots/eula.png.
exec "$(dirname "$0")/screenshot-window.sh" eula show_eula "End User License Agreement"
