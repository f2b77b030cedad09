#!/bin/sh
# Runs the X11 clipboard tests of the window on a private X server, with
# xclip as the program on the other side. Exit code 77: skipped.
set -u
binary=$1
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run not found: skipped"; exit 77; }
command -v xclip >/dev/null 2>&1 || { echo "xclip not found: skipped"; exit 77; }
QT_QPA_PLATFORM=xcb
export QT_QPA_PLATFORM
exec xvfb-run -a -s "-screen 0 1024x768x24" "$binary"
