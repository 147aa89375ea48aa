#!/usr/bin/env bash
# Velbo's start-up and memory against bare Qt windows, measured from the X
# server's side by velbo_first_frame (FirstFrame.cpp: fork and exec to the
# program's window's first painted frame, seen through XDamage, with the
# process's memory read at that moment). Run on an X server with a window
# manager, after ./test.sh or a build of the default preset:
#
#   tests/with-x11.sh 1920x1080 bench/first-frame.sh [ROUNDS] [IDLE_ROUNDS]
#
# The program (build/velbo, started as a user starts it) and its two baselines
# (build/bench/velbo_bench_plain: a bare maximized QWidget, and the same with
# one QLabel) are started in a new shuffled order in each of ROUNDS (40)
# rounds; then Velbo and the bare window with a label that a 200 ms timer
# sets again are left idle for 10 s each, in IDLE_ROUNDS (5) rounds. It
# prints the medians of the per-round ratios; the raw lines are kept in
# build/bench/first-frame.log. With VELBO_BEFORE set to another build's
# program (an earlier version, say), that one runs in every round too.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-40}"
idle_rounds="${2:-5}"
build="$here/build"
tool="$build/bench/velbo_first_frame"

velbo=("$build/velbo")
bare=("$build/bench/velbo_bench_plain")
label=("$build/bench/velbo_bench_plain" label)
timer=("$build/bench/velbo_bench_plain" label timer)
before=("${VELBO_BEFORE:-}")
names=(velbo bare label)
[[ -z ${VELBO_BEFORE:-} ]] || names+=(before)
for program in "$tool" "${velbo[0]}" "${bare[0]}" "${VELBO_BEFORE:-${velbo[0]}}"; do
    [[ -x $program ]] || { echo "$program is not built" >&2; exit 1; }
done

# Velbo reads the view it was left in at start: a settings file is there,
# at 100% and maximized, as after a user has zoomed and gone back, with a
# teacher's exercises beside it, which a start with them off must not read.
export XDG_CONFIG_HOME="$build/bench/config"
mkdir -p "$XDG_CONFIG_HOME/velbo"
printf '%s\n' '[View]' 'FullScreen=false' 'Zoom=100' '' '[Exercises]' \
    'Kinds=show,value,read,add,take' 'Tasks=5' 'Level=0' 'HideNumbers=false' 'Sounds=true' \
    >"$XDG_CONFIG_HOME/velbo/velbo.conf"

log="$build/bench/first-frame.log"
: >"$log"
run() {
    local round="$1" name="$2"
    shift 2
    local line
    line="$("$tool" -l "$name" "$@")" || { echo "velbo_first_frame failed: $line" >&2; exit 1; }
    echo "round=$round $line" >>"$log"
}

# One unmeasured start of each, so that all find their files in the page cache.
for name in "${names[@]}"; do
    declare -n command="$name"
    "$tool" -l warm -s 100 -- "${command[@]}" >/dev/null
done
unset -n command
for round in $(seq "$rounds"); do
    for name in $(shuf -e "${names[@]}"); do
        declare -n command="$name"
        run "$round" "$name" -s 500 -- "${command[@]}"
        unset -n command
    done
done
for round in $(seq "$idle_rounds"); do
    for name in $(shuf -e velbo timer); do
        declare -n command="$name"
        run "idle$round" "$name" -s 1000 -i 10 -- "${command[@]}"
        unset -n command
    done
done

/usr/bin/python3 - "$log" <<'PY'
import statistics, sys
rounds = {}
for line in open(sys.argv[1]):
    fields = dict(f.split("=", 1) for f in line.split() if "=" in f)
    rounds.setdefault(fields["round"], {})[fields["label"]] = fields

def median(key, name, scale=1.0):
    return statistics.median(float(r[name][key]) * scale
                             for r in rounds.values() if key in r.get(name, {}))

def ratio(key, name, base):
    return statistics.median(float(r[name][key]) / float(r[base][key])
                             for r in rounds.values()
                             if key in r.get(name, {}) and key in r.get(base, {}))

rows = [
    ("first frame (ms)", "frame_ms", 1.0),
    ("peak resident at first frame (MiB)", "f_hwm_kb", 1 / 1024),
    ("peak resident 0.5 s later (MiB)", "s_hwm_kb", 1 / 1024),
    ("private dirty at first frame (MiB)", "f_privdirty_kb", 1 / 1024),
    ("CPU to first frame (ms)", "f_run_ms", 1.0),
]
before = any("before" in r for r in rounds.values())
print(f"{'measure':38} {'velbo':>8} {'label':>8} {'bare':>8} {'/label':>7} {'/bare':>7}"
      + (f" {'before':>8} {'/label':>7}" if before else ""))
for title, key, scale in rows:
    print(f"{title:38} {median(key, 'velbo', scale):8.2f} {median(key, 'label', scale):8.2f} "
          f"{median(key, 'bare', scale):8.2f} {ratio(key, 'velbo', 'label'):7.3f} "
          f"{ratio(key, 'velbo', 'bare'):7.3f}"
          + (f" {median(key, 'before', scale):8.2f} {ratio(key, 'before', 'label'):7.3f}"
             if before else ""))
print(f"{'idle CPU in 10 s (ms)':38} {median('idle_run_ms', 'velbo'):8.2f} "
      f"{'':8} {median('idle_run_ms', 'timer'):8.2f} {'':7} "
      f"{ratio('idle_run_ms', 'velbo', 'timer'):7.3f}   (bare: with a 200 ms label timer)")
print(f"rounds: {sum(1 for r in rounds.values() if 'bare' in r)}, idle rounds: "
      f"{sum(1 for r in rounds.values() if 'timer' in r)}")
PY
