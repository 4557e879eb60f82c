#!/usr/bin/env bash
# A real Gpredict against the station, its radios and rotor simulated and their wires traced.
#
#   scripts/gpredict-session.sh SCENARIO [--seconds N] [--out DIR] [--vexodde PATH] [--keep]
#                               [--tx-port-setting KEY]
#
# SCENARIO: one-radio, two-radios, rotator-first, two-devices, band-switch (and, for line
# traces of Gpredict's other radio types: simplex, rx-only, tx-only, toggle, and simplex-tx,
# toggle-tx where the relay answers "t" with 1 as a transmitting radio would). Everything runs
# in a temporary HOME: vexodde-sim with --trace for each device, the station ("Hamlib NET")
# with a settings file written for the scenario, a logging relay between Gpredict and the
# station's ports, and Gpredict under Xvfb configured by its own files, with the satellites
# placed overhead now. xdotool presses Track, T, L and Engage as an operator would. The end
# prints each frequency Gpredict sent beside what reached the simulated wire, and the rotor's.
# Output (DIR, default build/gpredict-session/SCENARIO): gpredict-lines.txt, wire-*.txt,
# table.txt, Radio_Log.txt, screenshots and the programs' logs. --tx-port-setting KEY
# (two-devices) gives the station a second rig port under [Config] KEY and points Gpredict's
# TX-only device at it. Not part of the test command; skips (status 0) where Gpredict, Xvfb or
# xdotool is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for tool in gpredict Xvfb xdotool python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "gpredict-session: $tool is not installed; skipped"
    exit 0
  fi
done
[ $# -ge 1 ] || { sed -n 4,5p "$0" | cut -c3-; exit 2; }
scenario=$1
shift
build=${VEXO_BUILD_DIR:-$root/build}
vexodde=$build/vexodde
out=$build/gpredict-session/$scenario
rest=()
while [ $# -gt 0 ]; do
  case $1 in
    --vexodde) vexodde=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) rest+=("$1"); shift ;;
  esac
done
sim=$(dirname "$vexodde")/vexodde-sim
for f in "$vexodde" "$sim"; do
  [ -x "$f" ] || { echo "gpredict-session: $f not built (scripts/build.sh)" >&2; exit 2; }
done
rm -rf "$out"
exec python3 "$root/scripts/gpredict_session.py" "$scenario" --vexodde "$vexodde" --sim "$sim" \
  --out "$out" "${rest[@]}"
