#!/usr/bin/env bash
# Makes docs/velbo.png, the README's picture of the window, from the built
# program: started maximized on a private X server with a window manager
# (tests/with-x11.sh), one click on "h", two on "da" and ten on "u", the
# tenth carrying, and the screen grabbed while the carry picture shows.
#
#   scripts/screenshot.sh [PROGRAM [OUT.png]]   (build/velbo, docs/velbo.png)
#
# The screen is just larger than the layout (769 x 561), so the maximized
# window fills it with little to spare and the picture is the whole window.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size=800x620

if [[ ${1:-} != --on-x11 ]]; then
    program="$(realpath "${1:-$here/build/velbo}")"
    out="$(realpath -m "${2:-$here/docs/velbo.png}")"
    [[ -x $program ]] || { echo "screenshot: no program at $program (build it first)" >&2; exit 1; }
    grab="$(mktemp -d)"
    trap 'rm -rf "$grab"' EXIT
    VELBO_X11_GRAB="$grab" "$here/tests/with-x11.sh" "$size" "$0" --on-x11 "$program" "$out"
    exit
fi

# On the private X server, from here on.
program="$2"
out="$3"
screen="$VELBO_X11_GRAB/Xvfb_screen0"
# Not the user's sound server: the carry stays silent, and a missing server
# shows no box.
export PULSE_SERVER="unix:$VELBO_X11_GRAB/no-sound-server"

"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
window=""
for _ in $(seq 300); do
    window="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1 || true)"
    [[ -n $window ]] && break
    sleep 0.1
done
[[ -n $window ]] || { echo "screenshot: the window did not show" >&2; exit 1; }
sleep 1

# A click at the centre of a control, in the layout's coordinates (Unit1.ui),
# which begin at the window's top left corner; a pause after each, longer
# than a double click's, keeps every click a click of its own.
click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
    sleep 0.5
}
h() { click 120 540; }
da() { click 312 540; }
u() { click 508 540; }
reset() { click 732 484; }

# The carry picture shows for half a second after the tenth click: the grab
# taken in it must differ both from the one before the click and from the
# one after the carry's end, or the clicks are made again (a loaded machine
# may paint late).
for attempt in 1 2 3; do
    h
    da
    da
    for _ in $(seq 9); do u; done
    cp "$screen" "$VELBO_X11_GRAB/before.xwd"
    xdotool mousemove --window "$window" 508 540 click 1
    sleep 0.25
    cp "$screen" "$VELBO_X11_GRAB/carry.xwd"
    sleep 1.5
    if ! cmp -s "$VELBO_X11_GRAB/before.xwd" "$VELBO_X11_GRAB/carry.xwd" &&
        ! cmp -s "$screen" "$VELBO_X11_GRAB/carry.xwd"; then
        "$here/scripts/xwd-to-png.py" "$VELBO_X11_GRAB/carry.xwd" 0 0 "${size%x*}" "${size#*x}" "$out"
        echo "screenshot: $out"
        exit 0
    fi
    echo "screenshot: no carry picture caught (attempt $attempt), again" >&2
    reset
done
echo "screenshot: the carry picture was never caught" >&2
exit 1
