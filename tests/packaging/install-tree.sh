#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks that everything a desktop
# needs to list, show and start Velbo is where the desktop looks for it.
#
#   install-tree.sh BUILD_DIR APP_ID
set -euo pipefail

build="$1"
id="$2"
prefix="$(mktemp -d "${TMPDIR:-/tmp}/velbo-install.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

[[ -x $prefix/bin/velbo ]] || fail "bin/velbo missing or not executable"
"$(dirname "$0")/check-runpath.sh" "$prefix" >/dev/null || fail "a search path leads to the working folder"
for f in share/velbo/sounds/Slapper1.wav share/velbo/sounds/Giusto.wav \
         share/velbo/sounds/NonAncora.wav \
         "share/applications/$id.desktop" \
         "share/metainfo/$id.metainfo.xml" \
         "share/icons/hicolor/scalable/apps/$id.svg"; do
    [[ -s $prefix/$f ]] || fail "$f missing"
done

# Each bitmap is a PNG of the size its folder promises: the width and height
# are the big-endian words at bytes 16 and 20.
for size in 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    if [[ ! -s $png ]]; then
        fail "${size}x${size} icon missing"
        continue
    fi
    read -r -a header <<<"$(od -An -tu1 -N24 "$png" | tr '\n' ' ')"
    [[ ${header[*]:1:3} == "80 78 71" ]] || fail "${size}x${size} icon is not a PNG"
    width=$(( (header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19] ))
    height=$(( (header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23] ))
    [[ $width == "$size" && $height == "$size" ]] ||
        fail "${size}x${size} icon is ${width}x${height}"
done

# The launcher starts the installed program and shows the installed icon, and
# the software-centre entry names the installed launcher.
desktop="$prefix/share/applications/$id.desktop"
grep -qx 'Exec=velbo' "$desktop" || fail "the launcher does not start velbo"
grep -qx "Icon=$id" "$desktop" || fail "the launcher's icon is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
    "$prefix/share/metainfo/$id.metainfo.xml" || fail "the metainfo does not launch $id.desktop"

exit "$status"
