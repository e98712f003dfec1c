#!/usr/bin/env bash
# A day of demo time in one offline render, watched from outside.
#   bench/soak/soak.sh [FRAMES] [PROGRAM]     (default 786000 frames, about 24 hours)
# The render starts at 23:59:00, so midnight is crossed in its second minute. It
# records the chip writes (VGM) and the last frame only, samples the program's
# resident memory while it runs, then checks that every row was played in order two
# or three ticks apart (soak_check.py) and that the scroller is still in its cycle:
# the band of the last frame equals that of a short render at the same place in the
# cycle of message 2 (1659 frames a pass).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
frames=${1:-786000}
program=$(realpath "${2:-$root/build/galvorine}")
start=23:59:00
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

phase1=573
pass=1659
(( frames > phase1 + pass )) || { echo "soak.sh: give more than $((phase1 + pass)) frames"; exit 2; }

cd "$root/songs"
begin=$(date +%s.%N)
"$program" --output "$work/soak.vgm" --output "$work/last.png" --frames "$frames" \
  --clock "$start" --opl none >/dev/null &
pid=$!
samples=()
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
  [ -n "$rss" ] && samples+=("$rss")
  sleep 0.1
done
wait "$pid"
end=$(date +%s.%N)

# The same place in the scroller's cycle, one pass after Phase 1.
reference=$(( phase1 + pass + (frames - phase1) % pass ))
"$program" --output "$work/reference.png" --frames "$reference" --clock "$start" --opl none \
  >/dev/null

python3 "$here/soak_check.py" "$root/songs/breath.MTP" "$work/soak.vgm" "$frames" 86340
python3 - "$work/last.png" "$work/reference.png" <<'PY'
import sys, zlib, struct
def pixels(path):
    data = open(path, "rb").read()
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR": width, height, depth, color = struct.unpack_from(">IIBB", body)
        if kind == b"IDAT": idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    assert depth == 8 and color == 3, "expects the demo's 8-bit indexed frames"
    rows, prev, stride = [], bytearray(width), width + 1
    for y in range(len(raw) // stride):
        kind, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for x in range(width):
            a = line[x - 1] if x else 0
            b, c = prev[x], prev[x - 1] if x else 0
            if kind == 1: line[x] = (line[x] + a) & 255
            elif kind == 2: line[x] = (line[x] + b) & 255
            elif kind == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line)); prev = line
    return rows
last, reference = pixels(sys.argv[1]), pixels(sys.argv[2])
same = last[175:191] == reference[175:191]
print("scroller band of the last frame %s the reference" % ("equals" if same else "DIFFERS from"))
sys.exit(0 if same else 1)
PY

wall=$(awk -v a="$begin" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
n=${#samples[@]}
echo "render: ${wall} s for $frames frames; memory samples: $n"
# The first samples show the program still loading; from the end of the first hour of
# demo time (or the third sample in a short run) on, memory must stay flat.
warm=$(( n / 24 < 2 ? 2 : n / 24 ))
if (( warm < n )); then
  first=${samples[0]}; last=${samples[$((n - 1))]}
  hour=${samples[$warm]}
  min=$(printf '%s\n' "${samples[@]}" | sort -n | head -1)
  max=$(printf '%s\n' "${samples[@]}" | sort -n | tail -1)
  echo "resident memory (KiB): first $first, after the first hour $hour, last $last, min $min, max $max"
  # Flat: from then on it never grows by more than 256 KiB.
  (( last - hour <= 256 )) || { echo "memory grew"; exit 1; }
else
  echo "too short a render to sample its memory"
fi
