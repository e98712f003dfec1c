#!/bin/sh
# Whether the sound and the pictures of the videos stay together over the whole
# first pass (2232 frames): for the first and the last ten seconds of each video,
# how far its sound is from the render's WAV and the largest distance between a
# row's first sound and the picture that follows it (tests/video/sync_check.cpp).
#
# usage: bench/video_sync.sh [BUILD_DIR] [KIND...]
#   BUILD_DIR defaults to ./build, the kinds to "mp4 mkv webm".
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
[ $# -gt 0 ] && shift
kinds=${*:-mp4 mkv webm}
program=$build/galvorine
check=$build/tests/video/galvorine-sync-check
[ -x "$program" ] || { echo "no program at $program: build it first" >&2; exit 2; }
[ -x "$check" ] || { echo "no $check: build the tests first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/songs/breath.MTP" "$here/songs/breath.MTI" "$work/"

outputs="--output sound.wav --output chip.vgm"
for kind in $kinds; do outputs="$outputs --output first.$kind"; done
# shellcheck disable=SC2086  # the outputs are words on purpose
(cd "$work" && "$program" $outputs >/dev/null)

status=0
for kind in $kinds; do
  "$check" "$work/first.$kind" "$work/sound.wav" "$work/chip.vgm" "$work/breath.MTP" || status=1
done
exit $status
