#!/usr/bin/env bash
# Runs a command against a private PulseAudio server with a null sink; see
# with-sound-server.sh.
#
#   tests/sound/with-pulse.sh COMMAND [ARG...]
exec "$(dirname "${BASH_SOURCE[0]}")/with-sound-server.sh" pulseaudio "$@"
