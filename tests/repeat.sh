#!/usr/bin/env bash
# Hunts flaky tests: runs the whole suite N times, in the normal and the
# sanitizer build as ./test.sh does, optionally beside one busy loop per
# processor, and at the end lists each test that failed, in which run, with
# its output. Builds both first; run ./test.sh once before, so that the
# packages are there.
#
#   tests/repeat.sh N [--busy] [--preset NAME]... [-- CTEST_ARGUMENT...]
#
# The presets default to "default" and "asan". The logs stay in
# build-repeat/ (VELBO_REPEAT_DIR). Exits 1 if any run failed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
usage() { echo "usage: $0 N [--busy] [--preset NAME]... [-- CTEST_ARGUMENT...]" >&2; exit 2; }

[[ ${1:-} =~ ^[1-9][0-9]*$ ]] || usage
runs="$1"
shift
busy=""
presets=()
while (($#)); do
    case "$1" in
        --busy) busy=1 ;;
        --preset) (($# >= 2)) || usage; presets+=("$2"); shift ;;
        --) shift; break ;;
        *) usage ;;
    esac
    shift
done
((${#presets[@]})) || presets=(default asan)
out="${VELBO_REPEAT_DIR:-$here/build-repeat}"
rm -rf "$out"
mkdir -p "$out"

# A preset's build folder, as CMakePresets.json names it.
binary_dir() {
    /usr/bin/python3 - "$here" "$1" <<'PY'
import json, sys
here, name = sys.argv[1], sys.argv[2]
for preset in json.load(open(f"{here}/CMakePresets.json"))["configurePresets"]:
    if preset["name"] == name:
        print(preset["binaryDir"].replace("${sourceDir}", here))
PY
}

loops=()
# Called once before the summary and again on exit: a second kill of loops
# already gone would fail, and under set -e make a passing run exit 1.
stop_loops() {
    if ((${#loops[@]})); then
        kill "${loops[@]}" 2>/dev/null || true
        loops=()
    fi
    wait 2>/dev/null || true
}
trap stop_loops EXIT

for preset in "${presets[@]}"; do
    cmake --build --preset "$preset" -j "$(nproc)" >"$out/build-$preset.log" 2>&1 ||
        { tail -n 40 "$out/build-$preset.log" >&2; echo "repeat: the $preset build failed" >&2; exit 1; }
done

if [[ -n $busy ]]; then
    for _ in $(seq "$(nproc)"); do
        sh -c 'while :; do :; done' &
        loops+=($!)
    done
    echo "repeat: ${#loops[@]} busy loops beside the suite"
fi

failures="$out/failures"
: >"$failures"
for ((run = 1; run <= runs; run++)); do
    for preset in "${presets[@]}"; do
        log="$out/run-$run-$preset"
        status=0
        ctest --preset "$preset" -j "$(nproc)" "$@" >"$log.out" 2>&1 || status=$?
        # Every test's whole output, as ctest keeps it for its last run.
        cp "$(binary_dir "$preset")/Testing/Temporary/LastTest.log" "$log.log" 2>/dev/null || true
        # ctest's list of what failed, one "NUMBER - NAME (WHY)" line each.
        failed="$(sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \(.*\)$/\1/p' "$log.out")"
        if ((status == 0)); then
            echo "repeat: run $run, $preset: passed"
        else
            echo "repeat: run $run, $preset: FAILED (status $status)"
            [[ -n $failed ]] || failed="(ctest itself, see $log.out)"
            while IFS= read -r test; do echo "$run $preset $test"; done <<<"$failed" >>"$failures"
        fi
    done
done

stop_loops
if [[ ! -s $failures ]]; then
    echo "repeat: $runs runs of ${presets[*]}${busy:+ beside busy loops}: every test passed"
    exit 0
fi
echo
echo "repeat: what failed (run, preset, test):"
cat "$failures"
while read -r run preset name why; do
    echo
    echo "===== run $run, $preset: $name $why ====="
    # The test's own section of ctest's log: from its command line to its end.
    awk -v name="$name" '
        $0 ~ "^[0-9]+/[0-9]+ Test: " name "$" { on = 1 }
        on { print }
        on && $0 ~ "^\"" name "\" end time" { exit }
    ' "$out/run-$run-$preset.log" | tail -n 200
done <"$failures"
exit 1
