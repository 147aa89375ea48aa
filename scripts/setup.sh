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
# Debian 12 (bookworm) and Debian 13 (trixie) are supported. The lists below
# hold names both releases share; a package whose name differs between them
# goes into that release's own list further down. On any other release the
# script says which packages apt cannot find there and stops before building.
#
# Only Debian's own archive is used; nothing is downloaded from elsewhere.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

program_only=""
if [[ ${1:-} == --program ]]; then
    program_only=1
    shift
fi

# What building and running the program needs, on both releases.
program_packages=(
    # build
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools libsndfile1-dev libpulse-dev
    # build: the icon's bitmaps are rendered from its SVG
    librsvg2-bin
    # build: the picture generator (tools/) writes its JPEGs through libjpeg-turbo
    libjpeg-dev
    # run: X11 and offscreen platform plugins, JPEG plugin (in libqt6gui6),
    # the sound server's client library, and the faces that stand in for the
    # layout's fonts
    qt6-qpa-plugins libqt6gui6 libpulse0 fonts-dejavu-core
    # run: Qt's Wayland platform, for the desktops that run on Wayland
    qt6-wayland
    # run: Qt's own texts in Italian
    qt6-translations-l10n
)

# What the tests need beyond that, on both releases.
test_packages=(
    # tests: a pen's events handed in as the window system hands them (Qt's
    # platform interface, in its private headers)
    qt6-base-private-dev
    # tests: a private X server with a window manager, a private sound server
    xvfb xauth openbox x11-utils xdotool wmctrl pulseaudio pulseaudio-utils
    # tests: the other sound server of Debian's desktops, PipeWire with its
    # session manager and its PulseAudio server
    pipewire wireplumber pipewire-pulse
    # tests: what a screen reader sees, on a private session and accessibility bus
    dbus at-spi2-core python3-pyatspi
    # tests: what a real screen reader speaks
    orca
    # tests: a real Wayland compositor
    weston
    # tests' build: bench/'s first-frame timer watches the X server through
    # Xlib and its DAMAGE extension
    libx11-dev libxdamage-dev
    # tests: an Italian locale, compiled into a private folder
    locales
    # tests: the desktop files, and the Debian package built and unpacked
    desktop-file-utils appstream dpkg-dev file lintian
    # tests: the sources' layout, over the files git tracks; one LLVM on both
    # releases, so that both lay the sources out alike
    clang-format-19 git
    # tests: a share that stops answering, as a FUSE file system
    fuse3 python3-fusepy
    # tests: the sanitizer build and the fuzzer, with clang's compiler and
    # sanitizer runtime, and the symbolizer that runtime names the frames of
    # its reports with (llvm-symbolizer-19, in llvm-19)
    clang-19 libclang-rt-19-dev llvm-19
)

# Names that differ between the releases: each release's own, program and
# tests apart. Empty while every name above is shared.
bookworm_program_packages=()
bookworm_test_packages=()
trixie_program_packages=()
trixie_test_packages=()

# The release, as the system names it.
codename=""
release="unknown"
if [[ -r /etc/os-release ]]; then
    # shellcheck disable=SC1091
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    release="$(. /etc/os-release && echo "${PRETTY_NAME:-${NAME:-unknown}}")"
fi

packages=("${program_packages[@]}")
[[ -n $program_only ]] || packages+=("${test_packages[@]}")
case "$codename" in
    bookworm | trixie)
        own="${codename}_program_packages[@]"
        packages+=("${!own}")
        if [[ -z $program_only ]]; then
            own="${codename}_test_packages[@]"
            packages+=("${!own}")
        fi
        ;;
esac

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

if [[ $codename != bookworm && $codename != trixie ]]; then
    # Not a release these lists were made for: ask apt which of the names it
    # knows there, say what is missing, and build nothing.
    echo "setup: this is $release (codename '${codename:-none}');" \
        "Velbo's set-up knows Debian 12 (bookworm) and Debian 13 (trixie)." >&2
    unfound=()
    if command -v apt-cache >/dev/null; then
        "${sudo[@]}" apt-get update -q >&2 || true
        for p in "${packages[@]}"; do
            candidate="$(apt-cache policy "$p" 2>/dev/null | sed -n 's/^ *Candidate: //p')"
            if [[ -z $candidate || $candidate == "(none)" ]]; then
                unfound+=("$p")
            fi
        done
        if ((${#unfound[@]})); then
            echo "setup: apt finds no package named: ${unfound[*]}" >&2
        else
            echo "setup: apt knows every package by name, but Velbo was never tried on this release" >&2
        fi
    else
        echo "setup: there is no apt here; none of the packages can be found: ${packages[*]}" >&2
    fi
    echo "setup: nothing installed, nothing built" >&2
    exit 1
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep "install ok installed" >/dev/null; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "Installing on $release: ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

presets=("$@")
((${#presets[@]})) || presets=(default)
jobs="$(nproc)"
# The tests are configured only when they are to be built: some need test
# packages (Qt's private headers) just to be configured.
testing=ON
[[ -z $program_only ]] || testing=OFF
for preset in "${presets[@]}"; do
    cmake --preset "$preset" -S "$here" -DBUILD_TESTING="$testing"
    if [[ -n $program_only ]]; then
        cmake --build --preset "$preset" -j "$jobs" --target velbo
    else
        cmake --build --preset "$preset" -j "$jobs"
    fi
done
