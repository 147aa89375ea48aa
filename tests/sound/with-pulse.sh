#!/usr/bin/env bash
# Runs a command against a private PulseAudio server whose only sink is a null
# sink, "velbo_null", so playback tests can record what was played from its
# monitor without a sound card and without touching the user's own server,
# configuration or cookie.
#
#   tests/sound/with-pulse.sh COMMAND [ARG...]
#
# Works as root (as CI runs) and as a normal user: the daemon only warns about
# root when not in --system mode, and system mode is not wanted here since it
# refuses clients that are not in the pulse-access group.
set -euo pipefail

if (($# == 0)); then
    echo "usage: $0 COMMAND [ARG...]" >&2
    exit 2
fi

for tool in pulseaudio pactl parec; do
    if ! command -v "$tool" >/dev/null; then
        echo "$0: $tool is missing (Debian packages pulseaudio and pulseaudio-utils)" >&2
        exit 1
    fi
done

dir="$(mktemp -d "${TMPDIR:-/tmp}/velbo-pulse.XXXXXX")"
server_pid=
watchdog_pid=
cleanup() {
    if [[ -n $watchdog_pid ]]; then
        kill "$watchdog_pid" 2>/dev/null || true
    fi
    if [[ -n $server_pid ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$dir/home" "$dir/state"
cat >"$dir/server.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=velbo_null rate=44100 channels=2 format=s16le norewinds=1
set-default-sink velbo_null
EOF

# Everything the server and its clients would otherwise find in the user's
# home or runtime folder points into $dir. The D-Bus addresses lead nowhere so
# that, with a DISPLAY around, the server does not autolaunch a session bus.
export HOME="$dir/home"
export XDG_RUNTIME_DIR="$dir"
export XDG_CONFIG_HOME="$dir/home/.config"
export PULSE_RUNTIME_PATH="$dir"
export PULSE_STATE_PATH="$dir/state"
export PULSE_COOKIE="$dir/cookie"
export PULSE_SERVER="unix:$dir/native"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus"

# -n: no default.pa, so no hardware, no X11 or D-Bus modules, only server.pa.
# The realtime and priority switches would ask rtkit over the system bus.
env -u DISPLAY pulseaudio -n -F "$dir/server.pa" \
    --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit \
    --use-pid-file=false --realtime=false --high-priority=false \
    --log-target=file:"$dir/server.log" --log-level=warning &
server_pid=$!

# Should this script be killed outright (a test time-out), the server must not
# outlive it: --exit-idle-time=-1 keeps it up between test functions.
wrapper_pid=$$
(
    while kill -0 "$wrapper_pid" 2>/dev/null; do sleep 1; done
    kill "$server_pid" 2>/dev/null
) </dev/null >/dev/null 2>&1 &
watchdog_pid=$!

ready=
for _ in $(seq 100); do
    if pactl info >/dev/null 2>&1; then
        ready=1
        break
    fi
    if ! kill -0 "$server_pid" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if [[ -z $ready ]]; then
    echo "$0: the private PulseAudio server did not come up; its log:" >&2
    cat "$dir/server.log" >&2 || true
    exit 1
fi

status=0
"$@" || status=$?
exit "$status"
