#!/usr/bin/env bash
# Runs a command with a private D-Bus session bus and, on it, the
# accessibility bus and registry that screen readers talk to. Nothing of the
# user's own session is used or touched.
#
#   with-atspi.sh command [args...]
set -euo pipefail

launcher=/usr/libexec/at-spi-bus-launcher
[[ -x $launcher ]] || { echo "$0: $launcher is missing (Debian package at-spi2-core)" >&2; exit 1; }

exec dbus-run-session -- bash -c '
    set -euo pipefail
    "$0" --launch-immediately &
    launcher_pid=$!
    trap "kill $launcher_pid 2>/dev/null || true" EXIT
    for _ in $(seq 100); do
        if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
            org.a11y.Bus.GetAddress >/dev/null 2>&1; then
            break
        fi
        sleep 0.1
    done
    "$@"
' "$launcher" "$@"
