#!/usr/bin/env bash
# Checks the C++ sources as CI does: clang-format (with .clang-format) has nothing
# to change in any file, and clang-tidy (with .clang-tidy) finds nothing in any
# source the build compiles.
#   tools/check_style.sh [BUILD_DIR]
# BUILD_DIR (default build/) gives clang-tidy the compile commands; it is configured
# first if it has none. Exits non-zero on the first kind of finding, after listing
# them all.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cd "$root"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
status=0

echo "== clang-format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror || status=1

echo "== clang-tidy"
[ -f "$build/compile_commands.json" ] || cmake -S . -B "$build" >/dev/null
# Only what this build compiles (the fuzzer is built only with GALVORINE_FUZZ).
git ls-files '*.cpp' | while read -r file; do
  if grep -qF "\"file\": \"$root/$file\"" "$build/compile_commands.json"; then echo "$file"; fi
done | xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null || status=1

[ "$status" -eq 0 ] && echo "clean"
exit "$status"
