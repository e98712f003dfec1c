#!/usr/bin/env python3
"""check_song.py - render a song text and check what it sounds like.

Compiles SONG.song with galvorine-song, renders two passes of the loop (the mix and
each channel alone) through the demo's own player and chip, and reports:
  - per channel: RMS and peak level, and the pitch of every note against the
    chip's F-number frequency (f = Fnum * 49716 / 2^(20 - block)), in cents;
  - the mix: peak, RMS, the quietest 25 ms window (a hole in the sound), clipped
    samples, and steps: 5 ms stretches whose third difference towers over the
    stretches around them (a click; tones of a few hundred Hz barely show there).
Exit status 1 when a note is more than --cents off (14 more for a voice with vibrato), the mix clips, has a window
below --silence dBFS, or holds a step.

usage: check_song.py SONG.song [--tool build/tools/song/galvorine-song] [--opl nuked]
Needs numpy (Debian: python3-numpy).
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

NOTES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]


def cell_frequency(note):
    fnum = round(440 * 2 ** ((NOTES.index(note[:2]) - 9) / 12) * 65536 / 49716)
    return fnum * 49716 / 2 ** (20 - int(note[2]))


def words_of(line):
    """The words of a line up to a comment: a word that starts with '#'."""
    words = []
    for word in line.split():
        if word.startswith("#"):
            break
        words.append(word)
    return words


def read_song(path):
    lines = open(path).read().split("\n")
    rows = []
    for line in lines[next(i for i, l in enumerate(lines) if words_of(l) == ["pattern"]) + 1:]:
        words = words_of(line)
        if len(words) >= 6:
            rows.append(words[1:6])
    return lines, rows


def vibrato_channels(lines):
    """Channels whose instrument sets the vibrato flag on either operator."""
    found, channel = set(), None
    for line in lines:
        words = words_of(line)
        if words[:1] == ["instrument"]:
            channel = int(words[1])
        elif words[:1] in (["modulator"], ["carrier"]) and "vibrato" in words:
            found.add(channel)
    return found


def solo_text(lines, channel):
    out, in_pattern = [], False
    for line in lines:
        words = words_of(line)
        if words[:1] == ["pattern"]:
            in_pattern = True
        elif in_pattern and len(words) >= 6 and words[0].isdigit():
            cells = ["---"] * 5
            cells[channel] = words[1 + channel]
            line = words[0] + " " + " ".join(cells)
        out.append(line)
    return "\n".join(out)


def render(tool, text, work, name, opl):
    song = os.path.join(work, name + ".song")
    base = os.path.join(work, name)
    open(song, "w").write(text)
    subprocess.run([tool, "compile", song, base], check=True)
    rows = subprocess.run([tool, "render", base, base + ".wav", "--opl", opl, "--rows"],
                          check=True, capture_output=True, text=True).stdout.split("\n")
    with wave.open(base + ".wav") as w:
        rate = w.getframerate()
        x = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).reshape(-1, 2)
    return rate, x[:, 0] / 32768.0, [float(r.split()[1]) for r in rows if r.strip()]


def pitch(x, rate, start, dur, expect):
    seg = x[int(start * rate):int((start + dur) * rate)]
    n = 1 << int(math.ceil(math.log2(len(seg) * 8)))
    spectrum = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), n))
    lo, hi = int(expect * 0.8 * n / rate), int(expect * 1.25 * n / rate)
    k = lo + int(np.argmax(spectrum[lo:hi]))
    a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-12)
    return (k + 0.5 * (a - c) / (a - 2 * b + c)) * rate / n


def db(v):
    return 20 * math.log10(max(v, 1e-9))


def steps(x, rate):
    d3 = np.abs(np.diff(x, 3))
    block = rate // 200
    m = d3[:len(d3) // block * block].reshape(-1, block).max(axis=1)
    found = []
    for i in range(6, len(m) - 7):
        around = max(np.median(m[i - 6:i]), np.median(m[i + 1:i + 7]), 1e-4)
        if m[i] > 0.002 and m[i] > 4 * around:
            found.append(i * block / rate)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("song")
    parser.add_argument("--tool", default="build/tools/song/galvorine-song")
    parser.add_argument("--opl", default="nuked")
    parser.add_argument("--cents", type=float, default=5.0)
    parser.add_argument("--silence", type=float, default=-45.0)
    args = parser.parse_args()
    lines, cells = read_song(args.song)
    vibrato = vibrato_channels(lines)
    failed = False
    with tempfile.TemporaryDirectory() as work:
        for ch in range(5):
            rate, x, times = render(args.tool, solo_text(lines, ch), work, "solo%d" % ch, args.opl)
            worst, count = 0.0, 0
            # The chip's vibrato swings the pitch by 7 cents (14 when deep), and a short
            # note is measured over part of one swing.
            tolerance = args.cents + (14.0 if ch in vibrato else 0.0)
            for row in range(len(times)):
                cell = cells[row % 64][ch]
                if cell in ("---", "===") or cell.startswith("$"):
                    continue
                end = row + 1
                while end < len(times) and cells[end % 64][ch] == "---":
                    end += 1
                t0 = times[row] + 0.015
                t1 = times[end] if end < len(times) else times[-1] + 0.1
                expect = cell_frequency(cell)
                cents = 1200 * math.log2(pitch(x, rate, t0, max(0.05, t1 - t0 - 0.005), expect) / expect)
                worst, count = max(worst, abs(cents)), count + 1
                if abs(cents) > tolerance:
                    print("channel %d row %d %s: %+.1f cents" % (ch, row % 64, cell, cents))
                    failed = True
            rms = math.sqrt(float(np.mean(x * x)))
            print("channel %d: rms %.1f dBFS, peak %.1f dBFS, %d notes, worst %.2f cents"
                  % (ch, db(rms), db(float(np.max(np.abs(x)))), count, worst))
        rate, x, times = render(args.tool, "\n".join(lines), work, "mix", args.opl)
        body = x[int(0.05 * rate):int(times[-1] * rate)]
        window = rate // 40
        levels = [db(math.sqrt(float(np.mean(w * w)))) for w in body[:len(body) // window * window].reshape(-1, window)]
        clipped = int(np.sum(np.abs(x) >= 32767 / 32768.0))
        jumps = steps(x, rate)
        print("mix: rms %.1f dBFS, peak %.1f dBFS, quietest 25 ms %.1f dBFS, %d clipped, %d steps, loop %.3f s"
              % (db(math.sqrt(float(np.mean(x * x)))), db(float(np.max(np.abs(x)))), min(levels), clipped,
                 len(jumps), times[64] - times[0]))
        for t in jumps[:10]:
            print("  step at %.3f s" % t)
        failed = failed or clipped > 0 or min(levels) < args.silence or bool(jumps)
    print("FAILED" if failed else "ok")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
