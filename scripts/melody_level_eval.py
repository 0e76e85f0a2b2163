#!/usr/bin/python3
"""Scores Brisquel's melody transcription of one set of renders at four
recording levels, to show whether the notes found depend on the level.

Usage: scripts/melody_level_eval.py [--build DIR] [--work DIR]

Makes the 16-note melody of scripts/transcription_eval.py on eight General
MIDI instruments and one pedalled two-hand piano piece with python3-mido,
renders each with fluidsynth (FluidR3_GM), brings its peak to -6 dBFS and
writes it at 0, -12, -24 and -30 dB from there as 32-bit float files (sox). Brisquel converts each file as its file
conversion does (the tool bench/transcription_eval, the same road as a
captured take) and its MIDI export is read back. A note is found when an
estimated note of the same pitch starts within 50 ms (each matched once).
Prints F1 per file and level, the mean per level, and exits 1 when a level's
mean F1 is more than 0.03 below the full level's, or a step fails. Not a
test: it takes about a minute.

Run with Debian's /usr/bin/python3 after scripts/setup and a build of the
transcription_eval target.
"""
import argparse
import math
import os
import subprocess
import sys

import mido

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from transcription_eval import (ROOT, SOUND_FONT, melody_notes, read_midi_notes, run,  # noqa: E402
                                score)

LEVELS_DB = [0, -12, -24, -30]
MARGIN = 0.03
# General MIDI programs: piano, electric piano, vibraphone, violin, trumpet,
# alto sax, clarinet, flute.
INSTRUMENTS = [("piano", 0), ("epiano", 4), ("vibes", 11), ("violin", 40), ("trumpet", 56),
               ("altosax", 65), ("clarinet", 71), ("flute", 73)]
# (start beat, pitch, beats) at 90 BPM: a right-hand tune over held left-hand
# fifths, the sustain pedal down through each bar.
PEDALLED = [(b, p, 1) for b, p in enumerate([72, 74, 76, 79, 77, 76, 74, 72,
                                            71, 72, 74, 76, 74, 72, 71, 72])] + \
           [(4 * i, p, 4) for i, p in enumerate([48, 43, 41, 48])]


def write_midi(path, notes, bpm, program, pedal_bars=0):
    """notes: (start beat, pitch, beats, sounding fraction). Returns the
    truth as (onset seconds, pitch) of the notes above MIDI 59 (the tune)."""
    ppq = 480
    mid = mido.MidiFile(ticks_per_beat=ppq)
    track = mido.MidiTrack()
    mid.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(bpm), time=0))
    track.append(mido.Message("program_change", program=program, time=0))
    events = []
    for start, pitch, beats, fraction in notes:
        on = round(start * ppq)
        events.append((on, 2, mido.Message("note_on", note=pitch, velocity=90)))
        events.append((on + round(beats * fraction * ppq), 1,
                       mido.Message("note_off", note=pitch, velocity=0)))
    for bar in range(pedal_bars):
        events.append((bar * 4 * ppq + 10, 3, mido.Message("control_change", control=64, value=127)))
        events.append(((bar + 1) * 4 * ppq - 10, 0, mido.Message("control_change", control=64, value=0)))
    events.sort(key=lambda e: (e[0], e[1]))
    now = 0
    for tick, _, message in events:
        track.append(message.copy(time=tick - now))
        now = tick
    mid.save(path)
    return sorted((start * 60.0 / bpm, pitch) for start, pitch, _, _ in notes if pitch > 59)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "melody-level-eval"))
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    tool = os.path.join(args.build, "bench", "transcription_eval", "transcription_eval")
    resources = os.path.join(ROOT, "resources")
    bundle = os.path.join(args.build, "Brisquel.vst3", "Contents", "Resources")
    env = dict(os.environ)
    env.setdefault("ORT_DYLIB_PATH", os.path.join(resources, "linux-x64", "libonnxruntime.so.1"))
    env["BRISQUEL_RESOURCES"] = bundle if os.path.isdir(os.path.join(bundle, "models")) else resources

    pieces = [(f"melody-{name}", melody_notes(), 100, program, 0) for name, program in INSTRUMENTS]
    pieces.append(("pedalled-piano", [(b, p, n, 0.9) for b, p, n in PEDALLED], 90, 0, 4))
    table = []
    for name, notes, bpm, program, pedal in pieces:
        base = os.path.join(args.work, name)
        truth = write_midi(base + ".mid", notes, bpm, program, pedal)
        run(["fluidsynth", "-ni", "-q", "-g", "0.8", "-r", "48000", "-F", base + ".wav", SOUND_FONT,
             base + ".mid"])
        row = []
        for db in LEVELS_DB:
            level = f"{base}{db:+d}dB.wav"
            run(["sox", base + ".wav", "-c", "1", "-b", "32", "-e", "floating-point", level,
                 "gain", "-n", "-6", "vol", f"{db}dB"])
            peak = run(["sox", level, "-n", "stat"]).split("Maximum amplitude:")[1].split()[0]
            out = level[:-4] + ".brisquel.mid"
            done = subprocess.run([tool, "brisquel", level, out], env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True)
            if done.returncode == 0:
                found = read_midi_notes(out)
            else:  # a refusal counts as no notes found
                found = []
                print(f"{name} {db:+d} dB: {done.stdout.strip().splitlines()[0]}")
            row.append((score(truth, found)[2], float(peak)))
        table.append((name, len(truth), row))

    print()
    print(f"{'file':<18} {'notes':>5} " + " ".join(f"{f'{db:+d} dB':>8}" for db in LEVELS_DB))
    for name, n, row in table:
        print(f"{name:<18} {n:>5} " + " ".join(f"{f1:>8.3f}" for f1, _ in row))
    means = [sum(row[k][0] for _, _, row in table) / len(table) for k in range(len(LEVELS_DB))]
    print(f"{'mean':<18} {'':>5} " + " ".join(f"{m:>8.3f}" for m in means))
    print(f"{'peak dBFS (mean)':<18} {'':>5} " + " ".join(
        f"{sum(20 * math.log10(max(row[k][1], 1e-9)) for _, _, row in table) / len(table):>8.1f}"
        for k in range(len(LEVELS_DB))))
    failures = [f"{db:+d} dB: mean F1 {m:.3f} < {means[0]:.3f} - {MARGIN}"
                for db, m in zip(LEVELS_DB, means) if m < means[0] - MARGIN]
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (RuntimeError, OSError, ValueError) as error:
        print(f"melody_level_eval: {error}", file=sys.stderr)
        sys.exit(1)
