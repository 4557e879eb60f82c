#!/usr/bin/env bash
# Configures (once) and builds vexodde with Ninja into build/ (or $VEXO_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${VEXO_BUILD_DIR:-$root/build}
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" "$@"
