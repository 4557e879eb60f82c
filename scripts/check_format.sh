#!/usr/bin/env bash
# Checks that every C++ source the repository tracks is formatted as .clang-format says.
# Prints the files that differ; `clang-format -i FILE` fixes one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ -d .git ] || git rev-parse --git-dir >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
else
  mapfile -t files < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
fi
# One run over all files; its warnings name each file that differs.
if ! out=$(clang-format --dry-run -Werror "${files[@]}" 2>&1); then
  grep -oE '^[^:]+:[0-9]+:[0-9]+: (error|warning)' <<<"$out" | cut -d: -f1 | sort -u |
    sed 's/^/not formatted: /'
  echo "check_format: run clang-format -i on the files above"
  exit 1
fi
echo "check_format: ${#files[@]} files formatted"
