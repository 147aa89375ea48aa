#!/usr/bin/env bash
# Installs what is missing, builds Velbo and starts it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/scripts/setup.sh" default
exec "$here/build/velbo"
