#!/usr/bin/env bash
# Pictures of every window of vexodde for docs/screenshots/: builds the program, starts the
# demo station under a virtual X server (Xvfb), lets it track for a while (SETTLE seconds,
# 20 by default) and saves each window as a PNG. Usage: scripts/screenshots.sh [OUTDIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/screenshots}
settle=${SETTLE:-20}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target vexodde
mkdir -p "$out"
rm -f "$out"/*.png
# A private runtime folder: the demo's link service must not meet a running program's.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR=$runtime VEXODDE_SCREENSHOTS=$out VEXODDE_SCREENSHOTS_AFTER=$settle \
  QT_QPA_PLATFORM=xcb \
  xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24 -dpi 96" \
  "${VEXO_BUILD_DIR:-$root/build}/vexodde" --demo
count=$(find "$out" -name '*.png' | wc -l)
echo "screenshots: $count pictures in $out"
[ "$count" -gt 0 ]
