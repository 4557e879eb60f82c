#!/usr/bin/env bash
# Runs one harness built by fuzz-build.sh over a scratch copy of its seeds (new inputs it
# finds stay out of the repository); extra arguments go to libFuzzer. A finding is written to
# DIR/findings/<harness>/ and the exit status is non-zero; 77 when the harness is not built.
# Usage: scripts/fuzz-run.sh DIR HARNESS [libFuzzer options, e.g. -max_total_time=5]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1 name=$2
shift 2
prog=$dir/fuzz/fuzz_$name
if [ ! -x "$prog" ]; then
  echo "fuzz-run: $prog not built (clang or its libFuzzer runtime missing): skipped"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$dir/findings/$name"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
"$prog" -artifact_prefix="$dir/findings/$name/" -error_exitcode=1 -timeout_exitcode=1 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  "$@" "$scratch" "$root/fuzz/corpus/$name"
