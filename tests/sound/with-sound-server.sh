#!/usr/bin/env bash
# Runs a command against a private sound server whose only sink is a null
# sink, "velbo_null", so that playback tests can record what was played from
# its monitor without a sound card and without touching the user's own
# server, configuration or cookie. KIND is the server a Debian 12 desktop
# runs: "pulseaudio", or "pipewire" (pipewire with wireplumber, and
# pipewire-pulse serving the PulseAudio protocol, at a fixed quantum of 1024
# frames, so that a busy machine leaves fewer of them out; see below).
#
#   tests/sound/with-sound-server.sh KIND COMMAND [ARG...]
#
# The command sees PULSE_SERVER, VELBO_SOUND_SERVER (the kind) and
# VELBO_SOUND_SERVER_CONTROL, a command that acts on the server that speaks
# the PulseAudio protocol, for tests of a server that misbehaves:
#
#   "$VELBO_SOUND_SERVER_CONTROL" pid|stop|cont|kill|start
#
# (stop and cont send SIGSTOP and SIGCONT, for PipeWire to all three of its
# processes, which time one another out when only one stops; kill ends the
# one that speaks the protocol; start starts it again, with its null sink, and
# returns once it answers.)
#
# Works as root (as CI runs) and as a normal user.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

usage() {
    echo "usage: $0 pulseaudio|pipewire COMMAND [ARG...]" >&2
    exit 2
}

need() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "$0: $tool is missing (see scripts/setup.sh)" >&2
            exit 1
        fi
    done
}

# Everything the servers and their clients would otherwise find in the
# user's home or runtime folder points into $dir. The D-Bus address leads
# nowhere so that, with a DISPLAY around, nothing autolaunches a session bus.
use_dir() {
    dir="$1"
    export HOME="$dir/home"
    export XDG_RUNTIME_DIR="$dir/run"
    export XDG_CONFIG_HOME="$dir/home/.config"
    export XDG_STATE_HOME="$dir/home/.local/state"
    export PULSE_RUNTIME_PATH="$dir/run/pulse"
    export PULSE_STATE_PATH="$dir/state"
    export PULSE_COOKIE="$dir/cookie"
    export PULSE_SERVER="unix:$dir/run/pulse/native"
    # PipeWire's session manager has a private session bus (below).
    if [[ -S $dir/bus ]]; then
        export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
    else
        export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus"
    fi
}

answers() {
    pactl info >/dev/null 2>&1
}

wait_until_answering() {
    local pid="$1" i
    for ((i = 0; i < 150; i++)); do
        answers && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Starts the process that serves the PulseAudio protocol, with the null sink
# as its default, and records its pid. It is started from a subshell that
# ends at once, so that no shell reports on it when a test kills it.
start_protocol_server() {
    local pid
    case "$kind" in
    pulseaudio)
        # -n: no default.pa, so no hardware, no X11 or D-Bus modules. The
        # realtime and priority switches would ask rtkit over the system bus.
        (
            env -u DISPLAY pulseaudio -n -F "$dir/server.pa" \
                --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit \
                --use-pid-file=false --realtime=false --high-priority=false \
                --log-target=file:"$dir/server.log" --log-level=warning \
                </dev/null >/dev/null 2>&1 &
            echo $! >"$dir/server.pid"
        )
        ;;
    pipewire)
        (
            env -u DISPLAY pipewire-pulse </dev/null >>"$dir/pipewire-pulse.log" 2>&1 &
            echo $! >"$dir/server.pid"
        )
        ;;
    esac
    pid="$(cat "$dir/server.pid")"
    if ! wait_until_answering "$pid"; then
        echo "$0: the private $kind server did not come up; its log:" >&2
        cat "$dir"/*.log >&2 || true
        return 1
    fi
    if [[ $kind == pipewire ]]; then
        pactl load-module module-null-sink sink_name=velbo_null \
            rate=44100 channels=2 format=s16le >/dev/null
        # The session manager links streams to the default sink.
        local i
        for ((i = 0; i < 100; i++)); do
            pactl set-default-sink velbo_null 2>/dev/null &&
                [[ "$(pactl get-default-sink 2>/dev/null)" == velbo_null ]] && return 0
            sleep 0.1
        done
        echo "$0: velbo_null did not become the default sink" >&2
        return 1
    fi
}

control() {
    kind="$VELBO_SOUND_SERVER"
    use_dir "$VELBO_SOUND_SERVER_DIR"
    local pid
    pid="$(cat "$dir/server.pid")"
    case "$1" in
    pid) echo "$pid" ;;
    stop) kill -STOP $(cat "$dir/helpers.pid" 2>/dev/null) "$pid" ;;
    cont) kill -CONT "$pid" $(cat "$dir/helpers.pid" 2>/dev/null) ;;
    kill)
        kill -CONT "$pid" 2>/dev/null || true
        kill -KILL "$pid" 2>/dev/null || true
        while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
        ;;
    start)
        if [[ $kind == pipewire ]]; then
            # A session manager that saw its server's nodes vanish does not
            # always link the new ones; systemd would start it afresh too.
            local helpers
            read -r -a helpers <"$dir/helpers.pid"
            kill "${helpers[1]}" 2>/dev/null || true
            while kill -0 "${helpers[1]}" 2>/dev/null; do sleep 0.05; done
            (
                env -u DISPLAY wireplumber </dev/null >>"$dir/wireplumber.log" 2>&1 &
                echo "${helpers[0]} $!" >"$dir/helpers.pid"
            )
        fi
        start_protocol_server
        ;;
    *) usage ;;
    esac
}

if [[ ${1-} == --control ]]; then
    shift
    control "$@"
    exit
fi

(($# >= 2)) || usage
kind="$1"
shift
case "$kind" in
pulseaudio) need pulseaudio pactl parec ;;
pipewire) need pipewire wireplumber pipewire-pulse dbus-daemon pactl parec ;;
*) usage ;;
esac

use_dir "$(mktemp -d "${TMPDIR:-/tmp}/velbo-sound.XXXXXX")"
mkdir -p "$dir/home" "$dir/state" "$dir/run/pulse"
chmod 700 "$dir/run"
export VELBO_SOUND_SERVER="$kind"
export VELBO_SOUND_SERVER_DIR="$dir"
export VELBO_SOUND_SERVER_CONTROL="$here/with-sound-server.sh --control"

helper_pids=()
watchdog_pid=
cleanup() {
    if [[ -n $watchdog_pid ]]; then
        kill "$watchdog_pid" 2>/dev/null || true
    fi
    local pid
    pid="$(cat "$dir/server.pid" 2>/dev/null || true)"
    for p in $pid "${helper_pids[@]}" $(cat "$dir/helpers.pid" 2>/dev/null); do
        kill -CONT "$p" 2>/dev/null || true
        kill "$p" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    [[ -n ${VELBO_KEEP_SOUND_DIR-} ]] || rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/run/pulse/native
load-module module-null-sink sink_name=velbo_null rate=44100 channels=2 format=s16le norewinds=1
set-default-sink velbo_null
PA

if [[ $kind == pipewire ]]; then
    # PipeWire plays in cycles of one quantum, and a stream that has not done
    # its part when the next cycle starts is left out of that one: a quantum
    # of silence in the sound, or of the recording lost. At the 10.7 ms
    # quantum that PipeWire takes for the recorder's latency, a busy machine
    # holds real-time threads that long often enough (a virtual machine's
    # processors, held by its host, for up to 30 ms): one fixed quantum of
    # 1024 frames (21.3 ms) left out 35 times fewer (docs/sound-tolerances.md).
    mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"
    cat >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/velbo-test.conf" <<'CONF'
context.properties = {
    default.clock.quantum = 1024
    default.clock.min-quantum = 1024
    default.clock.max-quantum = 1024
}
CONF
    # The session manager needs a session bus: a private one.
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
    dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" \
        </dev/null >"$dir/dbus.log" 2>&1 &
    helper_pids+=($!)
    for _ in $(seq 100); do
        [[ -S $dir/bus ]] && break
        sleep 0.1
    done
    env -u DISPLAY pipewire </dev/null >"$dir/pipewire.log" 2>&1 &
    helper_pids+=($!)
    for _ in $(seq 100); do
        [[ -S $XDG_RUNTIME_DIR/pipewire-0 ]] && break
        sleep 0.1
    done
    env -u DISPLAY wireplumber </dev/null >"$dir/wireplumber.log" 2>&1 &
    helper_pids+=($!)
    echo "${helper_pids[@]:1}" >"$dir/helpers.pid"
fi
start_protocol_server

# Should this script be killed outright (a test time-out), the servers must
# not outlive it.
wrapper_pid=$$
(
    while kill -0 "$wrapper_pid" 2>/dev/null; do sleep 1; done
    kill -CONT $(cat "$dir/server.pid" "$dir/helpers.pid" 2>/dev/null) "${helper_pids[@]}" 2>/dev/null
    kill $(cat "$dir/server.pid" "$dir/helpers.pid" 2>/dev/null) "${helper_pids[@]}" 2>/dev/null
) </dev/null >/dev/null 2>&1 &
watchdog_pid=$!

status=0
"$@" || status=$?
exit "$status"
