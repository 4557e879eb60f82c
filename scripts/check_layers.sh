#!/usr/bin/env bash
# Checks that includes point downward only, so the engine's layers stay separable:
#
#   station/                          the top: owns and wires everything below
#   tracking/ server/ rotor/ radio/   siblings: never include each other
#   drivers/                          device protocols
#   ports/                            the serial and parallel port layer
#   core/                             the ground: settings, logs, window models, helpers
#   platform/*.h                      the interfaces to the operating system
#
# Engine folders include no operating-system or Qt headers (those live behind platform/);
# platform/posix/ and sim/ (the real and simulated platform) never include the engine.
# ui/ and app/ sit on top and are not checked.
#
# The station's live state (satellite, angles, frequencies, modes, master and tracking sense,
# slider, signal bar) is typed state: engine code
# uses core::StationState, and only the main window's binding (core/main_window_binding.*) and
# the window's own file (core/frm_main.*) read or write the main window's fields that show it.
# Likewise the link window's and the satellite table's settings are core::LinkSettings: only
# their window models and tracking/link_settings_binding.* read those fields.
#
# Prints each offending include or field access; exit 1 if any.
# Usage: scripts/check_layers.sh [SOURCE_DIR]   (default: the repository's src/)
set -uo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}

rank() {
  case $1 in
    platform) echo 0 ;; core) echo 1 ;; ports) echo 2 ;; drivers) echo 3 ;;
    tracking | server | rotor | radio) echo 4 ;; station) echo 5 ;; *) echo 99 ;;
  esac
}
# System headers that belong behind platform/ (POSIX, Linux, Qt).
os_header='^<(unistd|fcntl|termios|poll|pthread|pwd|strings|dirent|dlfcn|signal)\.h>$|^<(sys|linux|netinet|arpa)/|^<Q'

faults=0
report() {
  echo "$1: includes $2 ($3)"
  faults=$((faults + 1))
}

while IFS= read -r file; do
  rel=${file#"$src"/}
  folder=${rel%%/*}
  sub=${rel#*/}
  case $folder in ui | app) continue ;; esac
  while IFS= read -r inc; do
    target=${inc:1:${#inc}-2}
    if [[ $inc == \<* ]]; then
      if [[ $folder != sim && ! ($folder == platform && $sub == posix/*) ]] &&
        [[ $inc =~ $os_header ]]; then
        report "$rel" "$inc" "operating-system and Qt headers stay behind platform/"
      fi
      continue
    fi
    tfolder=${target%%/*}
    [[ $target == */* ]] || continue
    if [[ $folder == sim || ($folder == platform && $sub == posix/*) ]]; then
      [[ $tfolder == platform || $tfolder == sim ]] ||
        report "$rel" "\"$target\"" "the platform layers never include the engine"
      [[ $folder == platform && $tfolder == sim ]] &&
        report "$rel" "\"$target\"" "the real platform never includes the simulated one"
      continue
    fi
    if [[ $folder == platform ]]; then
      [[ $tfolder == platform && $target != platform/posix/* ]] ||
        report "$rel" "\"$target\"" "platform interfaces include only platform interfaces"
      continue
    fi
    [[ $tfolder == "$folder" ]] && continue
    if [[ $tfolder == platform && $target == platform/posix/* ]]; then
      report "$rel" "\"$target\"" "the engine sees the platform through its interfaces only"
      continue
    fi
    from=$(rank "$folder")
    to=$(rank "$tfolder")
    if ((to == 99)); then
      report "$rel" "\"$target\"" "the engine never includes $tfolder/"
    elif ((to == from)); then
      report "$rel" "\"$target\"" "$folder/ and $tfolder/ are siblings: wire them from station/"
    elif ((to > from)); then
      report "$rel" "\"$target\"" "$tfolder/ is above $folder/"
    fi
  done < <(grep -hoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^">]+[">]' "$file" |
    sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*//')
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# The main window's state fields, touched as text or values outside the binding.
state_fields='(Satellite|Azimuth|Elevation|DownlinkDDEFreq|UplinkDDEFreq|DownlinkFreq|UplinkFreq|DownlinkMode|UplinkMode|DownlinkIndex|UplinkIndex)'
value_fields='(SliderDownlink|SliderUplink|TrackRev|TrackDir|Slider|DownlinkRSSI|RotorAuto)'
field_access="\\.${state_fields}\\.(text|setText|setForeColour)[[:space:]]*\\(|\\.${value_fields}\\.(value|setValue|checked|enabled|setEnabled)[[:space:]]*\\("
while IFS= read -r file; do
  rel=${file#"$src"/}
  folder=${rel%%/*}
  case $folder in core | ports | drivers | radio | rotor | tracking | server | station) ;; *) continue ;; esac
  case $rel in core/main_window_binding.* | core/frm_main.*) continue ;; esac
  while IFS= read -r hit; do
    echo "$rel:${hit%%:*}: touches a main-window state field as text or value (use core::StationState;" \
      "only core/main_window_binding shows it)"
    faults=$((faults + 1))
  done < <(grep -nE "$field_access" "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# The rotor settings window's controls, read or written outside its model and binding.
rotor_fields='(RotorType|RotorPort|RotorBaud|RotorStep|RotorAutoFlip|RotorBidir|RotorSouth|Rotor450Deg|RotorAzOffset|RotorElOffset|RotorAzPark|RotorElPark|RotorPaceDelay|RotorTimeOutDelay|RotorHamlibModel)'
rotor_access="\\.${rotor_fields}\\.(text|setText|value|setValue|checked)[[:space:]]*\\("
# The link window's and the satellite table's settings, read as text or values outside their
# window models and the binding that turns them into core::LinkSettings.
link_fields='(DDEFormat|SourceApplication|Topic|Item|Interval|Decimal|HamlibAddress|HamlibRigPort|HamlibRotPort|HamlibUplinkRigPort|HamlibAllow|SatIndex|SatName|SatUplinkFreq|SatDownlinkFreq|SatUplinkMode|SatDownlinkMode|SatSatEnabled|SatRevTrack|SatDirTrack)'
link_access="\\.${link_fields}\\.(text|value|checked|listIndex)[[:space:]]*\\(|frmDdelink\\.CheckLog\\.(value|checked)[[:space:]]*\\("
while IFS= read -r file; do
  rel=${file#"$src"/}
  folder=${rel%%/*}
  case $folder in core | ports | drivers | radio | rotor | tracking | server | station) ;; *) continue ;; esac
  case $rel in rotor/frm_rotor.*) ;; *)
    while IFS= read -r hit; do
      echo "$rel:${hit%%:*}: touches a rotor settings control (use rotor::RotorSettings;" \
        "only rotor/frm_rotor reads the window)"
      faults=$((faults + 1))
    done < <(grep -nE "$rotor_access" "$file")
    ;;
  esac
  case $rel in tracking/frm_ddelink.* | tracking/frm_sats.* | tracking/link_settings_binding.*) ;; *)
    while IFS= read -r hit; do
      echo "$rel:${hit%%:*}: reads a link or satellite table setting from its window (use" \
        "core::LinkSettings; only tracking/link_settings_binding derives it)"
      faults=$((faults + 1))
    done < <(grep -nE "$link_access" "$file")
    ;;
  esac
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if ((faults)); then
  echo "check_layers: $faults fault(s): includes pointing the wrong way or state read as text"
  exit 1
fi
echo "check_layers: every include points downward; the engine keeps its state typed"
