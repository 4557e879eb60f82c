#!/usr/bin/env bash
# The station's cadences and its answers to the operator, measured from outside the real
# program, as an operator's station would see them.
#
#   bench/station_cadence.sh [--installed] [--case CASE]...
#                            [--seconds N] [--warmup N] [--repeat N] [--rotor-timeout S]
#                            [--out DIR] [--verbose]
#
# Set-up (each case in its own temporary HOME and runtime folder, under its own Xvfb):
#   - two radios simulated by vexodde-sim on pseudo-terminals, wires traced: an IC-910 for the
#     downlink (COM1) and an FT-847 for the uplink (COM2), both with the radio window's
#     defaults (loop 500 ms, command delay 200 ms, reply time-out 1000 ms);
#   - a simulated GS-232 (COM3) whose "Time Out (Secs.)" is 3 (--rotor-timeout S: another);
#   - a tracking program served here on the link protocol (docs/link-protocol.md), format
#     "Orbitron", polled every 1 s; its value changes every second (angles +1.5 degree,
#     downlink +150 Hz, uplink -450 Hz), so every poll asks every device for something;
#   - vexodde itself (the build's, or with --installed the one on PATH; the simulators are
#     always the build's) on the X server, QT_QPA_PLATFORM=xcb.
# Cases (default: the first three), for the uplink FT-847:
#   healthy    it answers;
#   silent     it answers nothing (vexodde-sim --fault silent);
#   unplugged  its simulator ends after the warm-up, so its pseudo-terminal is gone;
#   idle       like healthy but no tracking program: the operator figures without tracking.
#   hamlib-silent  the uplink radio is Hamlib's network model (NET rigctl) behind a rigctld
#              that takes the connection and never answers: the library waits out its
#              time-out (the reply time-out, 1 s) on every call.
#   tracker-silent  both radios answer, but after the warm-up the tracking program takes
#              every request and answers none (each poll waits out the link's 2 s time-out).
# Measured, after --warmup s (15) of tracking, over --seconds s (20) of tracking untouched:
#   poll s          time between the station's requests of the tracking item
#   rotor cmd s     time between GS-232 position commands on the wire
#   dl/20 s         downlink frequency sets on the IC-910's wire per 20 s (the Doppler moves
#                   every second: 20 when the station keeps up)
#   cpu %           the program's processor time over the same span
# then, while tracking goes on, --repeat times (5) each:
#   window open s   Settings > Radio chosen in the menu (xdotool, Return) to the map of the
#                   "Radio Settings" window (xev on the root window)
#   window close s  Escape in that window to its unmap
#   Ctrl+Q question s  Ctrl+Q on the main window to the map of the quit question (answered No)
# and last:
#   SIGTERM s       SIGTERM to the program's exit (radios parked, ports closed), sent as soon
#                   as a rotor command is on the wire (the same moment of the cycle each run)
# Figures are mean (min-max); below them, per case, the ratios to the targets, where 1 or
# less meets the target: poll_ratio (mean poll / 1 s), poll_max_ratio (longest / 1.05 s),
# rotor_ratio (mean rotor interval / the longer of the poll interval and the rotor's pause),
# window_open_ratio and quit_question_ratio (longest / 0.3 s), sigterm_ratio (SIGTERM to exit
# / the longest span of one port's shut-down commands on its wire + 0.5 s); and downlink_retunes_share
# (sets / 20: 1 when the downlink follows every move of the Doppler). No figure is asserted:
# this is a measurement.
# Output: the table on stdout; in DIR (default build/station-cadence) results.json and, per
# case, the wire traces, the program's log, Radio_Log.txt and the settings file.
# Takes about 1.5 minutes per case; not part of the test command. Skips (status 0) where
# Xvfb, xdotool, xev or stdbuf is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for tool in Xvfb xdotool xev stdbuf python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "station_cadence: $tool is not installed; skipped"
    exit 0
  fi
done
build=${VEXO_BUILD_DIR:-$root/build}
vexodde=$build/vexodde
out=$build/station-cadence
rest=()
while [ $# -gt 0 ]; do
  case $1 in
    --installed) vexodde=$(command -v vexodde || true); shift ;;
    --out) out=$2; shift 2 ;;
    *) rest+=("$1"); shift ;;
  esac
done
if [ "$vexodde" = "$build/vexodde" ]; then
  "$root/scripts/build.sh" --target vexodde vexodde-sim >/dev/null
else
  "$root/scripts/build.sh" --target vexodde-sim >/dev/null
fi
[ -x "$vexodde" ] || { echo "station_cadence: no vexodde program found" >&2; exit 2; }
exec python3 "$root/bench/station_cadence.py" --vexodde "$vexodde" --sim "$build/vexodde-sim" \
  --out "$out" "${rest[@]}"
