#!/usr/bin/env bash
# Validates the AppStream metadata as strictly as appstreamcli can
# (--pedantic) and fails on anything it says, apart from the findings below,
# each kept for a reason and only on the AppStream versions that report it:
#
#   cid-contains-uppercase-letter (pedantic, all versions): the component id
#     org.velbo.Velbo is also the desktop file's, the icon's and the one the
#     window gives the desktop; renaming it would orphan what desktops keep
#     under it (favourites, notification settings).
#   unknown-tag developer (information, before 1.0): <developer> is 1.0's
#     way to name the developer, and 1.0 calls the older <developer_name>
#     deprecated; the older validator only says it does not know the tag.
#
#   check-metainfo.sh METAINFO_FILE
set -euo pipefail
file="$1"

version="$(appstreamcli --version | sed -n 's/^AppStream version: *//p')"
[[ -n $version ]] || { echo "FAIL: appstreamcli does not say its version" >&2; exit 1; }
major="${version%%.*}"

status=0
out="$(appstreamcli validate --no-net --pedantic "$file" 2>&1)" || status=$?
printf '%s\n' "$out"

unexpected=()
while IFS= read -r line; do
    # "P: org.velbo.Velbo:5: cid-contains-uppercase-letter org.velbo.Velbo"
    [[ $line =~ ^([EWIP]):\ [^:]*:[^:]*:\ ([a-z0-9-]+)(\ (.*))?$ ]] || continue
    severity="${BASH_REMATCH[1]}" tag="${BASH_REMATCH[2]}" detail="${BASH_REMATCH[4]:-}"
    case "$severity $tag $detail" in
        "P cid-contains-uppercase-letter org.velbo.Velbo") continue ;;
        "I unknown-tag developer") ((major < 1)) && continue ;;
    esac
    unexpected+=("$line")
done <<<"$out"

# Every finding line must have been understood: one the pattern does not
# read is a finding too.
findings="$(grep -c -E '^[EWIP]: ' <<<"$out" || true)"
read_lines="$(grep -c -E '^[EWIP]: [^:]*:[^:]*: [a-z0-9-]+( .*)?$' <<<"$out" || true)"
((findings == read_lines)) || unexpected+=("(findings in a form this check does not read)")

if ((${#unexpected[@]})); then
    printf 'FAIL: AppStream %s finds: %s\n' "$version" "${unexpected[@]}" >&2
    exit 1
fi
# Errors and warnings were all unexpected above; infos and pedantic notes
# alone do not fail appstreamcli.
((status == 0)) || { echo "FAIL: appstreamcli validate exits with status $status" >&2; exit 1; }
echo "AppStream $version: valid under --pedantic, no findings beyond those kept on purpose"
