#!/usr/bin/env bash
# The web build running live in headless Chromium: start-up, frame rate, sound and
# the CPU use of all of Chromium's processes over a stretch of the run (compare
# bench/music/realtime_cpu.sh for the desktop program).
#
# usage: bench/web/page_live.sh [SECONDS] [QUERY]   (default 60 s; QUERY e.g. '?opl=woody')
# Needs `web/build.sh --tests` first (the site, Chromium and playwright-core).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${GALVORINE_WEB_BUILD:-$root/build-web}
[ -f "$build/site/index.html" ] || { echo "no web build in $build: run web/build.sh --tests" >&2; exit 1; }
NODE_PATH="$build/npm/node_modules" exec node "$root/bench/web/page_live.mjs" "$build/site" \
  "${1:-60}" "${2:-}"
