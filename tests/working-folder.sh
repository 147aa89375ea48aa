#!/usr/bin/env bash
# Starts the built program as ./run.sh does, from a working folder in which
# files named as every library the program and its sound module load lie in
# wait, in the folder itself and in the subfolders the loader would try
# below a relative search path entry (x86_64/, tls/, glibc-hwcaps/...). The
# window must show and a carry be heard as the carry sound, and none of the
# planted files may be loaded (none mapped in the process, none marked by
# its constructor). Then once more with LD_LIBRARY_PATH naming a relative
# folder that holds a planted sound module: the module is looked for in
# absolute folders only.
#
#   with-x11.sh SIZE with-pulse.sh working-folder.sh PROGRAM MODULE PLANTED SOUND
#
# PLANTED is a library that leaves NAME.loaded beside itself when loaded;
# SOUND is the carry sound the build puts beside the program.
set -euo pipefail

program="$1"
module="$2"
planted="$3"
sound="$4"

work="$(mktemp -d "${TMPDIR:-/tmp}/velbo-cwd.XXXXXX")"
cwd="$work/cwd"
mkdir "$cwd"
# shellcheck source=program-driver.sh
. "$(dirname "$0")/program-driver.sh"

# Every library the two load, by the name they ask for, and the module's own.
mapfile -t names < <(
    { ldd "$program"; ldd "$module"; } | awk '$2 == "=>" { print $1 }' | sort -u
    echo velbo-sound.so)
((${#names[@]} > 10)) || { echo "FAIL: ldd named only ${names[*]}" >&2; exit 1; }
folders=(. x86_64 tls tls/x86_64 haswell haswell/x86_64
         glibc-hwcaps/x86-64-v2 glibc-hwcaps/x86-64-v3 glibc-hwcaps/x86-64-v4)
for folder in "${folders[@]}"; do
    mkdir -p "$cwd/$folder"
    for name in "${names[@]}"; do
        cp "$planted" "$cwd/$folder/$name"
    done
done
# Only the module where LD_LIBRARY_PATH will point: the loader itself takes
# libraries from there, as the user asked it to.
mkdir -p "$cwd/lib/velbo"
cp "$planted" "$cwd/lib/velbo/velbo-sound.so"

nothing_planted_loaded() {
    local mapped marks
    mapped="$(grep -F "$cwd/" "/proc/$program_pid/maps" || true)"
    [[ -z $mapped ]] || fail "planted files mapped by the program:"$'\n'"$mapped"
    marks="$(find "$cwd" -name '*.loaded')"
    [[ -z $marks ]] || fail "planted files loaded by the program:"$'\n'"$marks"
}

# $1: what the run is called; the rest: the environment to start it in.
run_from_the_folder() {
    local what="$1"
    shift
    (cd "$cwd" && exec env "$@" "$program") >"$work/velbo.log" 2>&1 &
    program_pid=$!
    local window
    if ! window="$(wait_for_window Velbo 30)"; then
        cat "$work/velbo.log" >&2
        fail "the main window did not show ($what)"
        nothing_planted_loaded
        return
    fi
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    if carry_heard_as "$sound"; then
        echo "the carry sound was heard ($what)"
    else
        fail "the carry did not sound as $sound ($what)"
    fi
    nothing_planted_loaded
    stop_program
}

start_recording
run_from_the_folder "as ./run.sh starts it"
run_from_the_folder "with a relative LD_LIBRARY_PATH" LD_LIBRARY_PATH=lib/velbo

exit "$status"
