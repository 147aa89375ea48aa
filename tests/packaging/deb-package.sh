#!/usr/bin/env bash
# Builds Velbo's .deb the way it is meant to be built (a build of its own,
# configured for /usr), checks its control fields and contents, and unpacks
# it into a folder for deb-run.sh, without installing anything on the system;
# then runs lintian on it.
#
#   deb-package.sh SOURCE_DIR WORK_DIR APP_ID
#
# WORK_DIR keeps the build between runs, so that only what changed is
# rebuilt.
set -euo pipefail

src="$1"
work="$2"
id="$3"

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

mkdir -p "$work"
build="$work/build"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
rm -f "$build"/velbo_*.deb
(cd "$build" && cpack -G DEB) >"$work/cpack.log" || { cat "$work/cpack.log"; exit 1; }
debs=("$build"/velbo_*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || { echo "FAIL: no single velbo_*.deb in $build" >&2; exit 1; }
deb="${debs[0]}"
echo "package: $deb"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == velbo ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == 0.1.0 ]] || fail "Version is '$(field Version)'"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture is '$(field Architecture)'"
[[ $(field Section) == education ]] || fail "Section is '$(field Section)'"
[[ $(field Maintainer) == "Velbo developers" ]] || fail "Maintainer is '$(field Maintainer)'"
depends="$(field Depends)"
echo "Depends: $depends"
names=" $(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$depends" | tr -s ' ') "
# What the program and its sound module link, found by dpkg-shlibdeps: the
# package that holds each library on this release, as dpkg says (Debian 13
# renamed some for its 64-bit time, libqt6core6t64 for libqt6core6).
arch="$(dpkg --print-architecture)"
for library in libQt6Core.so.6 libQt6Gui.so.6 libQt6Widgets.so.6 libpulse.so.0 libsndfile.so.1; do
    package="$(dpkg-query -S "*/$library" 2>/dev/null |
        sed -n "s/^\([^:,]*\):$arch: .*\/$library\$/\1/p; s/^\([^:,]*\): .*\/$library\$/\1/p" | head -n 1)"
    if [[ -z $package ]]; then
        fail "no installed package holds $library"
    elif [[ $names != *" $package "* ]]; then
        fail "Depends lacks $package, which holds $library here"
    fi
done
# What it loads at run time, named by hand.
for package in qt6-qpa-plugins fonts-dejavu-core; do
    [[ $names == *" $package "* ]] || fail "Depends lacks $package"
done
# The sound goes to the sound server directly, not through Qt Multimedia.
[[ $names != *" libqt6multimedia6 "* ]] || fail "Depends still names libqt6multimedia6"
# Qt's own Italian texts and its Wayland platform: wanted, not needed.
for package in qt6-translations-l10n qt6-wayland; do
    [[ " $(field Recommends | tr ',' ' ') " == *" $package "* ]] ||
        fail "Recommends is '$(field Recommends)', without $package"
done
dpkg-deb -I "$deb" | grep '^ Description: three-rod abacus' >/dev/null || fail "no description"

# Every file belongs to root, as dpkg would install it.
if dpkg-deb -c "$deb" | awk '$2 != "root/root"' | grep . >/dev/null; then
    fail "files not owned by root/root:"
    dpkg-deb -c "$deb" | awk '$2 != "root/root"' >&2
fi

root="$work/root"
rm -rf "$root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/velbo usr/share/velbo/sounds/Slapper1.wav \
         usr/share/velbo/sounds/Giusto.wav usr/share/velbo/sounds/NonAncora.wav \
         "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
         "usr/share/icons/hicolor/scalable/apps/$id.svg" \
         "usr/share/icons/hicolor/48x48/apps/$id.png" \
         "usr/share/icons/hicolor/256x256/apps/$id.png"; do
    [[ -s $root/$f ]] || fail "the package lacks /$f"
done
[[ -x $root/usr/bin/velbo ]] || fail "/usr/bin/velbo is not executable"
"$(dirname "$0")/check-runpath.sh" "$root" || fail "a search path in the package leads to the working folder"
# Stripped: the package carries no debugging sections.
if readelf -S "$root/usr/bin/velbo" | grep '\.debug_info' >/dev/null; then
    fail "/usr/bin/velbo is not stripped"
fi

# Debian's own checks, as a packager would run them: any error or warning
# fails, except the two that say the maintainer has no address (the project
# has none yet).
echo "lintian $(lintian --version | sed 's/^Lintian v//')"
if ! lintian --fail-on error,warning \
        --suppress-tags malformed-contact,bogus-mail-host-in-debian-changelog "$deb" >&2; then
    fail "lintian finds errors or warnings in the package"
fi

exit "$status"
