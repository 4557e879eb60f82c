#!/usr/bin/env bash
# Sets up, builds and starts vexodde. Extra arguments go to the program.
# Without a display (no X11 or Wayland) the window is drawn off-screen.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target vexodde
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display found, using the off-screen platform (set DISPLAY to see the window)" >&2
  export QT_QPA_PLATFORM=offscreen
fi
exec "${VEXO_BUILD_DIR:-$root/build}/vexodde" "$@"
