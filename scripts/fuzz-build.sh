#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang, ASan and UBSan into a build folder of
# their own (default build-fuzz/): only the engine libraries they link, no program, no Qt.
# Without clang or its libFuzzer runtime it says so and builds nothing (exit 0; the runs then
# skip). Usage: scripts/fuzz-build.sh [DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-fuzz}
cxx=${VEXO_FUZZ_CXX:-clang++}
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz-build: $cxx not found: harnesses not built (install clang, libclang-rt-14-dev)"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe/p.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" 2>"$probe/err"; then
  echo "fuzz-build: $cxx cannot link libFuzzer (install libclang-rt-14-dev): harnesses not built"
  cat "$probe/err"
  exit 0
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_NOHASHDIR=true  # the folder's own path plays no part in what is built
fi
if [ ! -f "$dir/build.ninja" ]; then
  # -O1 and line tables only: the usual fuzzing build, quicker to compile than -O2 -g.
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Fuzz -DVEXO_FUZZ=ON \
    -DCMAKE_CXX_FLAGS_FUZZ="-O1 -gline-tables-only" -DCMAKE_CXX_COMPILER="$cxx" \
    "${launcher[@]}" >/dev/null
fi
cmake --build "$dir"
