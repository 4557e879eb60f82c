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
# First start with nothing configured: show the simulated demo station instead of an empty
# window. Any argument, or an existing settings file, starts the program as asked.
settings=${XDG_CONFIG_HOME:-$HOME/.config}/vexodde/settings.ini
if [ $# -eq 0 ] && [ ! -e "$settings" ]; then
  echo "run: no settings yet ($settings): starting the demo station (vexodde --demo)." >&2
  echo "run: to configure your own station, start it with: scripts/run.sh --config $settings" >&2
  set -- --demo
fi
exec "${VEXO_BUILD_DIR:-$root/build}/vexodde" "$@"
