#!/usr/bin/env bash
# The include-direction check catches each kind of wrong include, engine code reading the
# main window's state fields as text, the rotor settings window's controls, and the link
# window's or the satellite table's settings from their controls, and passes a clean tree.
set -uo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check_layers.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
put() { mkdir -p "$tree/$(dirname "$1")" && printf '%s\n' "${@:2}" >"$tree/$1"; }

# A clean tree: every include points downward.
put platform/clock.h '#include <chrono>'
put platform/posix/clock.cpp '#include "platform/clock.h"' '#include <unistd.h>'
put sim/sim.cpp '#include "platform/clock.h"' '#include <termios.h>'
put core/ground.h '#include "platform/clock.h"' '#include <string>'
put ports/serial.h '#include "core/ground.h"'
put drivers/icom.cpp '#include "ports/serial.h"' '#include "drivers/icom.h"'
put radio/models/icom.cpp '#include "drivers/icom.cpp"' '#include "radio/radio.h"'
put rotor/rotor.h '#include "ports/serial.h"'
put station/station.cpp '#include "radio/radio.h"' '#include "rotor/rotor.h"'
put ui/view.cpp '#include "station/station.cpp"' '#include <QLabel>' '#include "platform/posix/x.h"'
put core/main_window_binding.cpp 'w.DownlinkDDEFreq.setText(text);' 'w.Satellite.text();'
put ui/status.cpp 'out.satellite = s.frmMain.Satellite.text();' \
  'rot.type = s.frmRotor.RotorType.text();'
put rotor/frm_rotor.cpp 's.port = f.RotorPort.text();' 's.azimuth450 = f.Rotor450Deg.checked();'
put rotor/typed.cpp 'if (station.rotor.settings.azimuth450) range = 450;' \
  'w.RotorTypeLabel.setText("Type");'
put radio/typed.cpp 'st.state.setRadio(true, f);' 'w.TrackRev.setToolTip("Reverse");' \
  'if (st.frmRadio.CheckLog.checked()) return;'
put tracking/frm_sats.cpp 'sats.SatDownlinkFreq.text();'
put tracking/link_settings_binding.cpp 's.format = d.DDEFormat.text();' 'd.CheckLog.checked();'
out=$("$check" "$tree") || { echo "clean tree refused:"; echo "$out"; exit 1; }

# Each wrong include, and the words the check must report for it.
cases=(
  'core/bad.h|#include "radio/radio.h"|radio/ is above core/'
  'radio/bad.cpp|#include "rotor/rotor.h"|are siblings'
  'drivers/bad.cpp|#include "station/station.h"|station/ is above drivers/'
  'ports/bad.cpp|#include <termios.h>|stay behind platform/'
  'radio/models/bad.cpp|#include <QString>|stay behind platform/'
  'core/bad2.cpp|#include <sys/stat.h>|stay behind platform/'
  'tracking/bad.cpp|#include "platform/posix/dde.h"|through its interfaces only'
  'server/bad.cpp|#include "sim/device.h"|never includes sim/'
  'sim/bad.cpp|#include "drivers/icom.h"|never include the engine'
  'platform/posix/bad.cpp|#include "core/ground.h"|never include the engine'
  'platform/bad.h|#include "core/ground.h"|include only platform interfaces'
  'radio/bad.cpp|double f = st.ParseNumber(st.frmMain.DownlinkDDEFreq.text());|state field as text'
  'station/bad.cpp|  w.Satellite.setText("AO-7");|state field as text'
  'tracking/bad.h|  w.Azimuth.setForeColour(c);|state field as text'
  'radio/bad2.cpp|  if (st.frmMain.SliderUplink.checked()) return;|state field as text'
  'rotor/bad.cpp|  const double step = station.ParseNumber(station.frmRotor.RotorStep.text());|rotor settings control'
  'station/bad.cpp|  if (st.frmRotor.Rotor450Deg.checked()) range = 450;|rotor settings control'
  'tracking/bad.cpp|  f.RotorPort.setText("COM2");|rotor settings control'
  'server/bad.cpp|  if (st.frmDdelink.DDEFormat.text() == "Nova") return;|link or satellite table setting'
  'tracking/bad.cpp|  SetPollInterval(st, st.ParseNumber(d.Interval.text()));|link or satellite table setting'
  'station/bad.cpp|  return frmDdelink.CheckLog.checked();|link or satellite table setting'
  'tracking/bad2.cpp|  double f = st.ParseNumber(sats.SatUplinkFreq.text());|link or satellite table setting'
)
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r file line words <<<"$c"
  put "$file" "$line"
  if out=$("$check" "$tree"); then
    echo "not caught: $file: $line"
    failed=1
  elif ! grep -qF "$words" <<<"$out"; then
    echo "caught without saying \"$words\": $out"
    failed=1
  fi
  rm "$tree/$file"
done
exit $failed
