#!/usr/bin/env bash
# Installs what building and running Velbo need and is missing, builds the
# program alone (not its tests) and starts it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/scripts/setup.sh" --program default
exec "$here/build/velbo"
