#!/usr/bin/env bash
# Fuzzes the song loader and row player for a given time.
#   tools/fuzz.sh SECONDS [JOBS]
# Builds the libFuzzer target with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on) in build-fuzz/, starts from the committed seed corpus and keeps what it learns in
# build-fuzz/corpus/; crashes are written to build-fuzz/findings/. Prints the total
# number of executions and the corpus size; exits non-zero on any finding.
set -euo pipefail
seconds=${1:?usage: tools/fuzz.sh SECONDS [JOBS]}
jobs=${2:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DGALVORINE_FUZZ=ON -DGALVORINE_TESTS=OFF \
  -DGALVORINE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target song_fuzz >/dev/null

mkdir -p "$build/corpus" "$build/findings" "$build/logs"
rm -f "$build"/logs/*.log
cd "$build/logs"
status=0
if [ "$jobs" -gt 1 ]; then
  "$build/tests/fuzz/song_fuzz" -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" \
    -artifact_prefix="$build/findings/" -print_final_stats=1 \
    "$build/corpus" "$root/tests/fuzz/corpus" >/dev/null 2>&1 || status=$?
else
  "$build/tests/fuzz/song_fuzz" -max_total_time="$seconds" -artifact_prefix="$build/findings/" \
    -print_final_stats=1 "$build/corpus" "$root/tests/fuzz/corpus" >fuzz-0.log 2>&1 || status=$?
fi

executions=$(grep -h "stat::number_of_executed_units" ./*.log | awk '{s += $2} END {print s + 0}')
echo "executions: $executions"
echo "corpus: $(ls "$build/corpus" | wc -l) inputs, $(du -sb "$build/corpus" | cut -f1) bytes"
findings=$(ls "$build/findings" | wc -l)
echo "findings: $findings"
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
  grep -h -A20 "ERROR\|runtime error" ./*.log | head -60 || true
  exit 1
fi
