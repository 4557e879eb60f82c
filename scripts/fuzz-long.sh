#!/usr/bin/env bash
# Runs every fuzz harness long: RUNS executions each (default 10 million), as many at once as
# there are cores, each stopped after MAX_SECONDS at the latest (default: no limit). Builds
# the harnesses first (build-fuzz/, or $VEXO_FUZZ_DIR) and prints a table of harness,
# executions, time and findings; inputs of findings are kept in DIR/findings/<harness>/.
# Usage: scripts/fuzz-long.sh [RUNS [MAX_SECONDS [HARNESS...]]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${VEXO_FUZZ_DIR:-$root/build-fuzz}
runs=${1:-10000000}
max=${2:-0}
shift $(($# < 2 ? $# : 2))
"$root/scripts/fuzz-build.sh" "$dir"
names=("$@")
if ((${#names[@]} == 0)); then
  for f in "$root"/fuzz/*.cpp; do
    n=$(basename "$f" .cpp)
    [ "$n" = replay_main ] || names+=("$n")
  done
fi
logs=$dir/fuzz-long
mkdir -p "$logs"
jobs=${VEXO_FUZZ_JOBS:-$(nproc)}
run_one() {
  local n=$1 start end status
  rm -rf "$dir/findings/$n"
  start=$(date +%s)
  status=0
  "$root/scripts/fuzz-run.sh" "$dir" "$n" -runs="$runs" -max_total_time="$max" \
    >"$logs/$n.log" 2>&1 || status=$?
  end=$(date +%s)
  echo "$status $((end - start))" >"$logs/$n.result"
}
export -f run_one
export root dir runs max logs
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

printf '%-18s %14s %9s %9s\n' harness executions seconds findings
total=0
for n in "${names[@]}"; do
  read -r status secs <"$logs/$n.result"
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$n.log" | grep -o '[0-9]*$' || true)
  findings=$(find "$dir/findings/$n" -type f 2>/dev/null | wc -l)
  [ "$status" = 0 ] || [ "$findings" -gt 0 ] || findings="exit $status"
  printf '%-18s %14s %9s %9s\n' "$n" "${execs:-?}" "$secs" "$findings"
  [ "$status" = 0 ] || total=$((total + 1))
done
exit $((total > 0))
