#!/usr/bin/python3
"""Counts the notes Brisquel's melody transcription writes for sung takes with
vibrato: one note per sung note and nothing else is the goal.

Usage: scripts/melody_vibrato_eval.py [--build DIR] [--work DIR] [--takes N] [--seed S]

Makes N six-note takes with numpy (seeds S, S+1, ...): a glottal source
(partials falling as 1/k) through the formants of one of five vowels, or the
wide vowel bands of scripts/daw_capture_alignment.py over a flat source; a
5-5.5 Hz vibrato of 25 to 50 cents (by seed) setting in over up to 0.25 s,
each note up to 15 cents off its name with a slow pitch wander, a level that
swells with the vibrato, a little breath noise, attacks of 10-80 ms; every
third take legato, every fifth 24 dB lower. Each is written as a 48 kHz float
WAV (sox) and converted as Brisquel's file conversion does (the tool
bench/transcription_eval, the same road as a captured take); its MIDI export
is read back with mido. A found note matches a sung note of its pitch that
starts within 80 ms of it (each matched once); the others are extra, the sung
notes left over missed. Prints the takes that are not exact, then a table per
vibrato depth with the mean distance of the matched onsets; exits 1 when any note is extra or missed, or a step fails. Not a
test: 40 takes take about half a minute.

Run with Debian's /usr/bin/python3 after scripts/setup and a build of the
transcription_eval target.
"""
import argparse
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from transcription_eval import ROOT, run  # noqa: E402

import mido  # noqa: E402

RATE = 48000
MATCH_S = 0.08
DEPTHS = [25, 30, 35, 40, 45, 50]
# (centre Hz, bandwidth Hz) of three formants: a, e, o, u and ae.
VOWELS = [[(730, 90), (1090, 110), (2440, 160)], [(530, 60), (1840, 100), (2480, 150)],
          [(570, 70), (840, 80), (2410, 150)], [(300, 60), (870, 80), (2240, 150)],
          [(660, 80), (1720, 100), (2410, 150)]]
TOP_PARTIAL_HZ = 8000.0


def hz(midi):
    return 440.0 * 2.0 ** ((midi - 69) / 12.0)


def partial_gain(vowel, f, k):
    """A partial's gain: the formant resonances over a 1/k source, or (vowel
    None) the daw check's wide bands over a flat one."""
    if vowel is None:
        return (np.exp(-((f - 700) / 300) ** 2) + 0.6 * np.exp(-((f - 1150) / 350) ** 2)
                + 0.25 * np.exp(-((f - 2800) / 500) ** 2) + 0.02)
    g = 1.0 / k
    for centre, width in vowel:
        x = f / centre
        g /= np.sqrt((1 - x * x) ** 2 + (f * width / centre ** 2) ** 2)
    return g


def sung_note(rng, vowel, midi, length, depth_cents):
    t = np.arange(int(length * RATE)) / RATE
    rate, phase0 = rng.uniform(5.0, 5.5), rng.uniform(0, 2 * np.pi)
    swing = np.sin(2 * np.pi * rate * t + phase0)
    onset = rng.uniform(0.01, 0.25)
    wander = 0.05 * np.sin(2 * np.pi * rng.uniform(0.5, 1.5) * t + rng.uniform(0, 2 * np.pi))
    semitones = (depth_cents / 100 * np.minimum(t / onset, 1) * swing
                 + rng.uniform(-0.15, 0.15) + wander)
    phase = 2 * np.pi * np.cumsum(hz(midi) * 2 ** (semitones / 12)) / RATE
    y = np.zeros_like(t)
    for k in range(1, int(TOP_PARTIAL_HZ / hz(midi)) + 1):
        y += partial_gain(vowel, k * hz(midi), k) * np.sin(k * phase + rng.uniform(0, 2 * np.pi))
    attack = rng.uniform(0.01, 0.08)
    envelope = np.minimum(1, np.minimum(t / attack, (t[-1] - t) / 0.04))
    y *= envelope * (1 + 0.08 * swing) / np.abs(y).max()
    breath = np.convolve(rng.normal(0, 1, len(t)), [1, -0.6], "same")
    return y + rng.uniform(0, 0.02) * breath * envelope


def take(seed):
    """(samples, [(start s, end s, midi)], depth, legato, level dB)."""
    rng = np.random.default_rng(seed)
    depth = DEPTHS[seed % len(DEPTHS)]
    legato = seed % 3 == 0
    level_db = -24 if seed % 5 == 0 else 0
    choice = int(rng.integers(0, len(VOWELS) + 1))
    vowel = VOWELS[choice] if choice < len(VOWELS) else None
    midi = 48 + int(rng.integers(0, 14))
    notes, t = [], 0.5
    for _ in range(6):
        length = rng.uniform(0.5, 1.0)
        notes.append((t, t + length, midi))
        t += length + (0.0 if legato else rng.uniform(0.06, 0.25))
        step = int(rng.integers(1, 6))
        midi = int(np.clip(midi + (step if rng.random() < 0.5 else -step), 40, 76))
    y = np.zeros(int((t + 0.5) * RATE))
    for start, end, pitch in notes:
        part = sung_note(rng, vowel, pitch, end - start, depth)
        i = int(start * RATE)
        y[i:i + len(part)] += part
    y = 0.4 * y / np.abs(y).max() + rng.normal(0, 3e-5, len(y))
    return (y * 10 ** (level_db / 20)).astype(np.float32), notes, depth, legato, level_db


def write_wav(path, y):
    raw = path + ".raw"
    y.astype("<f4").tofile(raw)
    run(["sox", "-t", "raw", "-r", str(RATE), "-e", "floating-point", "-b", "32", "-c", "1", raw,
         "-t", "wav", "-e", "floating-point", "-b", "32", path])
    os.remove(raw)


def found_notes(path):
    """(onset s, pitch) of each note of a MIDI file."""
    notes, now = [], 0.0
    for message in mido.MidiFile(path):
        now += message.time
        if message.type == "note_on" and message.velocity > 0:
            notes.append((now, message.note))
    return notes


def count(sung, found):
    """(extra, missed, onset errors in ms): found notes matching no sung note,
    sung notes not found, and how far each match begins from its sung note."""
    used = [False] * len(sung)
    extra, errors = 0, []
    for onset, pitch in found:
        match = next((i for i, (start, _, p) in enumerate(sung)
                      if not used[i] and p == pitch and abs(start - onset) <= MATCH_S), None)
        if match is None:
            extra += 1
        else:
            used[match] = True
            errors.append(1000.0 * abs(onset - sung[match][0]))
    return extra, used.count(False), errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "melody-vibrato-eval"))
    parser.add_argument("--takes", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    tool = os.path.join(args.build, "bench", "transcription_eval", "transcription_eval")
    resources = os.path.join(ROOT, "resources")
    env = dict(os.environ)
    env.setdefault("ORT_DYLIB_PATH", os.path.join(resources, "linux-x64", "libonnxruntime.so.1"))
    env["BRISQUEL_RESOURCES"] = resources

    rows = {}
    for seed in range(args.seed, args.seed + args.takes):
        y, sung, depth, legato, level_db = take(seed)
        base = os.path.join(args.work, f"take-{seed}")
        write_wav(base + ".wav", y)
        done = subprocess.run([tool, "brisquel", base + ".wav", base + ".mid"], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        found = found_notes(base + ".mid") if done.returncode == 0 else []
        extra, missed, errors = count(sung, found)
        row = rows.setdefault(depth, [0, 0, 0, 0, 0, []])
        for i, v in enumerate([1, len(sung), len(found), extra, missed]):
            row[i] += v
        row[5] += errors
        if extra or missed:
            kind = ", ".join(filter(None, ["legato" if legato else "", f"{level_db} dB" if level_db
                                           else ""]))
            print(f"take {seed} ({depth} cents{', ' + kind if kind else ''}): {extra} extra, "
                  f"{missed} missed; sung {[p for _, _, p in sung]}, found {[p for _, p in found]}")

    print()
    print(f"{'cents':>5} {'takes':>5} {'sung':>5} {'found':>5} {'extra':>5} {'missed':>6} "
          f"{'onset ms (mean)':>15}")
    totals = [0, 0, 0, 0, 0, []]
    for depth in sorted(rows):
        totals = [a + b for a, b in zip(totals, rows[depth])]
    for name, row in [(depth, rows[depth]) for depth in sorted(rows)] + [("all", totals)]:
        mean = sum(row[5]) / len(row[5]) if row[5] else float("nan")
        print(f"{name:>5} " + " ".join(f"{v:>5}" for v in row[:4]) + f" {row[4]:>6} {mean:>15.1f}")
    return 1 if totals[3] or totals[4] else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (RuntimeError, OSError, ValueError) as error:
        print(f"melody_vibrato_eval: {error}", file=sys.stderr)
        sys.exit(1)
