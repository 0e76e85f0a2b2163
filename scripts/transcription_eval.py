#!/usr/bin/python3
"""Evaluates the note transcriptions that run on the Basic Pitch model against
known MIDI truths, beside the npm package's own JavaScript transcription of
the same audio (the anchor).

Usage: scripts/transcription_eval.py [--build DIR] [--work DIR] [--node-modules DIR]

Makes three pieces with python3-mido and renders them with fluidsynth
(FluidR3_GM): a 16-note melody on piano and on a sung-like synth voice, and a
30-note two-hand piano piece. Brisquel converts the melodies as its file
conversion does (the tool bench/transcription_eval, with the model of
Brisquel.vst3's Resources when the bundle is built) and exports MIDI, which is
read back with mido; Dovrel transcribes all three with its recording road. The
anchor is scripts/basic_pitch_anchor.js. A note is found when an estimated
note of the same pitch starts within 50 ms (each note matched at most once).
Prints precision, recall and F1 per file and transcriber; exits 1 when
Brisquel's F1 is more than 0.02 below the anchor's on a melody, or a step
fails. Not a test: it takes a minute and needs npm for the anchor.

Run with Debian's /usr/bin/python3 after scripts/setup and a build of the
transcription_eval target.
"""
import argparse
import os
import subprocess
import sys

import mido

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
TOLERANCE_S = 0.05
ANCHOR_MARGIN = 0.02

# (pitch, beats) at 100 BPM, played legato at 90 % of each note's length.
MELODY = [(60, 1), (62, 0.5), (64, 0.5), (67, 1), (69, 0.5), (67, 0.5), (64, 1), (62, 1),
          (60, 0.5), (64, 0.5), (67, 0.5), (72, 0.5), (71, 1), (69, 0.5), (67, 0.5), (72, 2)]
# (start beat, pitch, beats) at 96 BPM: a right-hand tune over a left-hand bass.
PIECE = [(b, p, 1) for b, p in enumerate([76, 74, 72, 74, 76, 76, 76, 74, 74, 76, 79, 79,
                                          76, 74, 72, 74, 76, 76, 74, 72])] + \
        [(2 * i, p, 2) for i, p in enumerate([48, 43, 45, 41, 48, 43, 45, 41, 43, 48])]


def write_midi(path, notes, bpm, program):
    """notes: (start beat, pitch, beats, sounding fraction). Returns the truth
    as (onset seconds, pitch), sorted."""
    ppq = 480
    mid = mido.MidiFile(ticks_per_beat=ppq)
    track = mido.MidiTrack()
    mid.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(bpm), time=0))
    track.append(mido.Message("program_change", program=program, time=0))
    events = []
    for start, pitch, beats, fraction in notes:
        on = round(start * ppq)
        events.append((on, 1, "note_on", pitch, 96))
        events.append((on + round(beats * fraction * ppq), 0, "note_off", pitch, 0))
    events.sort()
    now = 0
    for tick, _, kind, pitch, velocity in events:
        track.append(mido.Message(kind, note=pitch, velocity=velocity, time=tick - now))
        now = tick
    mid.save(path)
    return sorted((start * 60.0 / bpm, pitch) for start, pitch, _, _ in notes)


def melody_notes():
    notes, beat = [], 0.0
    for pitch, beats in MELODY:
        notes.append((beat, pitch, beats, 0.9))
        beat += beats
    return notes


def run(command, env=None):
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed:\n{done.stdout}")
    return done.stdout


def read_tsv(path):
    notes = []
    with open(path, encoding="ascii") as f:
        for line in f:
            start, _, pitch = line.split("\t")
            notes.append((int(start) / 1000.0, int(pitch)))
    return notes


def read_midi_notes(path):
    """Onsets (seconds) and pitches of a MIDI file, as mido reads it."""
    notes, now = [], 0.0
    for message in mido.MidiFile(path):
        now += message.time
        if message.type == "note_on" and message.velocity > 0:
            notes.append((now, message.note))
    return notes


def score(truth, estimate):
    pairs = sorted((abs(t - e), i, j) for i, (t, p) in enumerate(truth)
                   for j, (e, q) in enumerate(estimate) if p == q and abs(t - e) <= TOLERANCE_S)
    used_t, used_e = set(), set()
    for _, i, j in pairs:
        if i not in used_t and j not in used_e:
            used_t.add(i)
            used_e.add(j)
    matched = len(used_t)
    precision = matched / len(estimate) if estimate else 0.0
    recall = matched / len(truth) if truth else 0.0
    f1 = 2 * precision * recall / (precision + recall) if precision + recall > 0 else 0.0
    return precision, recall, f1, len(estimate)


def node_modules(work, given):
    if given:
        return given
    prefix = os.path.join(work, "node")
    if not os.path.isdir(os.path.join(prefix, "node_modules", "@spotify", "basic-pitch")):
        run(["npm", "install", "--silent", "--no-audit", "--no-fund", "--prefix", prefix,
             "@spotify/basic-pitch@1.0.1", "@tensorflow/tfjs@3.21.0"])
    return os.path.join(prefix, "node_modules")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "transcription-eval"))
    parser.add_argument("--node-modules")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    tool = os.path.join(args.build, "bench", "transcription_eval", "transcription_eval")
    resources = os.path.join(ROOT, "resources")
    bundle = os.path.join(args.build, "Brisquel.vst3", "Contents", "Resources")
    env = dict(os.environ)
    env.setdefault("ORT_DYLIB_PATH", os.path.join(resources, "linux-x64", "libonnxruntime.so.1"))
    env["BRISQUEL_RESOURCES"] = bundle if os.path.isdir(os.path.join(bundle, "models")) else resources
    env["DOVREL_RESOURCES"] = resources
    node_env = dict(env, NODE_PATH=node_modules(args.work, args.node_modules))

    pieces = [("melody-piano", melody_notes(), 100, 0, True),
              # General MIDI "Lead 6 (voice)": a sung vowel with a synth's clear attack
              # ("Synth Voice" and the choirs swell in too slowly for a 50 ms onset).
              ("melody-voice", melody_notes(), 100, 85, True),
              ("piece-piano", [(b, p, n, 0.95) for b, p, n in PIECE], 96, 0, False)]
    print(f"Brisquel's model from {env['BRISQUEL_RESOURCES']}")
    rows, failures = [], []
    for name, notes, bpm, program, melody in pieces:
        base = os.path.join(args.work, name)
        truth = write_midi(base + ".mid", notes, bpm, program)
        run(["fluidsynth", "-ni", "-q", "-g", "0.8", "-r", "44100", "-F", base + ".wav", SOUND_FONT,
             base + ".mid"])
        # 32-bit float: no dither, so every run gives the anchor the same samples.
        run(["sox", base + ".wav", "-r", "22050", "-c", "1", "-b", "32", "-e", "floating-point",
             base + "-22k.wav"])
        run(["node", os.path.join(ROOT, "scripts", "basic_pitch_anchor.js"), base + "-22k.wav",
             base + ".anchor.tsv"], node_env)
        anchor = score(truth, read_tsv(base + ".anchor.tsv"))
        rows.append((name, "anchor (npm JS)", len(truth)) + anchor)
        if melody:
            said = run([tool, "brisquel", base + ".wav", base + ".brisquel.mid"], env)
            print(f"{name}: Brisquel: " + "; ".join(said.strip().splitlines()))
            ours = score(truth, read_midi_notes(base + ".brisquel.mid"))
            rows.append((name, "Brisquel (MIDI export)", len(truth)) + ours)
            if ours[2] < anchor[2] - ANCHOR_MARGIN:
                failures.append(f"{name}: Brisquel F1 {ours[2]:.3f} < anchor {anchor[2]:.3f} - {ANCHOR_MARGIN}")
        said = run([tool, "dovrel", base + ".wav", base + ".dovrel.tsv"], env)
        print(f"{name}: Dovrel: " + "; ".join(said.strip().splitlines()))
        rows.append((name, "Dovrel (recording road)", len(truth)) + score(truth, read_tsv(base + ".dovrel.tsv")))

    print()
    print(f"{'file':<14} {'transcriber':<24} {'truth':>5} {'found':>5} {'prec':>6} {'recall':>6} {'F1':>6}")
    for name, who, n, p, r, f1, found in rows:
        print(f"{name:<14} {who:<24} {n:>5} {found:>5} {p:>6.3f} {r:>6.3f} {f1:>6.3f}")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (RuntimeError, OSError, ValueError) as error:
        print(f"transcription_eval: {error}", file=sys.stderr)
        sys.exit(1)
