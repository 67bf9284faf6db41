#!/bin/sh
# The message log window with two reports: shots/debug.png.
exec "$(dirname "$0")/screenshot-window.sh" debug show_message_log "Zimble Rave Message Log"
