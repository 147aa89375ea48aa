#!/usr/bin/env bash
# The figures of docs/benchmarks.md in one run, on the built tree: the
# start-up from the X server's side (first-frame.sh), velbo_bench and
# velbo_exercises_bench, each against its baseline, with the commit, date
# and machine they belong to.
# After ./test.sh or a build of the default preset:
#
#   bench/measure.sh [ROUNDS] [IDLE_ROUNDS]      (first-frame.sh's; 40 and 5)
#
# Each runs on a private Xvfb (1920x1080) with openbox; the two benches also
# on a private PulseAudio server, so that velbo_bench's carry is timed with
# a server and then without one, and the exercises' sounds are heard. With
# VELBO_BEFORE set to another build's program, first-frame.sh also runs it
# in every round, and that build's velbo_bench runs after this one's. About
# seven minutes (eight with VELBO_BEFORE); a machine busy with other work
# moves the medians, so the load average is printed at the start and the
# end.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"

commit="$(git -C "$here" rev-parse --short=12 HEAD)"
git -C "$here" diff --quiet HEAD -- || commit+=" with uncommitted changes"
echo "commit    $commit ($(git -C "$here" log -1 --format=%s))"
echo "date      $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine   $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
    "$(nproc) logical CPUs, Linux $(uname -r), $(. /etc/os-release && echo "$PRETTY_NAME")"
echo "load      $(cut -d' ' -f1-3 /proc/loadavg)"
[[ -z ${VELBO_BEFORE:-} ]] || echo "before    $VELBO_BEFORE"
echo
echo "== bench/first-frame.sh ${1:-40} ${2:-5}"
"$here/tests/with-x11.sh" 1920x1080 "$here/bench/first-frame.sh" "${1:-40}" "${2:-5}"
echo
echo "== build/bench/velbo_bench"
"$here/tests/with-x11.sh" 1920x1080 "$here/tests/sound/with-sound-server.sh" pulseaudio \
    "$build/bench/velbo_bench"
if [[ -n ${VELBO_BEFORE:-} && -x $(dirname "$VELBO_BEFORE")/bench/velbo_bench ]]; then
    echo
    echo "== $(dirname "$VELBO_BEFORE")/bench/velbo_bench (VELBO_BEFORE's build)"
    "$here/tests/with-x11.sh" 1920x1080 "$here/tests/sound/with-sound-server.sh" pulseaudio \
        "$(dirname "$VELBO_BEFORE")/bench/velbo_bench"
fi
echo
echo "== build/bench/velbo_exercises_bench"
"$here/tests/with-x11.sh" 1920x1080 "$here/tests/sound/with-sound-server.sh" pulseaudio \
    "$build/bench/velbo_exercises_bench"
echo
echo "load      $(cut -d' ' -f1-3 /proc/loadavg)"
