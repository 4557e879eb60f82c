#!/usr/bin/env bash
# Sets up, builds everything and runs every test through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "${VEXO_BUILD_DIR:-$root/build}"
ctest --output-on-failure -j2 --timeout 300
