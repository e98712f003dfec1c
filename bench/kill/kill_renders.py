#!/usr/bin/env python3
"""kill_renders.py - what SIGKILL leaves of an offline render.

Starts RUNS offline renders (numbered frames, last frame, WAV, VGM, VGZ), kills each with
SIGKILL at a random moment, and checks what is left:

  * every numbered frame is a whole PNG (chunks, CRCs, IEND), the latest one opens
    in ffprobe, and at most one temporary file is left beside them;
  * the WAV opens in sox and ffprobe, and its samples are those of an orderly render
    of the same frames (the reference) as far as both go;
  * the VGM passes our own check (header sizes, a command stream that ends with 66h,
    total samples = the sum of its waits) and vgmdump --quiet if given, and its
    writes are the reference's first writes;
  * the VGZ is a whole gzip file (its CRC-32 and length checked) holding a VGM that
    passes the same check;
  * both cover the demo up to at least LAG_LIMIT seconds before the latest frame on
    disk, the time the render had reached.

The reference is an orderly render of frames 1 to N - 1, N the latest frame on
disk: it ends as frame N is ready, so its WAV's length is that frame's time.

usage: bench/kill/kill_renders.py [--program build/galvorine] [--songs songs]
                                  [--runs 20] [--seed N] [--longest 4.0]
                                  [--vgmdump PATH] [--opl nuked]
Exit status 0 when every run passes.
"""
import argparse
import gzip
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

WAV_RATE = 49716
WAV_FRAME_BYTES = 4
VGM_RATE = 44100
END_FADE_SECONDS = 0.005  # an orderly end fades the WAV's last 5 ms
LAG_LIMIT = 1.0


def png_is_whole(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return False
    at = 8
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        end = at + 12 + length
        if end > len(data):
            return False
        crc = struct.unpack(">I", data[end - 4:end])[0]
        if zlib.crc32(data[at + 4:end - 4]) & 0xFFFFFFFF != crc:
            return False
        if kind == b"IEND":
            return end == len(data)
        at = end
    return False


def opens_in(command):
    return subprocess.run(command, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def wav_data(path):
    """The sample bytes the header covers, and how many more the file holds."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 44 or data[:4] != b"RIFF" or data[8:16] != b"WAVEfmt ":
        raise ValueError("not a WAV file")
    riff, = struct.unpack_from("<I", data, 4)
    size, = struct.unpack_from("<I", data, 40)
    if riff != 36 + size or 44 + size > len(data):
        raise ValueError("sizes %d/%d do not fit a file of %d bytes" % (riff, size, len(data)))
    return data[44:44 + size], len(data) - 44 - size


def vgm_writes(path):
    """(total samples, [(sample, register, value)]) after checking the stream."""
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".vgz"):
        try:
            data = gzip.decompress(data)
        except (OSError, EOFError, zlib.error) as error:
            raise ValueError("not a whole gzip file: %s" % error)
    if len(data) < 0x81 or data[:4] != b"Vgm ":
        raise ValueError("not a VGM file")
    eof, = struct.unpack_from("<I", data, 4)
    total, = struct.unpack_from("<I", data, 0x18)
    start = 0x34 + struct.unpack_from("<I", data, 0x34)[0]
    gd3, = struct.unpack_from("<I", data, 0x14)
    if eof + 4 != len(data):
        raise ValueError("EoF offset %d + 4 is not the size %d" % (eof, len(data)))
    at, sample, writes = start, 0, []
    while True:
        if at >= len(data):
            raise ValueError("the command stream has no end")
        command = data[at]
        if command == 0x66:
            at += 1
            break
        if command == 0x5A and at + 3 <= len(data):
            writes.append((sample, data[at + 1], data[at + 2]))
            at += 3
        elif command == 0x61 and at + 3 <= len(data):
            sample += struct.unpack_from("<H", data, at + 1)[0]
            at += 3
        elif command in (0x62, 0x63):
            sample += 735 if command == 0x62 else 882
            at += 1
        elif 0x70 <= command <= 0x7F:
            sample += command - 0x6F
            at += 1
        else:
            raise ValueError("command %02Xh at %d" % (command, at))
    if sample != total:
        raise ValueError("total samples %d, waits %d" % (total, sample))
    if at != len(data) and not (gd3 and 0x14 + gd3 == at and data[at:at + 4] == b"Gd3 "):
        raise ValueError("%d bytes after the end command" % (len(data) - at))
    return total, writes


def render(program, songs, folder, args):
    return subprocess.Popen([program] + args, cwd=songs, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            env=dict(os.environ, SDL_AUDIODRIVER="dummy"))


def one_run(number, options, scratch, rng):
    folder = os.path.join(scratch, "run-%02d" % number)
    frames = os.path.join(folder, "frames")
    os.makedirs(frames)
    outputs = ["--output", os.path.join(frames, "%05d.png"),
               "--output", os.path.join(folder, "last.png"),
               "--output", os.path.join(folder, "sound.wav"),
               "--output", os.path.join(folder, "chip.vgm"),
               "--output", os.path.join(folder, "chip.vgz")]
    process = render(options.program, options.songs, folder,
                     outputs + ["--frames", "1000000", "--opl", options.opl])
    moment = rng.uniform(0.05, options.longest)
    time.sleep(moment)
    process.send_signal(signal.SIGKILL)
    process.wait()
    problems = []

    names = sorted(os.listdir(frames))
    numbered = [n for n in names if re.fullmatch(r"\d{5}\.png", n)]
    latest = len(numbered)
    if numbered != ["%05d.png" % k for k in range(1, latest + 1)]:
        problems.append("the numbered frames have a gap")
    if len(names) - latest > 1:
        problems.append("%d temporary files" % (len(names) - latest))
    broken = [n for n in numbered if not png_is_whole(os.path.join(frames, n))]
    if broken:
        problems.append("broken frames: " + " ".join(broken))
    if latest and not opens_in(["ffprobe", "-v", "error", os.path.join(frames, numbered[-1])]):
        problems.append("ffprobe cannot open " + numbered[-1])

    wav = os.path.join(folder, "sound.wav")
    vgm = os.path.join(folder, "chip.vgm")
    if not opens_in(["soxi", wav]) or not opens_in(["ffprobe", "-v", "error", wav]):
        problems.append("sox or ffprobe cannot open the WAV")
    if options.vgmdump and not opens_in([sys.executable, options.vgmdump, "--quiet", vgm]):
        problems.append("vgmdump refuses the VGM")
    try:
        samples, extra = wav_data(wav)
        wav_seconds = len(samples) / (WAV_RATE * WAV_FRAME_BYTES)
    except ValueError as error:
        problems.append("WAV: %s" % error)
        samples, wav_seconds = b"", 0.0
    try:
        total, writes = vgm_writes(vgm)
        vgm_seconds = total / VGM_RATE
    except ValueError as error:
        problems.append("VGM: %s" % error)
        writes, vgm_seconds = [], 0.0
    try:
        # Brought up to date at the same moments as the VGM, but on a thread of its
        # own: the kill may fall between the two updates.
        _, vgz_writes = vgm_writes(os.path.join(folder, "chip.vgz"))
        common = min(len(writes), len(vgz_writes))
        if vgz_writes[:common] != writes[:common]:
            problems.append("the VGZ's writes differ from the VGM's")
    except ValueError as error:
        problems.append("VGZ: %s" % error)

    # The orderly render that ends where this one had got to.
    reached = 0.0
    if latest > 1:
        reference = os.path.join(folder, "reference")
        os.makedirs(reference)
        ref_wav = os.path.join(reference, "sound.wav")
        ref_vgm = os.path.join(reference, "chip.vgm")
        done = render(options.program, options.songs, reference,
                      ["--output", ref_wav, "--output", ref_vgm,
                       "--frames", str(latest - 1), "--opl", options.opl]).wait()
        if done != 0:
            problems.append("the reference render failed")
        else:
            ref_samples, _ = wav_data(ref_wav)
            reached = len(ref_samples) / (WAV_RATE * WAV_FRAME_BYTES)
            # The killed render may have gone a little past the reference's end, whose
            # last 5 ms are faded out.
            faded = round(END_FADE_SECONDS * WAV_RATE) * WAV_FRAME_BYTES
            common = min(len(samples), len(ref_samples) - faded)
            if ref_samples[:common] != samples[:common]:
                problems.append("the WAV differs from the reference")
            _, ref_writes = vgm_writes(ref_vgm)
            common = min(len(writes), len(ref_writes))
            if ref_writes[:common] != writes[:common]:
                problems.append("the VGM's writes differ from the reference's")
            shutil.rmtree(reference)
    wav_lag = reached - wav_seconds
    vgm_lag = reached - vgm_seconds
    if wav_lag > LAG_LIMIT or vgm_lag > LAG_LIMIT:
        problems.append("more than %.1f s behind" % LAG_LIMIT)
    print("%3d  %5.2f s  %5d  %7.2f s  %7.2f s  %7.2f s  %5.2f s  %5.2f s  %s" % (
        number, moment, latest, reached, wav_seconds, vgm_seconds, wav_lag, vgm_lag,
        "; ".join(problems) or "ok"))
    shutil.rmtree(folder)
    return not problems, max(wav_lag, vgm_lag)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", default="build/galvorine")
    parser.add_argument("--songs", default="songs")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--longest", type=float, default=4.0,
                        help="latest moment of a kill, in seconds after the start")
    parser.add_argument("--opl", default="nuked")
    parser.add_argument("--vgmdump", default=None, help="vgmdump.py, to check each VGM with")
    options = parser.parse_args()
    options.program = os.path.abspath(options.program)
    seed = options.seed if options.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    for tool in ("soxi", "ffprobe"):
        if shutil.which(tool) is None:
            sys.exit("kill_renders.py: needs %s (sox, ffmpeg)" % tool)
    print("seed %d, %d runs of %s, SIGKILL between 0.05 and %.2f s" % (
        seed, options.runs, options.program, options.longest))
    print("run  killed  frames  reached  WAV holds  VGM holds  WAV lag  VGM lag")
    scratch = tempfile.mkdtemp(prefix="galvorine-kill-")
    passed, worst = 0, 0.0
    try:
        for number in range(1, options.runs + 1):
            ok, lag = one_run(number, options, scratch, rng)
            passed += ok
            worst = max(worst, lag)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("%d of %d runs left files that open and hold all but %.2f s at most" % (
        passed, options.runs, worst))
    return 0 if passed == options.runs else 1


if __name__ == "__main__":
    sys.exit(main())
