#!/usr/bin/env bash
# The whole suite built with ThreadSanitizer in its own build folder (build-tsan/, or
# $VEXO_TSAN_DIR), then every test run there. A data race, a lock-order inversion or any other
# ThreadSanitizer finding ends its test with a failure (exit status 66). Uses $CXX when set
# (g++ or clang++). Qt and the system libraries are not instrumented: what they do inside is
# not seen, only what the station's own code does with their results.
# Usage: scripts/tsan.sh [ctest arguments, e.g. -R station]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${VEXO_TSAN_DIR:-$root/build-tsan}
"$root/scripts/setup.sh"
flags="-fsanitize=thread -fno-omit-frame-pointer"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$dir/build.ninja" ] && [ ! -f "$dir/Makefile" ]; then
  # -O1 -g: readable reports with stacks that match the source, quicker to build than -O2.
  cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Tsan -DCMAKE_CXX_FLAGS_TSAN="-O1 -g" \
    "${launcher[@]}" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
fi
# Test discovery runs the test programs at build time: they need the same options. A finding
# is reported whole (both stacks, the second of a lock-order inversion too) and fails the
# program at its exit rather than stopping it at the first one. Memory calls made from inside
# the uninstrumented libraries (Qt's own threads handing its own objects over) are not checked:
# their synchronisation is invisible, so every such report would be false.
# A program that starts a help viewer forks while its threads run; the child goes on (it only
# runs the viewer) instead of dying on ThreadSanitizer's rule against threads after such a fork.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=0:exitcode=66:second_deadlock_stack=1:history_size=4:ignore_noninstrumented_modules=1:die_after_fork=0}
cmake --build "$dir" -- -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
# The soak's day of passes on device timelines takes too long here: two hours of it.
export VEXO_SOAK_HOURS=${VEXO_SOAK_HOURS:-2}
cd "$dir"
# The package's hardening check looks at the flags of a release build, which this one is not;
# an -E given here adds to what is left out.
exclude='^package_hardening$'
args=()
while [ $# -gt 0 ]; do
  if [ "$1" = "-E" ] && [ $# -ge 2 ]; then
    exclude="$exclude|$2"
    shift 2
  else
    args+=("$1")
    shift
  fi
done
ctest --output-on-failure -j"$(nproc)" --timeout 600 -E "$exclude" "${args[@]}"
