#!/usr/bin/env bash
# Fails if any tracked C++ file differs from what clang-format makes of it
# with the project's .clang-format; prints the differences as warnings.
# clang-format 19 on every release (Debian 12 and 13 both carry it), since
# versions lay out some constructs differently; CLANG_FORMAT names another.
#
#   check-format.sh SOURCE_DIR
set -euo pipefail
src="$1"
if ! git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "SKIP: $src is not a git checkout, so which files are tracked is unknown" >&2
    exit 77
fi
mapfile -t files < <(git -C "$src" ls-files -- '*.cpp' '*.h')
((${#files[@]})) || { echo "FAIL: no C++ files tracked in $src" >&2; exit 1; }
clang_format="${CLANG_FORMAT:-clang-format-19}"
command -v "$clang_format" >/dev/null || { echo "FAIL: $clang_format is not installed" >&2; exit 1; }
cd "$src"
"$clang_format" --dry-run --Werror "${files[@]}"
echo "${#files[@]} files formatted as .clang-format asks ($("$clang_format" --version))"
