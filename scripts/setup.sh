#!/usr/bin/env bash
# Shared set-up for run.sh and test.sh: installs the Debian packages Velbo
# needs, then configures and builds with CMake.
#
#   scripts/setup.sh [--program] [preset...]     (default preset: "default")
#
# With --program (run.sh), only what building and running the program needs
# is installed, and only the program is built; without it (test.sh), also
# everything the tests need, and every target.
#
# Only Debian's own archive is used; nothing is downloaded from elsewhere.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

program_only=""
if [[ ${1:-} == --program ]]; then
    program_only=1
    shift
fi

# What building and running the program needs.
program_packages=(
    # build
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools libsndfile1-dev libpulse-dev
    # build: the icon's bitmaps are rendered from its SVG
    librsvg2-bin
    # build: the picture generator (tools/) writes its JPEGs through libjpeg-turbo
    libjpeg62-turbo-dev
    # run: X11 and offscreen platform plugins, JPEG plugin (in libqt6gui6),
    # the sound server's client library, and the faces that stand in for the
    # layout's fonts
    qt6-qpa-plugins libqt6gui6 libpulse0 fonts-dejavu-core
    # run: Qt's own texts in Italian
    qt6-translations-l10n
)

# What the tests need beyond that.
test_packages=(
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
    desktop-file-utils appstream dpkg-dev file lintian
    # tests: the sources' layout, over the files git tracks
    clang-format git
    # tests: fuzzing the sound loader with clang's libFuzzer and sanitizers
    clang libclang-rt-14-dev
)

packages=("${program_packages[@]}")
[[ -n $program_only ]] || packages+=("${test_packages[@]}")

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
    if [[ -n $program_only ]]; then
        cmake --build --preset "$preset" -j "$jobs" --target velbo
    else
        cmake --build --preset "$preset" -j "$jobs"
    fi
done
