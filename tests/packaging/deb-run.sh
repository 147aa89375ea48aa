#!/usr/bin/env bash
# Starts Velbo as the unpacked package installs it, from a folder with no
# sounds/ in it, and checks that a carry plays the sound kept in
# /usr/share/velbo, heard as that file sounds (heard-as.py: its length and
# its level along it); then, with that folder emptied, that the same carry
# reports the missing sound in an error box instead. The windows looked at
# are those of the program started, found by its process id.
#
#   with-x11.sh SIZE with-pulse.sh deb-run.sh ROOT APP_ID
#
# ROOT is the package unpacked by deb-package.sh. The program is not
# installed on the system: it runs in a private mount namespace where ROOT/usr
# lies over /usr, so it sees itself in /usr/bin and its data in
# /usr/share/velbo, as after dpkg -i. It plays into the private sound server's
# null sink, whose monitor is recorded.
set -euo pipefail

root="$(cd "$1" && pwd)"
id="$2"
[[ -x $root/usr/bin/velbo ]] || { echo "no usr/bin/velbo in $root" >&2; exit 1; }
desktop="$root/usr/share/applications/$id.desktop"
[[ -f $desktop ]] || { echo "no $desktop" >&2; exit 1; }

ns=(--mount)
[[ $(id -u) == 0 ]] || ns+=(--map-root-user)
if ! unshare "${ns[@]}" -- mount -t overlay velbo -o "lowerdir=$root/usr:/usr" /usr 2>/dev/null; then
    echo "SKIP: no private mount namespace with overlay mounts here" >&2
    exit 77
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/velbo-debrun.XXXXXX")"
mkdir "$work/cwd"
# shellcheck source=../program-driver.sh
. "$(dirname "$0")/../program-driver.sh"

# $1: "with" or "without" the data folder. Leaves the program's id in
# program_pid and its main window's in main_window.
start_program() {
    # shellcheck disable=SC2016 # the inner shell expands its own arguments
    unshare "${ns[@]}" -- sh -c '
        mount -t overlay velbo -o "lowerdir=$1/usr:/usr" /usr || exit 1
        if [ "$2" = without ]; then mount -t tmpfs velbo-empty /usr/share/velbo || exit 1; fi
        cd "$3" && exec /usr/bin/velbo' sh "$root" "$1" "$work/cwd" \
        >"$work/velbo-$1.log" 2>&1 &
    # unshare and sh exec, so this is the program's own process id.
    program_pid=$!
    if ! main_window="$(wait_for_window Velbo 30)"; then
        cat "$work/velbo-$1.log" >&2
        echo "FAIL: the main window did not show ($1 the data folder)" >&2
        exit 1
    fi
    xdotool windowactivate --sync "$main_window" >/dev/null 2>&1 || true
}

start_recording

# --- With the data folder: the carry is heard, and nothing goes wrong. ------
start_program with

# On X11 a desktop matches a window to its launcher by the window's class,
# and the window carries its own icon, in the two sizes a title bar or task
# bar shows (the larger ones are the icon theme's), and no others.
wm_class="$(xprop -id "$main_window" -notype WM_CLASS)"
launcher_class="$(sed -n 's/^StartupWMClass=//p' "$desktop")"
[[ $wm_class == *", \"$launcher_class\"" ]] ||
    fail "the window's $wm_class does not match the launcher's StartupWMClass=$launcher_class"
icons="$(xprop -id "$main_window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u || true)"
[[ $icons == $'Icon (48 x 48)\nIcon (64 x 64)' ]] ||
    fail "the window's icons are not 48x48 and 64x64: ${icons:-none}"

heard_something && fail "sound before any carry"
if carry_heard_as "$root/usr/share/velbo/sounds/Slapper1.wav"; then
    echo "the carry sound was heard"
else
    fail "what the carry played is not the installed carry sound"
fi
[[ -z $(windows_titled velbo) ]] || fail "an error box came up although the sound is installed"
stop_program

# --- Without it: the same carry reports the missing sound. ------------------
start_program without
ten_clicks_on_u
if wait_for_window velbo 20 >/dev/null; then
    echo "the missing sound was reported in an error box"
else
    cat "$work/velbo-without.log" >&2
    fail "no error box for the missing sound"
fi
stop_program

exit "$status"
