#!/usr/bin/env bash
# Sets up, builds everything and runs every test through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "${VEXO_BUILD_DIR:-$root/build}"
# The Wine bridge tests drive Windows programs under Wine across real sockets, whose timing
# varies with the machine's load: they run first, alone, and one that fails is run once more.
ctest --output-on-failure -j1 --timeout 300 -R '^WineBridge' --repeat until-pass:2
ctest --output-on-failure -j2 --timeout 300 -E '^WineBridge'
