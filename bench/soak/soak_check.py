#!/usr/bin/env python3
"""Checks a long offline render of the demo from its chip log and its last frame.

usage: soak_check.py SONG.MTP RENDER.vgm FRAMES CLOCK_START_SECONDS

From the VGM: after the chip reset (218 writes) and the instruments (55), the writes
must be exactly the song's rows 0, 1, 2, ... played in order, one row per frame, for
FRAMES frames (no row skipped, doubled or reordered), and each row must fall two or
three BIOS clock ticks after the previous one; the one exception allowed is the row
after midnight, which is due at once. Prints the figures; exits 1 on any fault.
"""
import struct
import sys

TICKS_PER_SECOND = 1193182 / 65536
RESET_WRITES = 218
INSTRUMENT_WRITES = 55
ROWS = 64


def song_rows(path):
    payload = open(path, "rb").read()[7:]
    rows = []
    for r in range(ROWS):
        writes = []
        for ch in range(5):
            at = 2 * (ch * 640 + r)
            lo, hi = payload[at], payload[at + 1]
            if (lo, hi) != (0xFF, 0xFF):
                writes += [(0xB0 + ch, 0), (0xA0 + ch, lo), (0xB0 + ch, hi)]
        rows.append(writes)
    return rows


def vgm_writes(path):
    data = open(path, "rb").read()
    assert data[:4] == b"Vgm ", "not a VGM file"
    at = 0x34 + struct.unpack_from("<I", data, 0x34)[0]
    samples = 0
    writes = []
    while True:
        command = data[at]
        if command == 0x5A:
            writes.append((samples, data[at + 1], data[at + 2]))
            at += 3
        elif command == 0x61:
            samples += struct.unpack_from("<H", data, at + 1)[0]
            at += 3
        elif command == 0x62:
            samples += 735
            at += 1
        elif command == 0x63:
            samples += 882
            at += 1
        elif 0x70 <= command <= 0x7F:
            samples += (command & 0x0F) + 1
            at += 1
        elif command == 0x66:
            return writes
        else:
            raise ValueError("unknown VGM command %02X at %X" % (command, at))


def main():
    song, vgm, frames, clock_start = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    rows = song_rows(song)
    writes = vgm_writes(vgm)[RESET_WRITES + INSTRUMENT_WRITES:]
    faults = 0

    # Every row in order, exactly once per frame.
    at = 0
    row_times = []  # (frame, seconds of machine time) of each row that writes
    for frame in range(frames):
        expected = rows[frame % ROWS]
        got = [(reg, value) for _, reg, value in writes[at:at + len(expected)]]
        if got != expected:
            print("frame %d (row %d): the chip heard %s, the song holds %s"
                  % (frame + 1, frame % ROWS, got[:6], expected[:6]))
            faults += 1
            break
        if expected:
            row_times.append((frame, writes[at][0] / 44100))
        at += len(expected)
    # After the last row, the end's release: the voices still sounding keyed off (B0h
    # to B8h, key-on bit cleared), one write each at most, and nothing else.
    release = writes[at:]
    keyed_off = [reg for _, reg, value in release if 0xB0 <= reg <= 0xB8 and not value & 0x20]
    if faults == 0 and (len(keyed_off) != len(release) or len(set(keyed_off)) != len(keyed_off)):
        print("%d writes after the last frame's row, not all of them one key-off a voice: %s"
              % (len(release), [(hex(reg), hex(value)) for _, reg, value in release[:6]]))
        faults += 1

    # Rows two or three ticks apart; the row after midnight is due at once. The first
    # row plays at once, at the moment the render starts, not on a tick: it is left out.
    def day(t):  # the BIOS day a moment of machine time falls in: 1800B0h ticks a day
        return int((clock_start + t) * TICKS_PER_SECOND) // 0x1800B0

    spacing = {}
    wraps = 0
    timed = row_times[1:] if row_times and row_times[0][0] == 0 else row_times
    for (f0, t0), (f1, t1) in zip(timed, timed[1:]):
        rows_between = f1 - f0
        ticks = (t1 - t0) * TICKS_PER_SECOND
        whole = round(ticks)
        if day(t0) != day(t1) and whole < 3 * rows_between:
            wraps += 1
            continue
        if not (2 * rows_between <= whole <= 3 * rows_between) or abs(ticks - whole) > 0.05:
            if faults < 10:
                print("frames %d to %d: %.3f ticks for %d rows" % (f0 + 1, f1 + 1, ticks, rows_between))
            faults += 1
        if rows_between == 1:
            spacing[whole] = spacing.get(whole, 0) + 1

    hours = writes[-1][0] / 44100 / 3600 if writes else 0
    print("frames=%d rows_checked=%d hours=%.2f spacing_of_adjacent_rows=%s midnight_rows=%d faults=%d"
          % (frames, frames, hours, dict(sorted(spacing.items())), wraps, faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
