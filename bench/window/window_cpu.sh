#!/usr/bin/env bash
# What the live window costs: the CPU use (all threads) and memory of the demo's
# window under a private X server, side by side in one run with the least a
# program can do to show a 320x200 screen (minimal_window.cpp, built here), at
# 960x720, full screen at 1920x1080, and in a window of 8000x8000. The least program
# runs twice: with SDL's default renderer (OpenGL, drawn on the processor under
# Xvfb) and with SDL's software renderer drawing into X shared memory
# (SDL_RENDER_DRIVER=software, SDL_FRAMEBUFFER_ACCELERATION=0), the way the demo's
# window itself reaches the X server, so the ratios are given against both.
#
# usage: bench/window/window_cpu.sh [PROGRAM] [SECONDS] [ROUNDS]
#        (default build/galvorine, 8 s a measurement, 3 rounds; medians are shown)
#   OTHER=path/to/galvorine  also measures a second build of the demo the same way
#
# The X server's own CPU use in the same stretch is shown beside each (what it
# spends putting the pictures on its screen), and the ratios are given with it too. The demo runs with --opl none for the window's own cost (no sound thread; the
# frame loop is paced the same) and once with the default chip, through SDL's dummy
# sound driver, for the whole program. Needs Xvfb, a C++ compiler and SDL2's
# development files.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "${1:-$root/build/galvorine}")
seconds=${2:-8}
rounds=${3:-3}
other=${OTHER:+$(realpath "$OTHER")}
warmup=2

work=$(mktemp -d)
# Every run a first start: nothing remembered of the window before, nothing kept
# in the user's own configuration.
export XDG_CONFIG_HOME=$work/config
xvfb_pid=""
run_pid=""
cleanup() {
  [[ -n $run_pid ]] && kill "$run_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

c++ -O2 -std=c++20 -o "$work/minimal_window" "$root/bench/window/minimal_window.cpp" \
  $(pkg-config --cflags --libs sdl2)

# One X server for the whole run, the size of a common full-HD desktop.
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>"$work/xvfb.log")
xvfb_pid=$!
read -r display <&3
export DISPLAY=:$display

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# measure NAME -- COMMAND...: CPU % of one core over $seconds after $warmup, and
# the largest resident size, appended to $work/NAME.
measure() {
  local name=$1
  shift 2
  [[ -e $work/$name ]] || echo "$name" >>"$work/order"
  rm -rf "$XDG_CONFIG_HOME"
  (cd "$root/songs" && exec "$@" >/dev/null 2>"$work/last.err") &
  run_pid=$!
  sleep "$warmup"
  if ! kill -0 "$run_pid" 2>/dev/null; then
    echo "$name: did not keep running:" >&2
    cat "$work/last.err" >&2
    exit 1
  fi
  local before after start end server_before server_after
  before=$(cpu_ticks "$run_pid")
  server_before=$(cpu_ticks "$xvfb_pid")
  start=$(date +%s.%N)
  sleep "$seconds"
  after=$(cpu_ticks "$run_pid")
  server_after=$(cpu_ticks "$xvfb_pid")
  end=$(date +%s.%N)
  local rss
  rss=$(awk '/VmHWM/ {print $2}' "/proc/$run_pid/status")
  kill "$run_pid"
  wait "$run_pid" 2>/dev/null || true
  run_pid=""
  awk -v a="$before" -v b="$after" -v s="$start" -v e="$end" -v t="$ticks" -v r="$rss" \
    -v xa="$server_before" -v xb="$server_after" \
    'BEGIN {printf "%.2f %d %.2f\n", (b - a) * 100 / t / (e - s), r / 1024, (xb - xa) * 100 / t / (e - s)}' \
    >>"$work/$name"
}

software=(env SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0)
configs() {
  measure minimal-960x720 -- "$work/minimal_window" 960 720
  measure minimal-prescale-960x720 -- "$work/minimal_window" 960 720 --prescale
  measure minimal-software-960x720 -- "${software[@]}" "$work/minimal_window" 960 720
  measure demo-960x720 -- "$program" --window-size 960x720 --opl none
  measure demo-crt-960x720 -- "$program" --window-size 960x720 --opl none --crt
  measure demo-sound-960x720 -- env SDL_AUDIODRIVER=dummy "$program" --window-size 960x720
  measure minimal-1920x1080 -- "$work/minimal_window" 1920 1080
  measure minimal-prescale-1920x1080 -- "$work/minimal_window" 1920 1080 --prescale
  measure minimal-software-1920x1080 -- "${software[@]}" "$work/minimal_window" 1920 1080
  measure demo-1920x1080 -- "$program" --opl none
  measure demo-crt-1920x1080 -- "$program" --opl none --crt
  measure demo-sound-1920x1080 -- env SDL_AUDIODRIVER=dummy "$program"
  measure demo-8000x8000 -- "$program" --window-size 8000x8000 --opl none
  measure demo-crt-8000x8000 -- "$program" --window-size 8000x8000 --opl none --crt
  if [[ -n $other ]]; then
    measure other-window-1280x960 -- "$other" --window --opl none
    measure other-1920x1080 -- "$other" --opl none
  fi
}
for ((round = 1; round <= rounds; ++round)); do configs; done

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
printf '%-28s %7s %7s %10s   %s\n' configuration "cpu_%" "rss_mb" "X_server_%" "(cpu % in each of $rounds rounds)"
while read -r file; do
  cpu=$(cut -d' ' -f1 "$work/$file" | median)
  rss=$(cut -d' ' -f2 "$work/$file" | median)
  server=$(cut -d' ' -f3 "$work/$file" | median)
  printf '%-28s %7s %7s %10s   %s\n' "$file" "$cpu" "$rss" "$server" "$(cut -d' ' -f1 "$work/$file" | tr '\n' ' ')"
done <"$work/order"
ratio() {
  awk -v a="$(cut -d' ' -f1 "$work/$1" | median)" -v b="$(cut -d' ' -f1 "$work/$2" | median)" \
    'BEGIN {printf "%.2f", a / b}'
}
# The same with the X server's share added to each side.
ratio_with_x() {
  awk -v a="$(cut -d' ' -f1 "$work/$1" | median)" -v ax="$(cut -d' ' -f3 "$work/$1" | median)" \
    -v b="$(cut -d' ' -f1 "$work/$2" | median)" -v bx="$(cut -d' ' -f3 "$work/$2" | median)" \
    'BEGIN {printf "%.2f", (a + ax) / (b + bx)}'
}
echo
echo "demo / minimal, the programs alone (and with the X server's share added to each):"
printf '%-28s %24s %24s\n' "" "SDL's default renderer" "software renderer, shm"
for row in "--opl none, 960x720:demo-960x720:960x720" \
  "--opl none, full screen:demo-1920x1080:1920x1080" \
  "default chip, 960x720:demo-sound-960x720:960x720" \
  "default chip, full screen:demo-sound-1920x1080:1920x1080"; do
  IFS=: read -r label demo size <<<"$row"
  printf '%-28s %24s %24s\n' "$label" \
    "$(ratio "$demo" "minimal-$size") ($(ratio_with_x "$demo" "minimal-$size"))" \
    "$(ratio "$demo" "minimal-software-$size") ($(ratio_with_x "$demo" "minimal-software-$size"))"
done
echo
echo "demo / minimal at 960x720:   $(ratio demo-960x720 minimal-960x720) (CRT $(ratio demo-crt-960x720 minimal-960x720))"
echo "demo / minimal at 1920x1080: $(ratio demo-1920x1080 minimal-1920x1080) (CRT $(ratio demo-crt-1920x1080 minimal-1920x1080))"
echo "demo at 8000x8000 / at 1920x1080: $(ratio demo-8000x8000 demo-1920x1080) (CRT $(ratio demo-crt-8000x8000 demo-crt-1920x1080))"
