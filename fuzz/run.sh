#!/usr/bin/env bash
# Builds the sound-file fuzzer with clang (in build-fuzz/ beside the sources)
# and runs it on a fresh seed corpus, by default for 60 seconds. Fails on any
# crash, sanitizer report, leak, time-out (10 s for one input) or memory use
# over 2 GiB; the input that caused it is kept in build-fuzz/artifacts/.
#
#   fuzz/run.sh [SECONDS]
#
# Needs the Debian packages clang-19 and libclang-rt-19-dev besides the
# project's own: one LLVM on Debian 12 and 13 alike.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
seconds="${1:-60}"
build="${VELBO_FUZZ_BUILD:-$here/../build-fuzz}"

work="$(mktemp -d "${TMPDIR:-/tmp}/velbo-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT

if ! { cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build "$build" -j "$(nproc)"; } >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    echo "fuzz: the build failed" >&2
    exit 1
fi

"$here/../tests/packaging/check-runpath.sh" "$build" >/dev/null || exit 1

mkdir -p "$work/seeds" "$work/corpus" "$build/artifacts"
"$build/make_seeds" "$work/seeds"
cp "$here/../sounds/Slapper1.wav" "$work/seeds/"

# libsndfile is not instrumented, so most seeds add no coverage of their own;
# keeping them all keeps every format in play for mutation and cross-over.
# Decoders chatter on stderr, so the whole log goes to a file.
# TMPDIR: the target's own temporary folder goes with $work, even after a crash.
log="$build/fuzz.log"
status=0
TMPDIR="$work" "$build/fuzz_sound_open" "$work/corpus" "$work/seeds" -dict="$here/sound.dict" \
    -keep_seed=1 -cross_over_uniform_dist=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/" >"$log" 2>&1 || status=$?

runs="$(sed -n 's/^Done \([0-9]*\) runs in.*/\1/p' "$log")"
if ((status != 0)) || [[ -z $runs ]]; then
    tail -n 80 "$log" >&2
    echo "fuzz: FAILED (exit status $status); log in $log, inputs in $build/artifacts/" >&2
    exit $((status != 0 ? status : 1))
fi
grep -E '^(#[0-9]+[[:space:]]+DONE|Done |stat::)' "$log"
echo "fuzz: $runs executions in $seconds s, no findings"
