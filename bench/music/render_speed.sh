#!/usr/bin/env bash
# The offline render of the whole first pass (the first message and one pass of the
# second: frames as PNG, the sound as WAV, the chip writes as VGM), timed, as a
# ratio to the real time it stands for.
#
# usage: bench/music/render_speed.sh [PROGRAM] [RUNS]   (default build/galvorine, 3 runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "${1:-$root/build/galvorine}")
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

best=""
for run in $(seq "$runs"); do
  rm -rf "$work/frames" && mkdir "$work/frames"
  start=$(date +%s.%N)
  (cd "$root/songs" && "$program" --output "$work/frames/%05d.png" --output "$work/a.wav" \
      --output "$work/a.vgm" >/dev/null)
  end=$(date +%s.%N)
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  echo "run $run: ${wall} s"
  if [ -z "$best" ] || awk -v w="$wall" -v b="$best" 'BEGIN { exit !(w < b) }'; then best=$wall; fi
done

frames=$(find "$work/frames" -name '*.png' | wc -l)
sound=$(python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); print("%.3f" % (w.getnframes() / w.getframerate()))' "$work/a.wav")
echo "frames=$frames sound_s=$sound best_wall_s=$best"
awk -v s="$sound" -v w="$best" -v f="$frames" \
  'BEGIN { printf "speed=%.1fx real time (%.0f frames a second)\n", s / w, f / w }'
