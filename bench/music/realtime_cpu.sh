#!/usr/bin/env bash
# CPU use of the demo running in real time: a window under a private X server with a
# null sound sink, measured for a stretch of its run, then Esc.
#
# usage: bench/music/realtime_cpu.sh [PROGRAM] [SECONDS]   (default build/galvorine, 10 s)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "${1:-$root/build/galvorine}")
seconds=${2:-10}
winrun=${WINRUN:-/work/shared/tools/winrun.sh}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# A first start: the window as --window opens it, not as the user's last run left it.
export XDG_CONFIG_HOME=$out/config

"$winrun" --seconds "$seconds" --quiet-pane --audio pulse --cwd "$root/songs" --out "$out" \
  -- "$program" --window >/dev/null || true
grep -E '^(running_cpu_pct|running_rss_kb|audio_mean_db|audio_max_db|audio_sound_seconds|result)=' \
  "$out/report.txt"
