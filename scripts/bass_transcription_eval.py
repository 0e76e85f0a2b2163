#!/usr/bin/python3
"""Evaluates the bass plug-in's audio file transcription against known MIDI
truths.

Usage: scripts/bass_transcription_eval.py [--build DIR] [--work DIR]

Makes three bass lines with python3-mido, renders them with fluidsynth
(FluidR3_GM, "Electric Bass (finger)" and "Synth Bass 1"): a walking line, root
and fifth eighths, and a seeded 48-note line with four notes slid into from 2 to
5 semitones below (pitch bends over 90 ms after the strike, bend range 12). The
slide line is also lowered by 24 dB with sox into a 32-bit float file. Each WAV
file is transcribed with the tool bench/transcription_eval in its grumbolt mode,
with the Basic Pitch model of the resources folder (and CREPE when one is
installed). A note is found when an estimated note of the same pitch starts
within 50 ms (each note matched at most once). Prints precision, recall and F1
per file, the early copies (estimated notes found for no truth that start 50 to
200 ms before a truth note of their pitch) and the late slides (slid-into notes
whose pitch starts only 50 to 150 ms after the strike). Exits 1 when the slide
line at either level has a precision below 0.9 or any early copy. Not a test: it
needs fluidsynth and the real model.

Run with Debian's /usr/bin/python3 after scripts/setup and a build of the
transcription_eval target.
"""
import argparse
import os
import random
import sys

import mido

from transcription_eval import ROOT, SOUND_FONT, TOLERANCE_S, read_tsv, run, score, write_midi

# (pitch, beats) at 100 BPM: a walking line over E1..G2 with repeated notes.
WALK = [(28, 1), (31, 1), (33, 1), (35, 1), (36, 0.5), (36, 0.5), (38, 1), (40, 1), (43, 1),
        (41, 0.5), (40, 0.5), (38, 1), (33, 1), (31, 0.5), (33, 0.5), (35, 1), (28, 2)]
# (pitch, beats) at 120 BPM: eighth-note root-fifth figures.
ROOTS = [(p, 0.5) for p in [33, 40, 33, 40, 38, 45, 38, 45, 36, 43, 36, 43, 31, 38, 31, 38]]


# The slide line: seeded choices over E1..C3 at 100 BPM.
SLIDE_SEED = 11
SLIDE_NOTES = 48
SLIDE_COUNT = 4
SLIDE_SCALE = [28, 30, 31, 33, 35, 36, 38, 40, 42, 43, 45, 47, 48]
SLIDE_BEATS = [0.5, 0.5, 1.0, 1.0, 0.5, 1.5]
SLIDE_FROM = [2, 3, 5]  # semitones below the note a slide starts
SLIDE_S = 0.09  # the glide after the strike
SLIDE_STEPS = 12  # pitch-bend messages a glide
BEND_RANGE = 12  # semitones of a full pitch bend
REPEAT_CHANCE = 0.2
QUIET_DB = -24
LEAST_PRECISION = 0.9
COPY_LEAD_S = (0.05, 0.2)
LATE_SLIDE_S = (0.05, 0.15)


def line_notes(line, fraction):
    notes, beat = [], 0.0
    for pitch, beats in line:
        notes.append((beat + 0.5, pitch, beats, fraction))
        beat += beats
    return notes


def slide_line(seed=SLIDE_SEED):
    """(start beat, pitch, beats, semitones slid from or 0) of the seeded line."""
    rng = random.Random(seed)
    slides = set(rng.sample(range(4, SLIDE_NOTES - 2), SLIDE_COUNT))
    notes, beat, previous = [], 0.5, SLIDE_SCALE[3]
    for i in range(SLIDE_NOTES):
        beats = rng.choice(SLIDE_BEATS)
        pitch = previous if rng.random() < REPEAT_CHANCE else rng.choice(SLIDE_SCALE)
        notes.append((beat, pitch, beats, rng.choice(SLIDE_FROM) if i in slides else 0))
        previous = pitch
        beat += beats
    return notes


def write_slide_midi(path, notes, bpm, program, fraction=0.9):
    """As write_midi, each slid note starting with a bend of its slide and
    gliding to no bend. Returns the truth and the onsets of the slid notes."""
    ppq = 480
    mid = mido.MidiFile(ticks_per_beat=ppq)
    track = mido.MidiTrack()
    mid.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(bpm), time=0))
    track.append(mido.Message("program_change", program=program, time=0))
    for control, value in ((101, 0), (100, 0), (6, BEND_RANGE), (38, 0)):  # RPN 0: bend range
        track.append(mido.Message("control_change", control=control, value=value, time=0))
    tick_s = 60.0 / bpm / ppq
    events = []  # (tick, order at that tick, message)
    for start, pitch, beats, slide in notes:
        on = round(start * ppq)
        for step in range(SLIDE_STEPS + 1 if slide else 0):
            bend = round(-slide / BEND_RANGE * 8192 * (1 - step / SLIDE_STEPS))
            tick = on + round(step * SLIDE_S / SLIDE_STEPS / tick_s)
            events.append((tick, 1 if step == 0 else 3, mido.Message("pitchwheel", pitch=max(bend, -8192))))
        events.append((on, 2, mido.Message("note_on", note=pitch, velocity=96)))
        events.append((on + round(beats * fraction * ppq), 0, mido.Message("note_off", note=pitch, velocity=0)))
    now = 0
    for tick, _, message in sorted(events, key=lambda e: (e[0], e[1])):
        message.time = tick - now
        now = tick
        track.append(message)
    mid.save(path)
    seconds = 60.0 / bpm
    truth = sorted((start * seconds, pitch) for start, pitch, _, _ in notes)
    slid = [(start * seconds, pitch) for start, pitch, _, slide in notes if slide]
    return truth, slid


def early_copies(truth, estimate):
    """Estimated notes found for no truth that start shortly before a truth note
    of their pitch."""
    found = [e for e in estimate
             if not any(p == e[1] and abs(t - e[0]) <= TOLERANCE_S for t, p in truth)]
    return sum(1 for e, q in found
               if any(p == q and COPY_LEAD_S[0] < t - e <= COPY_LEAD_S[1] for t, p in truth))


def late_slides(slid, estimate):
    """Slid notes whose pitch starts only after the strike, and none near it."""
    late = 0
    for t, p in slid:
        starts = [e - t for e, q in estimate if q == p]
        if not any(abs(d) <= TOLERANCE_S for d in starts) and \
                any(LATE_SLIDE_S[0] < d <= LATE_SLIDE_S[1] for d in starts):
            late += 1
    return late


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
    rows, failures = [], []

    def transcribe(name, wav):
        said = run([tool, "grumbolt", wav, wav + ".grumbolt.tsv"], env)
        print(f"{name}: " + "; ".join(said.strip().splitlines()))
        return read_tsv(wav + ".grumbolt.tsv")

    for name, notes, bpm, program in pieces:
        base = os.path.join(args.work, name)
        truth = write_midi(base + ".mid", notes, bpm, program)
        run(["fluidsynth", "-ni", "-q", "-g", "0.8", "-r", "44100", "-F", base + ".wav", SOUND_FONT,
             base + ".mid"])
        found = transcribe(name, base + ".wav")
        rows.append((name, len(truth)) + score(truth, found) + (early_copies(truth, found), None))

    base = os.path.join(args.work, "slides-finger")
    truth, slid = write_slide_midi(base + ".mid", slide_line(), 100, 33)
    run(["fluidsynth", "-ni", "-q", "-g", "0.8", "-r", "44100", "-F", base + ".wav", SOUND_FONT,
         base + ".mid"])
    run(["sox", base + ".wav", "-b", "32", "-e", "floating-point", base + "-24.wav", "vol",
         "%ddB" % QUIET_DB])
    for name, wav in (("slides-finger", base + ".wav"), ("slides-finger -24 dB", base + "-24.wav")):
        found = transcribe(name, wav)
        row = (name, len(truth)) + score(truth, found) + (early_copies(truth, found),
                                                           late_slides(slid, found))
        rows.append(row)
        precision, copies = row[2], row[6]
        if precision < LEAST_PRECISION or copies > 0:
            failures.append(f"{name}: precision {precision:.3f} (at least {LEAST_PRECISION}), "
                            f"{copies} early copies (none)")

    print()
    print(f"{'file':<20} {'truth':>5} {'found':>5} {'prec':>6} {'recall':>6} {'F1':>6} "
          f"{'copies':>6} {'late slides':>11}")
    for name, n, p, r, f1, found, copies, late in rows:
        late_text = "" if late is None else f"{late} of {SLIDE_COUNT}"
        print(f"{name:<20} {n:>5} {found:>5} {p:>6.3f} {r:>6.3f} {f1:>6.3f} {copies:>6} "
              f"{late_text:>11}")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (RuntimeError, OSError, ValueError) as error:
        print(f"bass_transcription_eval: {error}", file=sys.stderr)
        sys.exit(1)
