#!/usr/bin/env bash
# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer in its own build
# folder (build-sanitize/, or $VEXO_SANITIZE_DIR), then every test run there. Any finding of
# either sanitizer ends its test with a failure. Uses $CXX when set (g++ or clang++).
# Usage: scripts/sanitize.sh [ctest arguments, e.g. -R station]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${VEXO_SANITIZE_DIR:-$root/build-sanitize}
"$root/scripts/setup.sh"
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if [ ! -f "$dir/build.ninja" ]; then
  # -O1 -g: the usual level for sanitizers (readable reports), quicker to build than -O2.
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -g" \
    "${launcher[@]}" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
fi
# Test discovery runs the test programs at build time: they need the same options.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
cmake --build "$dir" -- -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd "$dir"
ctest --output-on-failure -j"$(nproc)" --timeout 600 "$@"
