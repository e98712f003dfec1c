#!/usr/bin/env python3
"""check_song.py - check a song text's harmony, then render it and check its sound.

From the text alone, the pitches that sound in every row of the loop, and the clashes
among them. A note sounds from its strike until the next event of its channel; after a
key-off it rings on until its release has faded by 24 dB. Two sounding pitches a
semitone apart in any octave (a minor second, a major seventh, a minor ninth) clash.
A clash passes as a suspension when the clashing note was already sounding in the row
before and moves by a step (one or two semitones) within four rows to a pitch that no
longer clashes; every other clash fails. The loop is read round its seam: row 0 hears
what row 63 left sounding.

Renders (two passes of the loop through the demo's own loader, row player and chip:
the mix, and each voice alone with galvorine-song render --solo) with each chosen
emulator, and reports:
  - per voice: RMS and peak level; the pitch of every note against the chip's F-number
    frequency (f = Fnum * 49716 / 2^(20 - block)), in cents; its spectrum, harmonics 2
    to 5 against the fundamental (the median over its notes); and what a small speaker
    leaves of it: its level through a steep 200 Hz high-pass against its full level;
  - the mix: peak, RMS, the quietest 20 ms window (a hole in the sound), clipped
    samples, and steps: 5 ms stretches whose third difference towers over the stretches
    around them. A step at a note struck over a sounding one is expected: the row
    player keys the channel off and on again 50 us apart, and the chip restarts the
    new note's waveform from zero. Those are listed with their size; any other step is
    a click.
  - per pad: its breath at each change of chord (rows 16, 32, 48 and 0 round the
    seam): how far its level falls and how long it takes to swell back;
  - the mix's first pass: 20 ms windows more than 6 dB under their median (holes),
    and the 250-500 Hz octave against the octaves either side of it.
The harmony counts the rows where the bell and the lead sound the same pitch.
Exit status 1 when a clash does not resolve, the bell and the lead meet in unison, a
note is more than --cents off (14 more for a voice with vibrato), a pad breathes less
than 6 dB or swells back in less than 0.3 s, or the mix clips, has a window below
--silence dBFS or a hole, a middle octave more than 4 dB from a neighbour, or a
click.

usage: check_song.py SONG.song [--tool build/tools/song/galvorine-song]
                     [--opl nuked[,mame,woody]] [--sounding]
Needs numpy (Debian: python3-numpy).
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile
import wave

try:
    import numpy as np
except ImportError:
    sys.exit("check_song.py: needs NumPy (Debian: apt-get install python3-numpy)")

NOTES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]
FLAGS = ("tremolo", "vibrato", "sustaining", "keyscaling")
VOICES = ["bass", "low pad", "high pad", "bell", "lead"]
ROWS = 64
# A row lasts two ticks of the BIOS clock.
ROW_SECONDS = 2 * 65536 / 1193182
CHIP_RATE = 49716
# The pads, the rows where the chord changes (round the seam: row 0 of the second
# pass), and how deep and slow a pad's breath there must be.
PADS = (1, 2)
CHORD_ROWS = (16, 32, 48, 64)
BREATH_DB = 6.0
BREATH_SECONDS = 0.3
# The mix's first pass: no 20 ms window this far under the median, and the 250-500 Hz
# octave no further from either neighbour.
HOLE_DB = 6.0
MIDDLE_DB = 4.0
# Voices that must never sound the same pitch together.
NO_UNISON = (3, 4)
# How long a clashing note may hold before it resolves, and the steps it may take.
SUSPENSION_ROWS = 4
STEP_SEMITONES = (1, 2)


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


def instrument_fields(lines):
    """Per channel: its carrier's fields by name and the flags of either operator."""
    carriers, flags, channel = {}, {}, None
    for line in lines:
        words = words_of(line)
        if words[:1] == ["instrument"]:
            channel = int(words[1])
            flags[channel] = set()
        elif words[:1] in (["modulator"], ["carrier"]):
            flags[channel].update(w for w in words if w in FLAGS)
            if words[0] == "carrier":
                carriers[channel] = {words[i]: int(words[i + 1]) for i in range(1, len(words) - 1)
                                     if words[i + 1].isdigit()}
    return carriers, flags


def cell_fnum_block(cell):
    """F-number, block and key-on of a note name or a raw cell $hhhh; None for ---, ===."""
    if cell.startswith("$"):
        frequency, key_block = int(cell[1:3], 16), int(cell[3:5], 16)
        return frequency | (key_block & 3) << 8, key_block >> 2 & 7, bool(key_block & 0x20)
    if cell in ("---", "==="):
        return None
    fnum = round(440 * 2 ** ((NOTES.index(cell[:2]) - 9) / 12) * 2 ** 20 / CHIP_RATE / 16)
    return fnum, int(cell[2]), True


def cell_frequency(cell):
    fnum, block, _ = cell_fnum_block(cell)
    return fnum * CHIP_RATE / 2 ** (20 - block)


def pitch_number(cell):
    """Semitones above C-0 of what a cell strikes; None if it strikes nothing."""
    parsed = cell_fnum_block(cell)
    if parsed is None or not parsed[2] or parsed[0] == 0:
        return None
    return round(12 * math.log2(cell_frequency(cell) / (440 * 2 ** (-57 / 12))))


def pitch_name(number):
    return NOTES[number % 12] + str(number // 12)


def release_rows(rate):
    """Rows a released note rings on before it has faded by 24 dB. The chip's release
    takes 39.3 s for 96 dB at rate 1 and half as long at each rate above."""
    if rate == 0:
        return ROWS
    return max(1, math.ceil(0.25 * 39.28 / 2 ** (rate - 1) / ROW_SECONDS))


def sounding_pitches(cells, carriers):
    """Per row, per channel: the pitch sounding, or None. Read round the loop."""
    table = [[None] * 5 for _ in range(ROWS)]
    for ch in range(5):
        ring = release_rows(carriers.get(ch, {}).get("release", 0))
        for row in range(ROWS):
            for back in range(ROWS):
                cell = cells[(row - back) % ROWS][ch]
                if cell == "---":
                    continue
                struck = pitch_number(cell)
                if struck is not None:
                    table[row][ch] = struck
                elif back < ring:
                    # A key-off: the note before it rings on through its release.
                    for further in range(back + 1, back + ROWS):
                        earlier = pitch_number(cells[(row - further) % ROWS][ch])
                        if earlier is not None:
                            table[row][ch] = earlier
                            break
                break
    return table


def clashes_at(row_pitches):
    found = []
    for a in range(5):
        for b in range(a + 1, 5):
            pa, pb = row_pitches[a], row_pitches[b]
            if pa is not None and pb is not None and (pa - pb) % 12 in (1, 11):
                found.append((a, b))
    return found


def resolution(table, row, held, other):
    """The row at which voice `held`, clashing with `other` at `row`, resolves as a
    suspension; None if it does not."""
    before = table[(row - 1) % ROWS]
    if before[held] != table[row][held] or before[other] == table[row][other]:
        return None  # not prepared: the held note must be there first, the other arrive
    for ahead in range(1, SUSPENSION_ROWS + 1):
        now = table[(row + ahead) % ROWS]
        if now[held] == table[row][held]:
            continue
        if now[held] is None or abs(now[held] - table[row][held]) not in STEP_SEMITONES:
            return None
        clash = now[other] is not None and (now[held] - now[other]) % 12 in (1, 11)
        return None if clash else (row + ahead) % ROWS
    return None


def check_harmony(cells, carriers, show):
    """Prints the clashes (and with `show` every row's pitches); True if all resolve."""
    table = sounding_pitches(cells, carriers)
    if show:
        for row in range(ROWS):
            names = [pitch_name(p) if p is not None else "..." for p in table[row]]
            print("row %2d  %s" % (row, "  ".join(names)))
    ok, count, suspensions = True, 0, 0
    for row in range(ROWS):
        for a, b in clashes_at(table[row]):
            if (a, b) in clashes_at(table[(row - 1) % ROWS]) and \
                    table[(row - 1) % ROWS][a] == table[row][a] and \
                    table[(row - 1) % ROWS][b] == table[row][b]:
                continue  # the same clash going on
            what = "row %d: %s %s against %s %s" % (row, VOICES[a], pitch_name(table[row][a]),
                                                  VOICES[b], pitch_name(table[row][b]))
            resolved = resolution(table, row, a, b)
            if resolved is None:
                resolved = resolution(table, row, b, a)
            if resolved is None:
                print("clash " + what)
                ok = False
                count += 1
            else:
                print("suspension %s, resolves at row %d" % (what, resolved))
                suspensions += 1
    unisons = [row for row in range(ROWS)
               if table[row][NO_UNISON[0]] is not None
               and table[row][NO_UNISON[0]] == table[row][NO_UNISON[1]]]
    print("harmony: %d rows, %d clashes, %d suspensions (a semitone apart in any octave), "
          "%s and %s in unison at %d rows%s"
          % (ROWS, count, suspensions, VOICES[NO_UNISON[0]], VOICES[NO_UNISON[1]], len(unisons),
             (" (" + " ".join(str(r) for r in unisons) + ")") if unisons else ""))
    return ok and not unisons


def render(tool, song, work, name, opl, solo=None):
    """The song rendered (two passes), the voice `solo` alone if given: the sound's
    left channel and the time of every row."""
    wav = os.path.join(work, name + ".wav")
    command = [tool, "render", song, wav, "--opl", opl, "--rows"]
    if solo is not None:
        command += ["--solo", str(solo)]
    rows = subprocess.run(command, check=True, capture_output=True, text=True).stdout.split("\n")
    with wave.open(wav) as w:
        rate = w.getframerate()
        x = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).reshape(-1, 2)
    return rate, x[:, 0] / 32768.0, [float(r.split()[1]) for r in rows if r.strip()]


def spectrum(seg, rate):
    n = 1 << int(math.ceil(math.log2(len(seg) * 8)))
    return np.abs(np.fft.rfft(seg * np.hanning(len(seg)), n)), n


def pitch(x, rate, start, dur, expect):
    s, n = spectrum(x[int(start * rate):int((start + dur) * rate)], rate)
    lo, hi = int(expect * 0.8 * n / rate), int(expect * 1.25 * n / rate)
    k = lo + int(np.argmax(s[lo:hi]))
    a, b, c = np.log(s[k - 1:k + 2] + 1e-12)
    return (k + 0.5 * (a - c) / (a - 2 * b + c)) * rate / n


def harmonics(x, rate, start, dur, f0, count=5):
    """Levels of harmonics 2 to count against the fundamental, in dB."""
    s, n = spectrum(x[int(start * rate):int((start + dur) * rate)], rate)
    peaks = []
    for k in range(1, count + 1):
        lo, hi = int(k * f0 * 0.97 * n / rate), int(k * f0 * 1.03 * n / rate) + 2
        peaks.append(float(np.max(s[lo:hi])))
    return [db(p / peaks[0]) for p in peaks[1:]]


def small_speaker(x, rate):
    """The level through a 200 Hz high-pass of the fourth order (24 dB an octave, as a
    laptop's speaker falls off below its range) against the full level, in dB."""
    s = np.fft.rfft(x)
    f = np.fft.rfftfreq(len(x), 1 / rate) / 200.0
    y = np.fft.irfft(s * np.sqrt(f ** 8 / (1 + f ** 8)), len(x))
    return db(math.sqrt(float(np.mean(y * y))) / max(math.sqrt(float(np.mean(x * x))), 1e-12))


def db(v):
    return 20 * math.log10(max(v, 1e-9))


def rms(x):
    return math.sqrt(float(np.mean(x * x))) if len(x) else 0.0


def steps(x, rate):
    d3 = np.abs(np.diff(x, 3))
    block = rate // 200
    m = d3[:len(d3) // block * block].reshape(-1, block).max(axis=1)
    found = []
    for i in range(6, len(m) - 7):
        around = max(np.median(m[i - 6:i]), np.median(m[i + 1:i + 7]), 1e-4)
        if m[i] > 0.002 and m[i] > 4 * around:
            found.append((i * block / rate, (i + 1) * block / rate))
    return found


def note_spans(cells, ch, times):
    """(row, cell, start, end) of every note channel ch strikes in the render."""
    spans = []
    for row in range(len(times)):
        cell = cells[row % ROWS][ch]
        if pitch_number(cell) is None:
            continue
        end = row + 1
        while end < len(times) and cells[end % ROWS][ch] == "---":
            end += 1
        spans.append((row, cell, times[row], times[end] if end < len(times) else times[-1] + 0.1))
    return spans


def restart_step(x, rate, t):
    """Size of the jump where a note is struck in the row that starts at time t (its
    writes take up to 0.4 ms): how far the largest departure of a sample from the
    straight line through the two before it, there, exceeds the largest in the 5 ms
    before (the curve of the tone itself)."""
    start, end = int(t * rate), int(round((t + 0.0005) * rate)) + 4
    bend = np.abs(np.diff(x[start - rate // 200 - 2:end], 2))
    return max(0.0, float(np.max(bend[-(end - start):]) - np.max(bend[:-(end - start)])))


def swell(x, rate, t0, t1):
    """The first note's rise from silence: seconds from its strike until its level (in
    10 ms windows) comes within 1 dB of its peak, and where it stands at its end
    against that peak, in dB."""
    window = rate // 100
    seg = x[int(t0 * rate):int(t1 * rate)]
    levels = [db(rms(seg[i:i + window])) for i in range(0, len(seg) - window, window)]
    peak = max(levels)
    rise = next(i for i, v in enumerate(levels) if v >= peak - 1) * window / rate
    return rise, levels[-1] - peak


def levels_10ms(x, rate, t0, t1):
    """The level (dBFS) of each 10 ms window from t0 to t1, and the window's length."""
    window = rate // 100
    seg = x[max(0, int(t0 * rate)):int(t1 * rate)]
    return [db(rms(seg[i:i + window])) for i in range(0, len(seg) - window + 1, window)], 0.01


def breath(x, rate, t):
    """A pad's breath at a chord change that starts at time t: how far its level falls
    from where it held (the 0.6 to 0.25 s before) to its lowest (from 0.25 s before
    to 0.15 s after), in dB, and the seconds it takes from that lowest point to come
    back within 1 dB of its height in the second after the change."""
    held, _ = levels_10ms(x, rate, t - 0.6, t - 0.25)
    around, step = levels_10ms(x, rate, t - 0.25, t + 0.15)
    after, _ = levels_10ms(x, rate, t - 0.25, t + 1.2)
    low = int(np.argmin(around))
    top = max(after[low:])
    back = next(i for i in range(low, len(after)) if after[i] >= top - 1)
    return float(np.median(held)) - around[low], (back - low) * step


def check_voice(tool, song, cells, ch, work, opl, tolerance):
    rate, x, times = render(tool, song, work, "solo%d" % ch, opl, solo=ch)
    failed, worst, count, spectra, speaker, jumps = False, 0.0, 0, [], [], []
    spans = note_spans(cells, ch, times)
    for row, cell, t0, t1 in spans:
        expect = cell_frequency(cell)
        start, dur = t0 + 0.015, max(0.05, t1 - t0 - 0.02)
        cents = 1200 * math.log2(pitch(x, rate, start, dur, expect) / expect)
        worst, count = max(worst, abs(cents)), count + 1
        if abs(cents) > tolerance:
            print("  %s row %d %s: %+.1f cents" % (VOICES[ch], row % ROWS, cell, cents))
            failed = True
        if dur >= 0.2:
            spectra.append(harmonics(x, rate, start, dur, expect))
            speaker.append(small_speaker(x[int(start * rate):int((start + dur) * rate)], rate))
        # Struck over a sounding note of its own: the restart's jump.
        before = x[int((t0 - 0.02) * rate):int(t0 * rate)]
        sounding = rms(before) > 10 ** (-60 / 20)
        if sounding and row > 0:
            jumps.append((restart_step(x, rate, t0), row % ROWS))
    body = x[int(0.05 * rate):]
    line = "%-8s rms %5.1f dBFS, peak %5.1f, %2d notes, worst %5.2f cents" % (
        VOICES[ch], db(rms(body)), db(float(np.max(np.abs(x)))), count, worst)
    if spectra:
        line += ", harmonics 2-5 %s dB" % " ".join("%.1f" % v for v in np.median(spectra, axis=0))
    if speaker:
        line += ", small speaker %.1f dB" % float(np.median(speaker))
    if spans:
        rise, end = swell(x, rate, spans[0][2], spans[0][3])
        line += ", first note rises %.2f s and ends %.1f dB below its peak" % (rise, -end)
    if jumps:
        size, row = max(jumps)
        line += ", restarts: %d, largest %.1f dBFS (row %d)" % (len(jumps), db(size), row)
    print(line)
    if ch in PADS:
        # The pads breathe at every change of chord, round the seam too.
        parts = []
        for row in CHORD_ROWS:
            dip, rise = breath(x, rate, times[row])
            parts.append("row %d %.1f dB %.2f s" % (row % ROWS, dip, rise))
            if dip < BREATH_DB or rise < BREATH_SECONDS:
                failed = True
        print("  breaths (fall, swell back): " + ", ".join(parts))
    return failed


def octave_bands(x, rate):
    """The power of the octaves 125-250, 250-500 and 500-1000 Hz, in dB."""
    s = np.abs(np.fft.rfft(x * np.hanning(len(x)))) ** 2
    f = np.fft.rfftfreq(len(x), 1 / rate)
    return [10 * math.log10(float(np.sum(s[(f >= lo) & (f < 2 * lo)])) + 1e-20)
            for lo in (125, 250, 500)]


def check_mix(tool, song, cells, work, opl, silence):
    rate, x, times = render(tool, song, work, "mix", opl)
    failed = False
    # The first pass: its 20 ms windows against their median, and its middle octaves.
    first = x[int(times[0] * rate):int(times[ROWS] * rate)]
    hop = rate // 200
    first_levels = np.array([db(rms(first[i:i + rate // 50]))
                             for i in range(0, len(first) - rate // 50, hop)])
    median = float(np.median(first_levels))
    under = np.nonzero(first_levels < median - HOLE_DB)[0]
    holes = len(under)
    hole_rows = sorted({max(r for r in range(ROWS) if times[r] - times[0] <= i * hop / rate)
                        for i in under})
    low, middle, high = octave_bands(first, rate)
    apart = max(abs(middle - low), abs(middle - high))
    print("mix      first pass: median 20 ms level %.1f dBFS, %d windows more than %g dB under "
          "it%s (deepest %.1f dB); octaves 125-250 %.1f, 250-500 %.1f, 500-1000 %.1f dB "
          "(the middle %.1f dB from its farther neighbour)"
          % (median, holes, HOLE_DB,
             (" at rows " + " ".join(str(r) for r in hole_rows)) if hole_rows else "",
             float(np.min(first_levels)) - median, low, middle, high, apart))
    failed = holes > 0 or apart > MIDDLE_DB
    end = times[-1] + ROW_SECONDS
    body = x[int(0.05 * rate):int(end * rate)]
    window, hop = rate // 50, rate // 200
    levels = [rms(body[i:i + window]) for i in range(0, len(body) - window, hop)]
    quietest = int(np.argmin(levels))
    quiet_time = 0.05 + quietest * hop / rate
    quiet_row = max(r for r in range(len(times)) if times[r] <= quiet_time) % ROWS
    clipped = int(np.sum(np.abs(x) >= 32767 / 32768.0))
    struck = [times[r] for r in range(len(times))
              if any(pitch_number(c) is not None for c in cells[r % ROWS])]
    clicks, restarts = [], 0
    for a, b in steps(x, rate):
        if any(a - 0.002 <= t <= b + 0.002 for t in struck):
            restarts += 1
        else:
            clicks.append(a)
    print("mix      rms %5.1f dBFS, peak %5.1f, quietest 20 ms %.1f dBFS at %.3f s (row %d), "
          "%d clipped, %d steps at strikes, %d clicks, loop %.3f s"
          % (db(rms(body)), db(float(np.max(np.abs(x)))), db(levels[quietest]), quiet_time,
             quiet_row, clipped, restarts, len(clicks), times[ROWS] - times[0]))
    for t in clicks[:10]:
        print("  click at %.3f s" % t)
    return failed or clipped > 0 or db(levels[quietest]) < silence or bool(clicks)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("song")
    parser.add_argument("--tool", default="build/tools/song/galvorine-song")
    parser.add_argument("--opl", default="nuked", help="emulators, comma-separated")
    parser.add_argument("--cents", type=float, default=5.0)
    parser.add_argument("--silence", type=float, default=-45.0)
    parser.add_argument("--sounding", action="store_true", help="print every row's pitches")
    args = parser.parse_args()
    lines, cells = read_song(args.song)
    carriers, flags = instrument_fields(lines)
    failed = not check_harmony(cells, carriers, args.sounding)
    with tempfile.TemporaryDirectory() as work:
        for opl in args.opl.split(","):
            print("%s:" % opl)
            for ch in range(5):
                # The chip's vibrato swings the pitch by 7 cents (14 when deep), and a
                # short note is measured over part of one swing.
                tolerance = args.cents + (14.0 if "vibrato" in flags.get(ch, ()) else 0.0)
                failed = check_voice(args.tool, args.song, cells, ch, work, opl, tolerance) or failed
            failed = check_mix(args.tool, args.song, cells, work, opl, args.silence) or failed
    print("FAILED" if failed else "ok")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
