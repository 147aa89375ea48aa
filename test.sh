#!/usr/bin/env bash
# Installs what is missing, builds Velbo and its tests, and runs the whole suite.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/scripts/setup.sh" default
ctest --preset default
