#!/usr/bin/env bash
# Runs a command beside a private Wayland compositor, weston, then stops it.
# Weston runs on its X11 back end, its output a window of the given size on
# the X server (run this inside tests/with-x11.sh, on a larger screen): the
# X server's pointer and keys, from xdotool, reach weston as a real seat's
# input, and weston's output can be read back from the X server. The
# output is not made full-screen: weston takes the pointer only after it
# has entered the window, so there must be room outside it to come from.
# The command gets WAYLAND_DISPLAY (and its own XDG_RUNTIME_DIR); DISPLAY
# still names the X server.
#
#   with-weston.sh WIDTHxHEIGHT command [args...]
set -euo pipefail

size="$1"
shift
width="${size%x*}"
height="${size#*x}"

workdir="$(mktemp -d)"
weston_pid=""
cleanup() {
    [[ -n "$weston_pid" ]] && kill "$weston_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$workdir/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Weston's desktop, with nothing of the user's configuration: no panel, so
# that a maximized window has the whole output, and a plain background
# colour that no pixel of Velbo's window has.
cat >"$workdir/weston.ini" <<'EOF'
[shell]
panel-position=none
background-color=0xff204080
locking=false
animation=none
startup-animation=none
close-animation=none
focus-animation=none
EOF

# The back end by its file name and the CPU renderer by --use-pixman, as
# weston 10 names them; weston 14 takes both still.
socket=velbo-wayland
weston --backend=x11-backend.so --use-pixman --width="$width" --height="$height" \
    --socket="$socket" --config="$workdir/weston.ini" --idle-time=0 \
    >"$workdir/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 300); do
    [[ -S $XDG_RUNTIME_DIR/$socket ]] && break
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -S $XDG_RUNTIME_DIR/$socket ]] || { echo "weston did not start" >&2; cat "$workdir/weston.log" >&2; exit 1; }
export WAYLAND_DISPLAY="$socket"

status=0
"$@" || status=$?
((status == 0)) || { echo "--- weston's log" >&2; cat "$workdir/weston.log" >&2; }
exit "$status"
