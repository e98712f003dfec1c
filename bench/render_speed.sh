#!/bin/sh
# How much faster than real time the offline render runs: the whole first pass
# (Phase 1 and one pass of message 2) with frames, sound and chip log, per FM emulator;
# then each kind of video of it at its own default size (MP4 and WebM 3200x2400, MKV
# 1600x1200), with the default emulator, and the file's size; then the same videos in
# the scope layout.
#
# usage: bench/render_speed.sh [BUILD_DIR] [EMULATOR...]
#   BUILD_DIR defaults to ./build, the emulators to "nuked mame woody none".
#   VIDEOS="mp4 mkv webm" (the default) chooses the videos; VIDEOS= leaves them out.
#   SCOPES (the videos by default) chooses those of the scope layout; SCOPES= none.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
[ $# -gt 0 ] && shift
emulators=${*:-nuked mame woody none}
videos=${VIDEOS-mp4 mkv webm}
program=$build/galvorine
[ -x "$program" ] || { echo "no program at $program: build it first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/songs/breath.MTP" "$here/songs/breath.MTI" "$work/"
mkdir "$work/frames"

# A little-endian 32-bit field of the WAV header.
field() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }

music=0
printf '%-8s %10s %10s %10s %8s\n' emulator frames music_s wall_s x_real
for opl in $emulators; do
  rm -f "$work"/frames/* "$work"/sound.wav "$work"/chip.vgm
  start=$(date +%s.%N)
  (cd "$work" && "$program" --opl "$opl" --output frames/%05d.png --output sound.wav \
     --output chip.vgm >/dev/null)
  end=$(date +%s.%N)
  frames=$(ls "$work/frames" | wc -l)
  bytesPerSecond=$(field "$work/sound.wav" 28)
  data=$(field "$work/sound.wav" 40)  # the data chunk of the 44-byte header
  music=$(awk -v d="$data" -v b="$bytesPerSecond" 'BEGIN { printf "%.3f", d / b }')
  awk -v o="$opl" -v f="$frames" -v m="$music" -v s="$start" -v e="$end" \
    'BEGIN { w = e - s; printf "%-8s %10d %10.1f %10.2f %8.1f\n", o, f, m, w, m / w }'
done

[ -n "$videos" ] || exit 0
rm -f "$work"/frames/* "$work"/sound.wav "$work"/chip.vgm
if [ "$music" = 0 ]; then
  # No emulator row ran: the length of the pass from a WAV of it.
  (cd "$work" && "$program" --opl none --output sound.wav >/dev/null)
  music=$(awk -v d="$(field "$work/sound.wav" 40)" -v b="$(field "$work/sound.wav" 28)" \
    'BEGIN { printf "%.3f", d / b }')
fi
echo
# The picture's size as the file says it, when ffprobe is there to ask.
picture() {
  ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$1" \
    2>/dev/null || echo "?"
}
printf '%-8s %10s %10s %10s %10s %8s\n' video picture size_MB music_s wall_s x_real
for kind in $videos; do
  start=$(date +%s.%N)
  (cd "$work" && "$program" --output "first.$kind" >/dev/null)
  end=$(date +%s.%N)
  size=$(wc -c < "$work/first.$kind")
  shape=$(picture "$work/first.$kind")
  awk -v k="$kind" -v p="$shape" -v z="$size" -v m="$music" -v s="$start" -v e="$end" \
    'BEGIN { w = e - s; printf "%-8s %10s %10.1f %10.1f %10.2f %8.1f\n", k, p, z / 1e6, m, w, m / w }'
  rm -f "$work/first.$kind"
done

# The same videos in the scope layout: a frame a fifth larger each way, with five
# more chips playing the voices for the oscilloscopes under the picture.
scopes=${SCOPES-$videos}
[ -n "$scopes" ] || exit 0
echo
printf '%-8s %10s %10s %10s %8s\n' scope size_MB music_s wall_s x_real
for kind in $scopes; do
  start=$(date +%s.%N)
  (cd "$work" && "$program" --video-layout scope --output "first.$kind" >/dev/null)
  end=$(date +%s.%N)
  size=$(wc -c < "$work/first.$kind")
  awk -v k="$kind" -v z="$size" -v m="$music" -v s="$start" -v e="$end" \
    'BEGIN { w = e - s; printf "%-8s %10.1f %10.1f %10.2f %8.1f\n", k, z / 1e6, m, w, m / w }'
  rm -f "$work/first.$kind"
done
