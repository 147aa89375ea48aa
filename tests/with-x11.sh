#!/usr/bin/env bash
# Runs a command on a private X server with a window manager, then stops
# both. The screen size is the first argument (e.g. 1024x768).
#
#   with-x11.sh WIDTHxHEIGHT command [args...]
#
# With VELBO_X11_GRAB set to a folder, the server keeps its screen there as
# an XWD file, Xvfb_screen0, and draws no pointer: a command can grab the
# screen as a user sees it (scripts/screenshot.sh).
set -euo pipefail

size="$1"
shift

workdir="$(mktemp -d)"
xvfb_pid=""
wm_pid=""
cleanup() {
    [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT

# Xvfb picks a free display itself and prints its number.
grab=()
[[ -n ${VELBO_X11_GRAB:-} ]] && grab=(-fbdir "$VELBO_X11_GRAB" -nocursor)
Xvfb -displayfd 1 -screen 0 "${size}x24" "${grab[@]}" -nolisten tcp >"$workdir/display" 2>"$workdir/xvfb.log" &
xvfb_pid=$!
display=""
for _ in $(seq 200); do
    display="$(head -n1 "$workdir/display" 2>/dev/null || true)"
    [[ -n "$display" ]] && break
    sleep 0.1
done
[[ -n "$display" ]] || { echo "Xvfb did not start" >&2; cat "$workdir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"

# A window manager of its own, with no configuration of the user's. On a
# machine loaded by the rest of the suite it may take long to come up, or
# give up at its start: it is given a minute, and started again if it ends.
export HOME="$workdir"
# Velbo keeps its view there: each run starts from none, and the tester's
# own is left alone.
export XDG_CONFIG_HOME="$workdir/.config"
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep "window id" >/dev/null; }
for attempt in 1 2 3; do
    openbox --sm-disable >>"$workdir/wm.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 600); do
        wm_running && break
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.1
    done
    wm_running && break
    kill "$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
    wm_pid=""
done
wm_running || { echo "no window manager" >&2; cat "$workdir/wm.log" >&2; exit 1; }

# Openbox names itself before it has finished starting; a window that maps
# in between is taken in without the focus, and its request to be
# activated is not heard, so a test's window would never become active.
# Once a probe window of its own gets the focus, the manager is running.
active_window() { xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | awk '{print $NF}'; }
active_is_probe() {
    local active
    active="$(active_window)"
    [[ $active == 0x* && $active != 0x0 ]] &&
        xprop -id "$active" WM_NAME 2>/dev/null | grep -q velbo-wm-probe
}
xev -geometry 8x8+0+0 -name velbo-wm-probe >/dev/null 2>&1 &
probe_pid=$!
for _ in $(seq 600); do
    active_is_probe && break
    sleep 0.05
done
active_is_probe || echo "with-x11.sh: the window manager gave its probe window no focus" >&2
kill "$probe_pid" 2>/dev/null || true
wait "$probe_pid" 2>/dev/null || true

# Without a session bus address, libdbus would try to start a bus through
# the X server for Qt's accessibility bridge; a command that wants a bus
# starts its own (tests/accessibility/with-atspi.sh).
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=$workdir/no-bus}"
export QT_QPA_PLATFORM=xcb
"$@"
