# Shell functions for tests that start Velbo as its own process on a private
# X server (with-x11.sh) and sound server (with-pulse.sh), click it through
# the X server and record what it plays from the null sink's monitor.
# Sourced; the sourcing script sets `work` to a scratch folder of its own,
# which goes at the exit with the program and the recorder, and keeps the
# started program's process id in `program_pid`. `fail` says what went wrong
# and makes the script's `status` 1.
#
#   . program-driver.sh

program_pid=""
recorder_pid=""
recording="$work/recording.raw"
record_rate=44100

stop_driven() {
    if [[ -n $program_pid ]]; then kill "$program_pid" 2>/dev/null || true; fi
    if [[ -n $recorder_pid ]]; then kill "$recorder_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap stop_driven EXIT

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# The started program's visible windows (by the process id the window
# carries, _NET_WM_PID) whose title is exactly $1 (xdotool matches without
# regard to case, and the error box's title differs from the main window's
# only in that).
windows_titled() {
    local w
    [[ -n $program_pid ]] || return 0
    for w in $(xdotool search --all --onlyvisible --pid "$program_pid" --name "^$1\$" 2>/dev/null); do
        [[ "$(xdotool getwindowname "$w" 2>/dev/null)" == "$1" ]] && echo "$w"
    done
    return 0
}

# Waits up to $2 seconds for a window titled $1 and prints its id; gives up
# early if the program has ended.
wait_for_window() {
    local w i
    for ((i = 0; i < $2 * 10; i++)); do
        w="$(windows_titled "$1" | sed -n 1p)"
        [[ -n $w ]] && { echo "$w"; return 0; }
        kill -0 "$program_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

stop_program() {
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
}

# "u" has the focus at start; its tenth click carries into the tens.
ten_clicks_on_u() { xdotool key --delay 40 space space space space space space space space space space; }

# Records the null sink's monitor into $recording from now on.
start_recording() {
    parec -d velbo_null.monitor --raw --format=s16le --rate=$record_rate --channels=1 --latency-msec=20 \
        >"$recording" 2>"$work/parec.log" &
    recorder_pid=$!
    for _ in $(seq 100); do
        [[ -s $recording ]] && break
        sleep 0.1
    done
    [[ -s $recording ]] || { cat "$work/parec.log" >&2; echo "FAIL: parec records nothing" >&2; exit 1; }
}

# Whether anything but silence was recorded from byte $1 (0: the start) on.
heard_something() { (($(tail -c +$((${1:-0} + 1)) "$recording" | tr -d '\000' | wc -c) > 0)); }

# Gives ten clicks on "u" and waits up to 20 s for the carry's sound; then
# whether what was recorded from the first click on sounds as the WAV file
# $1 does (heard-as.py). Prints what it found.
carry_heard_as() {
    local clicked_at heard=""
    clicked_at=$(stat -c %s "$recording")
    ten_clicks_on_u
    for _ in $(seq 200); do
        heard_something "$clicked_at" && { heard=1; break; }
        sleep 0.1
    done
    if [[ -z $heard ]]; then
        echo "no carry sound heard" >&2
        return 1
    fi
    # Heard: a second more, for all of it and the silence after.
    sleep 1
    tail -c +$((clicked_at + 1)) "$recording" >"$work/carry.raw"
    "$(dirname "${BASH_SOURCE[0]}")/packaging/heard-as.py" "$work/carry.raw" "$record_rate" "$1"
}
