#!/usr/bin/env bash
# Shared set-up for run.sh and test.sh: installs the Debian packages Velbo
# needs to build, run and test, then configures and builds with CMake.
#
#   scripts/setup.sh [preset...]     (default preset: "default")
#
# Only Debian's own archive is used; nothing is downloaded from elsewhere.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
    # build
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools libsndfile1-dev libpulse-dev
    # build: the icon's bitmaps are rendered from its SVG
    librsvg2-bin
    # run: X11 and offscreen platform plugins, JPEG plugin (in libqt6gui6),
    # the sound server's client library, and the faces that stand in for the
    # layout's fonts
    qt6-qpa-plugins libqt6gui6 libpulse0 fonts-dejavu-core
    # run: Qt's own texts in Italian
    qt6-translations-l10n
    # tests: a private X server with a window manager, a private sound server
    xvfb xauth openbox x11-utils xdotool wmctrl pulseaudio pulseaudio-utils
    # tests: the other sound server of Debian's desktops, PipeWire with its
    # session manager and its PulseAudio server
    pipewire wireplumber pipewire-pulse
    # tests: what a screen reader sees, on a private session and accessibility bus
    dbus at-spi2-core python3-pyatspi
    # tests: an Italian locale, compiled into a private folder
    locales
    # tests: the desktop files, and the Debian package built and unpacked
    desktop-file-utils appstream dpkg-dev file
    # tests: fuzzing the sound loader with clang's libFuzzer and sanitizers
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep "install ok installed" >/dev/null; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

presets=("$@")
((${#presets[@]})) || presets=(default)
jobs="$(nproc)"
for preset in "${presets[@]}"; do
    cmake --preset "$preset" -S "$here"
    cmake --build --preset "$preset" -j "$jobs"
done
