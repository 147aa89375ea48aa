#!/usr/bin/env bash
# Installs what is missing, builds Velbo and its tests, and runs the whole
# suite: in the normal build, again in the sanitizer build (any
# AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer report fails
# it), then the sound-file fuzzer for a minute.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/scripts/setup.sh" default asan
jobs="$(nproc)"
ctest --preset default -j "$jobs"
ctest --preset asan -j "$jobs"
"$here/fuzz/run.sh" 60
