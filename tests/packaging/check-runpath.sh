#!/usr/bin/env bash
# Fails if any ELF file under the given folders has a library search path
# (RUNPATH or RPATH) with an empty or relative entry: the loader takes such
# an entry from the working folder, so whoever can leave a file where the
# user stands would have it loaded as one of the program's libraries.
# Entries must be absolute or start at $ORIGIN, the file's own folder.
#
#   check-runpath.sh FOLDER...
set -euo pipefail

(($#)) || { echo "usage: $0 FOLDER..." >&2; exit 2; }

status=0
checked=0
while IFS= read -r -d '' file; do
    [[ $(head -c 4 "$file" 2>/dev/null | od -An -tx1 | tr -d ' \n') == 7f454c46 ]] || continue
    checked=$((checked + 1))
    while IFS= read -r path; do
        # An empty path is an empty entry too.
        IFS=: read -r -a entries <<<"$path:"
        ((${#entries[@]})) || entries=("")
        for entry in "${entries[@]}"; do
            case "$entry" in
                /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
                *)
                    echo "FAIL: $file searches '${entry}' (in $path), relative to the working folder" >&2
                    status=1
                    ;;
            esac
        done
    done < <(readelf -d "$file" 2>/dev/null | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
done < <(find "$@" -type f \( -perm -u+x -o -name "*.so" -o -name "*.so.*" \) -print0)

((checked)) || { echo "FAIL: no ELF file under $*" >&2; exit 1; }
echo "$checked ELF files checked"
exit "$status"
