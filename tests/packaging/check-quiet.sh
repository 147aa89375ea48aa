#!/usr/bin/env bash
# Runs a validator and fails if it fails or has anything at all to say:
# desktop-file-validate reports hints and warnings with a zero exit status.
#
#   check-quiet.sh COMMAND [ARG...]
set -euo pipefail
out="$("$@" 2>&1)" || { printf '%s\n' "$out" >&2; exit 1; }
# appstreamcli ends a clean run with its own success line.
out="$(printf '%s\n' "$out" | grep -v -e '^✔ Validation was successful' -e '^$' || true)"
if [[ -n $out ]]; then
    printf '%s\n' "$out" >&2
    exit 1
fi
