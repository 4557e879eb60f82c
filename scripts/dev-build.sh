#!/usr/bin/env bash
# Developer build shared by several people working in one tree: one build directory
# (build-dev/), builds serialised with a lock so concurrent runs never corrupt it.
# Usage: scripts/dev-build.sh [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build-dev
exec 9>/tmp/vexodde-dev-build.lock
flock 9
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$dir" "${targets[@]}" -- -k 0
