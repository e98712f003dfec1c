#!/usr/bin/env bash
# The test suite on a loaded small machine: ROUNDS rounds of COPIES copies of the whole
# suite at once, all on two cores (taskset -c 0,1), as CI's smallest machine with
# other work beside it. Prints each failed test with its round and copy, then a total.
# The layer probes, which only compile, are left out: several copies compiling the
# same probe into one build folder would race each other, not the code.
#
# usage: bench/load/suite_under_load.sh [BUILD_DIR] [ROUNDS] [COPIES]
#        (default build-tests 5 4: twenty runs of the suite)
# The output of every copy that had a failure is kept in a folder named at the end.
set -euo pipefail
build=${1:-build-tests}
rounds=${2:-5}
copies=${3:-4}
[ -f "$build/CTestTestfile.cmake" ] || { echo "no tests built in $build" >&2; exit 2; }
logs=$(mktemp -d)
kept=""
failed=0
runs=0
started=$SECONDS
for round in $(seq 1 "$rounds"); do
  for copy in $(seq 1 "$copies"); do
    taskset -c 0,1 ctest --test-dir "$build" -j2 -E '^layers\.' --output-on-failure \
      >"$logs/$round.$copy" 2>&1 &
  done
  wait || true
  for copy in $(seq 1 "$copies"); do
    runs=$((runs + 1))
    while read -r name; do
      echo "round $round, copy $copy: $name"
      failed=$((failed + 1))
      kept="$logs"
    done < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Failed\|Timeout\|SEGFAULT\|Subprocess aborted\|Exception\))$/\1/p' \
      "$logs/$round.$copy")
  done
  echo "round $round of $rounds done ($((SECONDS - started)) s)"
done
echo "$runs runs of the suite, $copies at once on 2 cores: $failed failed tests"
if [ -n "$kept" ]; then
  echo "the copies' output: $kept (ROUND.COPY)"
else
  rm -rf "$logs"
fi
[ "$failed" = 0 ]
