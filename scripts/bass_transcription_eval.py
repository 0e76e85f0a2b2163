#!/usr/bin/python3
"""Evaluates the bass plug-in's audio file transcription against known MIDI
truths.

Usage: scripts/bass_transcription_eval.py [--build DIR] [--work DIR]

Makes two bass lines with python3-mido, renders them with fluidsynth
(FluidR3_GM, "Electric Bass (finger)" and "Synth Bass 1"), and transcribes each
WAV file with the tool bench/transcription_eval in its grumbolt mode, with the
Basic Pitch model of the resources folder (and CREPE when one is installed). A
note is found when an estimated note of the same pitch starts within 50 ms
(each note matched at most once). Prints precision, recall and F1 per file.
Not a test: it needs fluidsynth and the real model.

Run with Debian's /usr/bin/python3 after scripts/setup and a build of the
transcription_eval target.
"""
import argparse
import os
import sys

from transcription_eval import ROOT, SOUND_FONT, read_tsv, run, score, write_midi

# (pitch, beats) at 100 BPM: a walking line over E1..G2 with repeated notes.
WALK = [(28, 1), (31, 1), (33, 1), (35, 1), (36, 0.5), (36, 0.5), (38, 1), (40, 1), (43, 1),
        (41, 0.5), (40, 0.5), (38, 1), (33, 1), (31, 0.5), (33, 0.5), (35, 1), (28, 2)]
# (pitch, beats) at 120 BPM: eighth-note root-fifth figures.
ROOTS = [(p, 0.5) for p in [33, 40, 33, 40, 38, 45, 38, 45, 36, 43, 36, 43, 31, 38, 31, 38]]


def line_notes(line, fraction):
    notes, beat = [], 0.0
    for pitch, beats in line:
        notes.append((beat + 0.5, pitch, beats, fraction))
        beat += beats
    return notes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "bass-transcription-eval"))
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    tool = os.path.join(args.build, "bench", "transcription_eval", "transcription_eval")
    resources = os.path.join(ROOT, "resources")
    env = dict(os.environ)
    env.setdefault("ORT_DYLIB_PATH", os.path.join(resources, "linux-x64", "libonnxruntime.so.1"))
    env["GRUMBOLT_RESOURCES"] = resources

    pieces = [("walk-finger", line_notes(WALK, 0.9), 100, 33),
              ("roots-synth", line_notes(ROOTS, 0.8), 120, 38)]
    rows = []
    for name, notes, bpm, program in pieces:
        base = os.path.join(args.work, name)
        truth = write_midi(base + ".mid", notes, bpm, program)
        run(["fluidsynth", "-ni", "-q", "-g", "0.8", "-r", "44100", "-F", base + ".wav", SOUND_FONT,
             base + ".mid"])
        said = run([tool, "grumbolt", base + ".wav", base + ".grumbolt.tsv"], env)
        print(f"{name}: " + "; ".join(said.strip().splitlines()))
        rows.append((name, len(truth)) + score(truth, read_tsv(base + ".grumbolt.tsv")))

    print()
    print(f"{'file':<14} {'truth':>5} {'found':>5} {'prec':>6} {'recall':>6} {'F1':>6}")
    for name, n, p, r, f1, found in rows:
        print(f"{name:<14} {n:>5} {found:>5} {p:>6.3f} {r:>6.3f} {f1:>6.3f}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (RuntimeError, OSError, ValueError) as error:
        print(f"bass_transcription_eval: {error}", file=sys.stderr)
        sys.exit(1)
