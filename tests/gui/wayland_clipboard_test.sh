#!/bin/sh
# Runs the clipboard tests of the window as a Wayland client: a private X
# server (Xvfb) carries a Weston compositor on its X11 back end, which gives
# the session a seat with a keyboard (the headless back end has none, and
# without a seat there is no clipboard); wl-copy and wl-paste are the
# program on the other side, and xdotool clicks into the compositor's X
# window to hand the test window the keyboard focus. Exit code 77: skipped, when something the run
# needs is missing or Weston does not come up.
set -u
binary=$1
for tool in xvfb-run weston wl-copy wl-paste xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool not found: skipped"; exit 77; }
done
[ -n "$(find /usr/lib -name 'libqwayland-generic.so' -path '*platforms*' 2>/dev/null | head -n 1)" ] ||
    { echo "Qt's Wayland platform not found: skipped"; exit 77; }

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat >"$inner" <<'INNER'
#!/bin/sh
set -u
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
chmod 700 "$XDG_RUNTIME_DIR"
socket=kalmo-test-$$
weston --backend=x11-backend.so --socket="$socket" --width=1024 --height=768 --idle-time=0 \
    >"$XDG_RUNTIME_DIR/weston.log" 2>&1 &
weston=$!
i=0
while [ ! -S "$XDG_RUNTIME_DIR/$socket" ] && [ $i -lt 100 ]; do
    kill -0 $weston 2>/dev/null || break
    sleep 0.1
    i=$((i + 1))
done
if [ ! -S "$XDG_RUNTIME_DIR/$socket" ]; then
    echo "weston did not start: skipped"
    cat "$XDG_RUNTIME_DIR/weston.log"
    kill $weston 2>/dev/null
    rm -rf "$XDG_RUNTIME_DIR"
    exit 77
fi
# The compositor's own X window, where a click gives the test window the
# keyboard focus.
# In a sanitizer build, leaks are not checked here: at exit Qt's Wayland
# plugin leaves its protocol objects and the data source holding the last
# copied text unfreed. The X11 run of the same tests checks the program's
# own clipboard code for leaks.
asan=${ASAN_OPTIONS:+$ASAN_OPTIONS:detect_leaks=0}
ASAN_OPTIONS=${asan:-} KALMO_TEST_COMPOSITOR_WINDOW="Weston Compositor" WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland "$1"
status=$?
kill $weston 2>/dev/null
wait $weston 2>/dev/null
rm -rf "$XDG_RUNTIME_DIR"
exit $status
INNER
xvfb-run -a -s "-screen 0 1280x1024x24" sh "$inner" "$binary"
