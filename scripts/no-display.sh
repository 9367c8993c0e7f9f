#!/usr/bin/env bash
# Tells why the program was not started: there is no display to show it on.
#   scripts/no-display.sh PROGRAM
cat >&2 <<TEXT
No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the program
cannot show its windows. Built: $1
Start it from a desktop session, log in with X forwarding (ssh -X) and run
this script again, or set DISPLAY to an X server that you can see.
TEXT
