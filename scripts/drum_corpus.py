#!/usr/bin/python3
"""Renders the drum transcription corpus: seeded General MIDI drum grooves played
by the drum kits of the Debian sound fonts through fluidsynth.

    scripts/drum_corpus.py OUT_DIR [--seed N] [--kits all|tuning|held-out]

Six styles (a straight-eighths rock groove at 100 BPM, a sixteenth-note funk
groove with ghost snares at 96 BPM, a triplet half-time groove at 136 BPM,
sixteenth-note kick pairs at 120 BPM, whose second kicks sound inside the first
ones' decay, the rock groove with tom fills, the only style that plays toms, and a swung
ride pattern with the hi-hat pedal, the only one that plays the ride), each
played by several drum programs of each sound font. Every piece is written as
  OUT_DIR/<kit>/<style>.mid   the performance (channel 10, or 1 for a melodic kit)
  OUT_DIR/<kit>/<style>.wav   fluidsynth's render at 44.1 kHz, 24-bit, peak -6 dBFS
  OUT_DIR/<kit>/<style>.json  the truth: tempo and every hit (ms, GM note, velocity)
plus OUT_DIR/corpus.json listing the pieces. The "tuning" kits are those of
fluid-soundfont-gm and musescore-general-soundfont; the "held-out" kits
(timgm6mb-soundfont, and the AVL kits of avldrums.lv2-soundfont, which scripts/setup
unpacks into resources/sound-fonts) are kept apart to check that
measured constants carry over to kits they were not read from. Sound fonts that
are not installed are skipped with a line on stderr.

The variants the evaluation needs (other rates, lower levels) are made from the
44.1 kHz render by scripts/drum_eval.py with sox, so they hold the same
performance sample for sample.
"""

import argparse
import json
import os
import random
import subprocess
import sys

import mido

# The AVL kits' package is unpacked by scripts/setup, never installed (its LV2 folder
# without a manifest breaks Ardour).
UNPACKED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "sound-fonts")
SOUND_FONTS = {
    "fluidr3": "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "musescore": "/usr/share/sounds/sf3/MuseScore_General_Full.sf3",
    "timgm6mb": "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "avl-black-pearl": os.path.join(UNPACKED, "Black_Pearl_4_LV2.sf2"),
    "avl-red-zeppelin": os.path.join(UNPACKED, "Red_Zeppelin_4_LV2.sf2"),
}
# The AVL kits are melodic presets (bank 0) with GM drum keys: played on channel 1.
MELODIC_KITS = {"avl-black-pearl", "avl-red-zeppelin"}
# (sound font, drum program) of each kit; programs are the GM/GS kit numbers.
TUNING_KITS = [(sf, p) for sf in ("fluidr3", "musescore") for p in (0, 8, 16, 24, 25, 32)]
HELD_OUT_KITS = [("timgm6mb", 0), ("avl-black-pearl", 0), ("avl-red-zeppelin", 0)]

KICK, SNARE, CLOSED_HAT, OPEN_HAT, PEDAL_HAT, CRASH, RIDE = 36, 38, 42, 46, 44, 49, 51
TICKS = 480
BARS = 8


def humanize(rng, hits, spread_ms, bpm):
    """Hits as (beat, note, velocity) -> (ms, note, velocity), each time moved by a
    seeded error of at most spread_ms (never before 0)."""
    beat_ms = 60000.0 / bpm
    out = []
    for beat, note, vel in hits:
        ms = beat * beat_ms + 250.0
        if beat > 0:
            ms += rng.uniform(-spread_ms, spread_ms)
        out.append((max(ms, 0.0), note, max(1, min(127, int(round(vel))))))
    out.sort()
    return out


def rock(rng):
    hits = []
    for bar in range(BARS):
        b = 4.0 * bar
        if bar == 0:
            hits.append((b, CRASH, 110))
        for i in range(8):
            vel = (96 if i % 2 == 0 else 72) + rng.uniform(-8, 8)
            if not (bar == 0 and i == 0):
                hits.append((b + 0.5 * i, CLOSED_HAT, vel))
        hits.append((b + 1.0, SNARE, 104 + rng.uniform(-8, 8)))
        hits.append((b + 3.0, SNARE, 104 + rng.uniform(-8, 8)))
        hits.append((b, KICK, 108 + rng.uniform(-6, 6)))
        hits.append((b + 2.0, KICK, 104 + rng.uniform(-6, 6)))
        if rng.random() < 0.5:
            hits.append((b + 2.5, KICK, 92 + rng.uniform(-6, 6)))
    return 100.0, humanize(rng, hits, 4.0, 100.0)


def funk(rng):
    hits = []
    for bar in range(BARS):
        b = 4.0 * bar
        for i in range(16):
            accent = i % 4 == 0
            vel = (92 if accent else (74 if i % 2 == 0 else 58)) + rng.uniform(-6, 6)
            note = OPEN_HAT if (i == 14 and bar % 2 == 1) else CLOSED_HAT
            hits.append((b + 0.25 * i, note, vel))
        hits.append((b + 1.0, SNARE, 108 + rng.uniform(-6, 6)))
        hits.append((b + 3.0, SNARE, 108 + rng.uniform(-6, 6)))
        # ghost notes on sixteenths away from the backbeats and the kicks
        for pos in (0.75, 1.75, 2.25, 3.5):
            if rng.random() < 0.6:
                hits.append((b + pos, SNARE, 34 + rng.uniform(-6, 6)))
        for pos in (0.0, 1.5, 2.5):
            hits.append((b + pos, KICK, 102 + rng.uniform(-8, 8)))
        if rng.random() < 0.5:
            hits.append((b + 3.25, KICK, 90 + rng.uniform(-8, 8)))
    return 96.0, humanize(rng, hits, 3.0, 96.0)


def triplet_half_time(rng):
    hits = []
    for bar in range(BARS):
        b = 4.0 * bar
        if bar == 0:
            hits.append((b, CRASH, 108))
        for i in range(12):
            vel = (90 if i % 3 == 0 else 66) + rng.uniform(-6, 6)
            if not (bar == 0 and i == 0):
                hits.append((b + i / 3.0, CLOSED_HAT, vel))
        hits.append((b + 2.0, SNARE, 110 + rng.uniform(-6, 6)))  # half-time backbeat
        hits.append((b, KICK, 108 + rng.uniform(-6, 6)))
        hits.append((b + 2.0 / 3.0 + 1.0, KICK, 96 + rng.uniform(-6, 6)))
        if rng.random() < 0.6:
            hits.append((b + 3.0 + 2.0 / 3.0, SNARE, 38 + rng.uniform(-6, 6)))  # ghost
        if rng.random() < 0.5:
            hits.append((b + 3.0 + 1.0 / 3.0, KICK, 92 + rng.uniform(-6, 6)))
    return 136.0, humanize(rng, hits, 3.0, 136.0)


def double_kick(rng):
    """Eighth-note hats at 120 BPM with sixteenth-note kick pairs (125 ms apart):
    a second kick inside the first one's decay that must be kept."""
    hits = []
    for bar in range(BARS):
        b = 4.0 * bar
        for i in range(8):
            hits.append((b + 0.5 * i, CLOSED_HAT, (90 if i % 2 == 0 else 70) + rng.uniform(-6, 6)))
        hits.append((b + 1.0, SNARE, 104 + rng.uniform(-6, 6)))
        hits.append((b + 3.0, SNARE, 104 + rng.uniform(-6, 6)))
        for pos in (0.0, 0.25, 2.0, 2.25):
            hits.append((b + pos, KICK, 100 + rng.uniform(-8, 8)))
    return 120.0, humanize(rng, hits, 2.0, 120.0)


def tom_fills(rng):
    """The rock groove at 100 BPM with a sixteenth-note tom fill (high, mid, low and
    floor tom) over the last two beats of every second bar, ending on a crash."""
    hits = []
    for bar in range(BARS):
        b = 4.0 * bar
        fill = bar % 2 == 1
        if bar == 0 or (bar > 0 and bar % 2 == 0):
            hits.append((b, CRASH, 108))
        for i in range(8 if not fill else 4):
            if not (i == 0 and (bar == 0 or bar % 2 == 0)):
                hits.append((b + 0.5 * i, CLOSED_HAT, (94 if i % 2 == 0 else 70) + rng.uniform(-8, 8)))
        hits.append((b + 1.0, SNARE, 104 + rng.uniform(-8, 8)))
        hits.append((b, KICK, 108 + rng.uniform(-6, 6)))
        if fill:
            for k, tom in enumerate((50, 50, 48, 47, 45, 45, 43, 41)):
                hits.append((b + 2.0 + 0.25 * k, tom, 100 + rng.uniform(-8, 8)))
        else:
            hits.append((b + 2.0, KICK, 104 + rng.uniform(-6, 6)))
            hits.append((b + 3.0, SNARE, 104 + rng.uniform(-8, 8)))
    return 100.0, humanize(rng, hits, 3.0, 100.0)


def ride_swing(rng):
    """A swung ride pattern at 132 BPM: ride on every beat and the swung upbeats of
    2 and 4, the hi-hat pedal on 2 and 4, a feathered kick, a snare comp."""
    hits = []
    for bar in range(BARS):
        b = 4.0 * bar
        for beat in range(4):
            hits.append((b + beat, RIDE, 92 + rng.uniform(-8, 8)))
            if beat in (1, 3):
                hits.append((b + beat + 2.0 / 3.0, RIDE, 76 + rng.uniform(-8, 8)))
                hits.append((b + beat, PEDAL_HAT, 80 + rng.uniform(-6, 6)))
            hits.append((b + beat, KICK, 70 + rng.uniform(-6, 6)))
        hits.append((b + 3.0 + 2.0 / 3.0, SNARE, 96 + rng.uniform(-8, 8)))
    return 132.0, humanize(rng, hits, 3.0, 132.0)


STYLES = {"rock": rock, "funk": funk, "triplet": triplet_half_time, "doubles": double_kick,
          "fills": tom_fills, "ride": ride_swing}


def write_midi(path, bpm, program, hits, channel=9):
    mid = mido.MidiFile(ticks_per_beat=TICKS)
    track = mido.MidiTrack()
    mid.tracks.append(track)
    tempo = mido.bpm2tempo(bpm)
    track.append(mido.MetaMessage("set_tempo", tempo=tempo, time=0))
    track.append(mido.Message("program_change", channel=channel, program=program, time=0))
    ms_per_tick = tempo / 1000.0 / TICKS
    events = []
    for ms, note, vel in hits:
        on = int(round(ms / ms_per_tick))
        events.append((on, 1, note, vel))
        events.append((on + TICKS // 8, 0, note, 0))
    events.append((int(round((max(h[0] for h in hits) + 2500.0) / ms_per_tick)), 0, None, 0))
    events.sort()
    now = 0
    for tick, kind, note, vel in events:
        if note is None:
            track.append(mido.MetaMessage("end_of_track", time=tick - now))
        else:
            msg = "note_on" if kind else "note_off"
            track.append(mido.Message(msg, channel=channel, note=note, velocity=vel, time=tick - now))
        now = tick
    tmp = path + ".tmp"
    mid.save(tmp)
    os.replace(tmp, path)
    # the times the file really holds (tick rounding)
    return [(round(int(round(ms / ms_per_tick)) * ms_per_tick, 3), n, v) for ms, n, v in hits]


def render(sound_font, midi, wav):
    raw = wav + ".raw.wav"
    subprocess.run(["fluidsynth", "-ni", "-q", "-r", "44100", "-O", "float", "-g", "0.5",
                    "-F", raw, sound_font, midi], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    tmp = wav + ".tmp.wav"
    subprocess.run(["sox", "-V1", raw, "-b", "24", tmp, "remix", "-", "gain", "-n", "-6"],
                   check=True)
    os.remove(raw)
    os.replace(tmp, wav)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=262)
    ap.add_argument("--kits", choices=("all", "tuning", "held-out"), default="all")
    args = ap.parse_args()
    kits = {"all": TUNING_KITS + HELD_OUT_KITS, "tuning": TUNING_KITS,
            "held-out": HELD_OUT_KITS}[args.kits]
    os.makedirs(args.out, exist_ok=True)
    pieces = []
    for sf, program in kits:
        path = SOUND_FONTS[sf]
        if not os.path.exists(path):
            print(f"skipped {sf}: {path} is not installed", file=sys.stderr)
            continue
        kit = f"{sf}-{program}"
        os.makedirs(os.path.join(args.out, kit), exist_ok=True)
        for name, style in STYLES.items():
            # one seed per style, so every kit plays the same performance
            rng = random.Random(f"{args.seed}-{name}")
            bpm, hits = style(rng)
            base = os.path.join(args.out, kit, name)
            hits = write_midi(base + ".mid", bpm, program, hits, 0 if sf in MELODIC_KITS else 9)
            render(path, base + ".mid", base + ".wav")
            truth = {"kit": kit, "style": name, "bpm": bpm,
                     "held_out": (sf, program) in HELD_OUT_KITS,
                     "hits": [{"ms": ms, "note": n, "velocity": v} for ms, n, v in hits]}
            with open(base + ".json.tmp", "w") as f:
                json.dump(truth, f, indent=1)
            os.replace(base + ".json.tmp", base + ".json")
            pieces.append({"kit": kit, "style": name, "wav": os.path.join(kit, name + ".wav"),
                           "truth": os.path.join(kit, name + ".json"),
                           "held_out": truth["held_out"]})
            print(f"{kit}/{name}: {len(hits)} hits")
    with open(os.path.join(args.out, "corpus.json.tmp"), "w") as f:
        json.dump({"seed": args.seed, "pieces": pieces}, f, indent=1)
    os.replace(os.path.join(args.out, "corpus.json.tmp"), os.path.join(args.out, "corpus.json"))


if __name__ == "__main__":
    main()
