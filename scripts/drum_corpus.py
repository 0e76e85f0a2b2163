#!/usr/bin/python3
"""Renders the drum transcription corpus: seeded General MIDI drum grooves played
by the drum kits of the Debian sound fonts through fluidsynth.

    scripts/drum_corpus.py OUT_DIR [--seed N] [--kits all|tuning|held-out|derived]

Ten styles (a straight-eighths rock groove at 100 BPM, a sixteenth-note funk
groove with ghost snares at 96 BPM, a triplet half-time groove at 136 BPM,
sixteenth-note kick pairs at 120 BPM, whose second kicks sound inside the first
ones' decay, the rock groove with tom fills ending on a crash, a swung ride pattern
with the hi-hat pedal, a 12/8 shuffle at 76 BPM, a jazz ride groove with the pedal
hat on 2 and 4 and a feathered kick, metal with a sixteenth-note double kick at 180
BPM, and four-on-the-floor with a backbeat and open offbeat hats), each played by
every kit. Every piece is written as
  OUT_DIR/<kit>/<style>.mid   the performance (channel 10, or 1 for a melodic kit)
  OUT_DIR/<kit>/<style>.wav   the render at 44.1 kHz, 24-bit, peak -6 dBFS
  OUT_DIR/<kit>/<style>.json  the truth: tempo and every hit (ms, GM note, velocity)
plus OUT_DIR/corpus.json listing the pieces. Sound-font kits are rendered by
fluidsynth; the multi-sampled Hydrogen kits (WAV/FLAC samples in velocity
layers, described by a drumkit.xml) by this script itself (see render_sampled), with
the hi-hat's articulations choking each other as a real hi-hat does. The "tuning" kits
(the constants are read from these) are those of fluid-soundfont-gm and
musescore-general-soundfont, the two miked AVL kits of avldrums.lv2-soundfont (which
scripts/setup unpacks into resources/sound-fonts) and eight hydrogen kits of
hydrogen-drumkits and hydrogen-data (three of them electronic); the
"held-out" kits (timgm6mb-soundfont and four other hydrogen kits, acoustic and
electronic) are kept apart to check that measured constants carry over to kits they
were not read from. The "derived" kits are made of the tuning kits' own samples
(pieces those kits leave unplayed, kits mixed from several, retuned, through a bus
compressor and a room, mixed out of balance or recorded otherwise: see DERIVED_KITS), rendered apart so that "all" stays the corpus
the figures were measured on. A kit that lacks a piece a style plays (a pedal hat, a ride,
toms) plays the nearest piece it has, and the truth names what was played; with no
such piece the hits are left out of the performance and the truth alike. Kits that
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
import xml.etree.ElementTree as ET

import mido
import numpy as np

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
# The AVL kits have four pieces: one rack tom (key 45) and one floor tom (41 and 43);
# their keys 47, 48 and 50 play the rack tom's rim, a hi-hat swish and a crash. A fill
# plays the drum it names on the two toms they have (the truth names them).
AVL_TOMS = {50: 45, 48: 45, 47: 45, 45: 45, 43: 43, 41: 41}
KIT_NOTES = {"avl-black-pearl": AVL_TOMS, "avl-red-zeppelin": AVL_TOMS}

KICK, SNARE, CLOSED_HAT, OPEN_HAT, PEDAL_HAT, CRASH, RIDE = 36, 38, 42, 46, 44, 49, 51
LOW_TOM, MID_TOM, HIGH_TOM = 45, 47, 50
HI_HAT = (CLOSED_HAT, PEDAL_HAT, OPEN_HAT)

# The multi-sampled Hydrogen kits: for each GM note a style plays, the
# kit's instrument that plays it and the GM note the truth then names (None: the kit
# has no such piece, and the hit is left out).
HYDROGEN = "/usr/share/hydrogen/data/drumkits"
SAMPLED_KITS = {
    "millo2": ("Millo_MultiLayered2", {
        KICK: "Kick", SNARE: "Snare Rock", CLOSED_HAT: "Closed HH", PEDAL_HAT: "Pedal HH",
        OPEN_HAT: "Open HH", CRASH: "Crash", RIDE: "Ride Rock", LOW_TOM: "Tom Low",
        MID_TOM: "Tom Mid", HIGH_TOM: "Tom Hi"}),
    "millo1": ("Millo-Drums_v.1", {
        KICK: "Kick", SNARE: "Snare Rock", CLOSED_HAT: "Closed HH", PEDAL_HAT: "Pedal HH",
        OPEN_HAT: "Open HH", CRASH: "Crash", RIDE: "Ride Rock", LOW_TOM: "Tom Low",
        MID_TOM: "Tom Mid", HIGH_TOM: "Tom Hi"}),
    "millo3": ("Millo_MultiLayered3", {
        KICK: "Kick", SNARE: "Snare Rock", CLOSED_HAT: "Closed HH", PEDAL_HAT: "Pedal HH",
        OPEN_HAT: "Open HH", CRASH: "Crash", RIDE: "Ride Jazz", LOW_TOM: "Tom Low",
        MID_TOM: "Tom Mid", HIGH_TOM: "Tom Hi"}),
    "colombo": ("ColomboAcousticDrumkit", {
        KICK: "BassDrum", SNARE: "Snare1", CLOSED_HAT: "Closed HH", PEDAL_HAT: "Pedal HH",
        OPEN_HAT: "Open HH", CRASH: "crash16inch", RIDE: "ride-crash20inch", LOW_TOM: "Tom Low",
        MID_TOM: "Tom Mid", HIGH_TOM: "Tom Hi"}),
    "audiophob": ("Audiophob", {
        KICK: "Kick", SNARE: "Snare Rock", CLOSED_HAT: "Closed HH", PEDAL_HAT: "Pedal HH",
        OPEN_HAT: "Open HH", CRASH: "Crash", RIDE: "Ride Jazz", LOW_TOM: "Tom Low",
        MID_TOM: "Tom Mid", HIGH_TOM: "Tom Hi"}),
    "electric-empire": ("ElectricEmpireKit", {
        KICK: "Kick Hard 1", SNARE: "Snare 1", CLOSED_HAT: "Hat Closed Bs", PEDAL_HAT: None,
        OPEN_HAT: "Hat Op Dirty", CRASH: None, RIDE: None, LOW_TOM: "Drum 1", MID_TOM: None,
        HIGH_TOM: None}),
    "forzee": ("ForzeeStereo", {
        KICK: 'Kick (Tama Superstar 22")', SNARE: "Snare (Pearl Free Floating Maple 14x3.5)",
        CLOSED_HAT: 'Hi-Hat Closed (Paiste Alpha Metal edge 14")',
        PEDAL_HAT: 'Hi-Hat Pedal (Paiste Alpha Metal edge 14")',
        OPEN_HAT: 'Hi-Hat Open (Paiste Alpha Metal edge 14")', CRASH: None,
        RIDE: 'Ride (Custom, Zagrebin 22")', LOW_TOM: 'Tom Low (Tama Superstar 16")',
        MID_TOM: 'Tom Mid (Tama Superstar 13")', HIGH_TOM: 'Tom High (Tama Superstar 12")'}),
    "bja-pacific": ("BJA_Pacific", {
        KICK: "BassDrum", SNARE: "Snare", CLOSED_HAT: "Hi Hat Closed", PEDAL_HAT: None,
        OPEN_HAT: "Hi Hat Opened", CRASH: "Crash Left", RIDE: "Ride", LOW_TOM: "Floor Tom",
        MID_TOM: "Tom", HIGH_TOM: "Tom"}),
    "hard-electro": ("HardElectro1", {
        KICK: "Kick 1", SNARE: "Snare", CLOSED_HAT: "Closed HH 1", PEDAL_HAT: None,
        OPEN_HAT: "Open HH", CRASH: None, RIDE: None, LOW_TOM: None, MID_TOM: None,
        HIGH_TOM: None}),
    "varibreaks": ("VariBreaks", {
        KICK: "VariBreaks Kick 1", SNARE: "VariBreaks Snare 1", CLOSED_HAT: "VariBreaks Hat 1 Cl",
        PEDAL_HAT: "VariBreaks Hat 1 Pd", OPEN_HAT: "VariBreaks Hat 1 Op", CRASH: None,
        RIDE: None, LOW_TOM: "VariBreaks Tom Low", MID_TOM: "VariBreaks Tom Mid",
        HIGH_TOM: "VariBreaks Tom Hi"}),
    "gmrock": ("GMRockKit", {
        KICK: "Kick", SNARE: "Snare", CLOSED_HAT: "Hat Closed", PEDAL_HAT: "Hat Pedal",
        OPEN_HAT: "Hat Open", CRASH: "Crash", RIDE: "Ride", LOW_TOM: "Floor Tom",
        MID_TOM: "Tom 2", HIGH_TOM: "Tom 1"}),
    "tr808": ("TR808EmulationKit", {
        KICK: "Kick Long", SNARE: "Snare 1", CLOSED_HAT: "Closed Hat", PEDAL_HAT: "Pedal Hat",
        OPEN_HAT: "Open Hat", CRASH: "Cymbal", RIDE: None, LOW_TOM: "Tom Low",
        MID_TOM: "Tom Mid", HIGH_TOM: "Tom Hi"}),
}
# A missing piece is played by the nearest one the kit has (None: left out).
STAND_INS = {PEDAL_HAT: CLOSED_HAT, CRASH: RIDE, RIDE: CRASH}
# Fill toms of other sizes play the nearest of the three tom sizes.
TOM_SIZES = {41: LOW_TOM, 43: LOW_TOM, 45: LOW_TOM, 47: MID_TOM, 48: MID_TOM, 50: HIGH_TOM}

# (kit source, program) of each kit; programs are the GM/GS kit numbers of a sound
# font, 0 for a sampled kit. hydrogen-drumkits' rumpf kit is left out: its samples are
# slices of recorded beats (several hold a second stroke 50-100 ms in, and its toms and
# ride are low booms), so its truth would not name what sounds.
TUNING_KITS = [(sf, p) for sf in ("fluidr3", "musescore") for p in (0, 8, 16, 24, 25, 32, 40)] + [
    ("avl-black-pearl", 0), ("avl-red-zeppelin", 0), ("millo2", 0), ("colombo", 0),
    ("audiophob", 0), ("electric-empire", 0), ("millo1", 0), ("millo3", 0), ("gmrock", 0),
    ("tr808", 0)]
HELD_OUT_KITS = [("timgm6mb", 0), ("forzee", 0), ("bja-pacific", 0), ("hard-electro", 0),
                 ("varibreaks", 0)]
# Kits made of the tuning kits' own samples, to read the constants on sounds the kits
# above leave out: pieces of a hydrogen tuning kit the kit as played leaves unused (other
# kicks and snares, a hand clap on the backbeat, a rimshot), a kit mixed from several
# kits' pieces, kits retuned (their samples played faster or slower, as a drummer tunes
# the heads), a kit through bus compression and a room, a kick with its beater click
# boosted, mixes out of balance and whole mixes recorded otherwise. A piece is (sampled kit, instrument, speed, sox effects on its samples); a
# kit's second member is the sox effects on its whole mix. Every sample is a tuning
# kit's, so these are tuning kits too (`--kits derived`).
def _pieces(kit, changed=None, speed=1, effects=()):
    out = {note: (kit, name, speed, effects) if name else None
           for note, name in SAMPLED_KITS[kit][1].items()}
    out.update(changed or {})
    return out


EE, TR, GM = "electric-empire", "tr808", "gmrock"
DERIVED_KITS = {
    "ee-power": (_pieces(EE, {KICK: (EE, "Kick Power", 1, ()), SNARE: (EE, "Snare 2", 1, ()),
                              CLOSED_HAT: (EE, "Hat Closed Dirty", 1, ()),
                              OPEN_HAT: (EE, "Hat Op Phaser", 1, ()), LOW_TOM: (EE, "Drum 2", 1, ())}), ()),
    "ee-clap": (_pieces(EE, {KICK: (EE, "Kick Dist", 1, ()), SNARE: (EE, "Clap Hard", 1, ())}), ()),
    "ee-stomp": (_pieces(EE, {KICK: (EE, "Kick Stomp", 1, ()), SNARE: (EE, "Snare 3", 1, ()),
                              CLOSED_HAT: (EE, "Hat Low", 1, ())}), ()),
    "tr808-short": (_pieces(TR, {KICK: (TR, "Kick Short", 1, ()), SNARE: (TR, "Snare 2", 1, ())}), ()),
    "millo1-jazz": (_pieces("millo1", {SNARE: ("millo1", "Snare Jazz", 1, ()),
                                       RIDE: ("millo1", "Ride Jazz", 1, ()),
                                       CRASH: ("millo1", "Crash Jazz", 1, ())}), ()),
    "gmrock-rim": (_pieces(GM, {SNARE: (GM, "Snare Rimshot", 1, ()), RIDE: (GM, "Ride 2", 1, ())}), ()),
    "colombo-rock": (_pieces("colombo", {SNARE: ("colombo", "Snare Rock", 1, ()),
                                         CRASH: ("colombo", "crash20inch--2", 1, ())}), ()),
    "mixed-au-m2-gm": ({
        KICK: ("audiophob", "Kick", 0.9, ()), SNARE: ("millo2", "Snare Jazz", 1, ()),
        CLOSED_HAT: (GM, "Hat Closed", 1, ()), PEDAL_HAT: (GM, "Hat Pedal", 1, ()),
        OPEN_HAT: (GM, "Hat Semi-Open", 1, ()), CRASH: ("colombo", "crash16inch", 1, ()),
        RIDE: ("millo3", "Ride Jazz", 1, ()), LOW_TOM: ("audiophob", "Tom Low", 1, ()),
        MID_TOM: ("audiophob", "Tom Mid", 1, ()), HIGH_TOM: ("audiophob", "Tom Hi", 1, ())}, ()),
    "colombo-down": (_pieces("colombo", speed=0.89), ()),
    "millo3-up": (_pieces("millo3", speed=1.12), ()),
    "millo2-bus": (_pieces("millo2"), ("compand", "0.003,0.15", "6:-30,-30,-12,-16,0,-10", "0", "-90",
                                       "0.01", "reverb", "25", "50", "60")),
    "audiophob-click": (_pieces("audiophob", {KICK: ("audiophob", "Kick", 1,
                                                     ("treble", "9", "3500", "bass", "-3"))}), ()),
    # mixes out of balance: a snare miked low under the kick, a kick far over the kit
    "colombo-snare-low": (_pieces("colombo", {SNARE: ("colombo", "Snare1", 1, ("gain", "-9"))}), ()),
    "millo1-kick-heavy": (_pieces("millo1", {KICK: ("millo1", "Kick", 1, ())}, effects=("gain", "-8")), ()),
    # heads tuned apart: a deep snare, a tight high kick
    "millo2-snare-down": (_pieces("millo2", {SNARE: ("millo2", "Snare Rock", 0.8, ())}), ()),
    "audiophob-kick-up": (_pieces("audiophob", {KICK: ("audiophob", "Kick", 1.3, ())}), ()),
    # whole mixes recorded or processed otherwise: a big room, a dark or a thin recording,
    # a saturated electronic kit, a boomy 808
    "colombo-room": (_pieces("colombo"), ("reverb", "70", "40", "100")),
    "millo3-dull": (_pieces("millo3"), ("lowpass", "3500")),
    "gmrock-thin": (_pieces(GM), ("highpass", "150")),
    "ee-drive": (_pieces(EE), ("overdrive", "12")),
    "tr808-boom": (_pieces(TR), ("bass", "8", "70")),
}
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


def shuffle(rng):
    """A 12/8 shuffle at 76 BPM: hats on every triplet eighth (the beats accented),
    kicks on 1 and 3 (and sometimes the last triplet of 2), snares on 2 and 4."""
    hits = []
    for bar in range(BARS):
        b = 4.0 * bar
        if bar == 0:
            hits.append((b, CRASH, 106))
        for i in range(12):
            if not (bar == 0 and i == 0):
                hits.append((b + i / 3.0, CLOSED_HAT, (88 if i % 3 == 0 else 62) + rng.uniform(-6, 6)))
        hits.append((b + 1.0, SNARE, 106 + rng.uniform(-6, 6)))
        hits.append((b + 3.0, SNARE, 106 + rng.uniform(-6, 6)))
        hits.append((b, KICK, 106 + rng.uniform(-6, 6)))
        hits.append((b + 2.0, KICK, 100 + rng.uniform(-6, 6)))
        if rng.random() < 0.5:
            hits.append((b + 1.0 + 2.0 / 3.0, KICK, 88 + rng.uniform(-6, 6)))
    return 76.0, humanize(rng, hits, 3.0, 76.0)


def jazz(rng):
    """A jazz ride groove at 144 BPM: the ride's spang-a-lang (every beat and the swung
    upbeats of 2 and 4), the hi-hat pedal on 2 and 4, a feathered kick on every beat
    (velocity 35-55) and snare comping on swung upbeats."""
    hits = []
    for bar in range(BARS):
        b = 4.0 * bar
        for beat in range(4):
            hits.append((b + beat, RIDE, 88 + rng.uniform(-8, 8)))
            if beat in (1, 3):
                hits.append((b + beat + 2.0 / 3.0, RIDE, 72 + rng.uniform(-8, 8)))
                hits.append((b + beat, PEDAL_HAT, 78 + rng.uniform(-6, 6)))
            hits.append((b + beat, KICK, rng.uniform(35, 55)))
        for beat in range(4):
            if rng.random() < 0.3:
                hits.append((b + beat + 2.0 / 3.0, SNARE, 64 + rng.uniform(-10, 10)))
    return 144.0, humanize(rng, hits, 3.0, 144.0)


def metal(rng):
    """Metal at 180 BPM: a sixteenth-note double kick throughout (83 ms apart), the
    snare on 2 and 4 struck with a kick, eighth-note closed hats and a crash with the
    kick on every bar's first beat."""
    hits = []
    for bar in range(BARS):
        b = 4.0 * bar
        hits.append((b, CRASH, 110))
        for i in range(16):
            hits.append((b + 0.25 * i, KICK, 100 + rng.uniform(-8, 8)))
        for i in range(1, 8):
            hits.append((b + 0.5 * i, CLOSED_HAT, (90 if i % 2 == 0 else 76) + rng.uniform(-6, 6)))
        hits.append((b + 1.0, SNARE, 112 + rng.uniform(-6, 6)))
        hits.append((b + 3.0, SNARE, 112 + rng.uniform(-6, 6)))
    return 180.0, humanize(rng, hits, 2.0, 180.0)


def four_on_the_floor(rng):
    """Four-on-the-floor at 124 BPM: a kick on every beat, the backbeat snare on 2 and
    4 struck with its kick, closed hats on the beats and open hats on the offbeats
    (each closed by the next closed hat)."""
    hits = []
    for bar in range(BARS):
        b = 4.0 * bar
        if bar == 0:
            hits.append((b, CRASH, 104))
        for beat in range(4):
            hits.append((b + beat, KICK, 106 + rng.uniform(-6, 6)))
            if not (bar == 0 and beat == 0):
                hits.append((b + beat, CLOSED_HAT, 70 + rng.uniform(-6, 6)))
            hits.append((b + beat + 0.5, OPEN_HAT, 86 + rng.uniform(-6, 6)))
        hits.append((b + 1.0, SNARE, 104 + rng.uniform(-6, 6)))
        hits.append((b + 3.0, SNARE, 104 + rng.uniform(-6, 6)))
    return 124.0, humanize(rng, hits, 2.0, 124.0)


STYLES = {"rock": rock, "funk": funk, "triplet": triplet_half_time, "doubles": double_kick,
          "fills": tom_fills, "ride": ride_swing, "shuffle": shuffle, "jazz": jazz,
          "metal": metal, "four": four_on_the_floor}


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


def decoded(path, speed=1, effects=(), cache={}):
    """A sample file as mono float32 at 44.1 kHz (sox decodes WAV and FLAC and
    converts the rate), played at `speed` through the sox `effects` (a derived kit's
    piece: processed into a 24-bit mono file first, as a kit's own sample would be)."""
    key = (path, speed, tuple(effects))
    if key not in cache:
        source = path
        if speed != 1 or effects:
            chain = (["speed", str(speed)] if speed != 1 else []) + list(effects) + ["rate", "44100"]
            source = subprocess.run(["sox", "-V1", path, "-c", "1", "-b", "24", "-t", "wav", "-"] + chain,
                                    check=True, capture_output=True).stdout
        raw = subprocess.run(["sox", "-V1"] + (["-t", "wav", "-"] if source is not path else [path])
                             + ["-t", "f32", "-r", "44100", "-c", "1", "-"],
                             check=True, capture_output=True,
                             input=None if source is path else source).stdout
        cache[key] = np.frombuffer(raw, dtype=np.float32)
    return cache[key]


def sampled_kit(folder):
    """The instruments of a hydrogen drumkit.xml by name: (gain, mute group, layers),
    each layer (least velocity, most velocity, gain, sample path)."""
    root = ET.parse(os.path.join(folder, "drumkit.xml")).getroot()
    ns = root.tag.split("}")[0] + "}" if root.tag.startswith("{") else ""
    kit = {}
    for ins in root.iter(ns + "instrument"):
        name = ins.findtext(ns + "name")
        gain = float(ins.findtext(ns + "gain") or 1) * float(ins.findtext(ns + "volume") or 1)
        group = int(ins.findtext(ns + "muteGroup") or -1)
        layers = [(float(l.findtext(ns + "min")), float(l.findtext(ns + "max")),
                   float(l.findtext(ns + "gain") or 1), os.path.join(folder, l.findtext(ns + "filename")))
                  for l in ins.iter(ns + "layer")]
        if not layers and ins.findtext(ns + "filename"):
            layers = [(0.0, 1.0, 1.0, os.path.join(folder, ins.findtext(ns + "filename")))]
        if name and layers:
            kit[name] = (gain, group, layers)
    return kit


def kit_instruments(kit_name):
    """{GM note: (gain, mute group, layers)} of a sampled or a derived kit; a derived
    kit's layers name (sample path, speed, sox effects) and take no mute group."""
    if kit_name in SAMPLED_KITS:
        folder, pieces = SAMPLED_KITS[kit_name]
        kit = sampled_kit(os.path.join(HYDROGEN, folder))
        return {note: kit[name] for note, name in pieces.items() if name}
    out = {}
    for note, piece in DERIVED_KITS[kit_name][0].items():
        if piece:
            source, name, speed, effects = piece
            gain, _, layers = sampled_kit(os.path.join(HYDROGEN, SAMPLED_KITS[source][0]))[name]
            out[note] = (gain, -1, [(lo, hi, g, (path, speed, effects)) for lo, hi, g, path in layers])
    return out


def sampled_note(pieces, note):
    """The GM note a sampled kit plays for `note` (its stand-in, or None)."""
    note = TOM_SIZES.get(note, note)
    if pieces.get(note) is None:
        note = STAND_INS.get(note)
    return note if note is not None and pieces.get(note) is not None else None


def render_sampled(kit_name, hits, wav):
    """Plays `hits` (ms, GM note, velocity) on a hydrogen kit, as Hydrogen does: the
    velocity layer holding velocity / 127, scaled by the velocity, the layer's and the
    instrument's gain; a hi-hat stroke (closed, pedal, open) chokes the hi-hat still
    ringing, and an instrument's mute group its other members, in 5 ms. Written at
    44.1 kHz, 24-bit, peak -6 dBFS."""
    instruments = kit_instruments(kit_name)
    rate = 44100
    end = int((max(ms for ms, _, _ in hits) / 1000.0 + 3.0) * rate)
    out = np.zeros(end, dtype=np.float64)
    voices = []  # (start, stop, samples, gain, choke group)
    fade = int(0.005 * rate)
    for ms, note, vel in sorted(hits):
        gain, group, layers = instruments[note]
        v = vel / 127.0
        layer = next((l for l in layers if l[0] <= v <= l[1]), layers[-1])
        x = decoded(*layer[3]) if isinstance(layer[3], tuple) else decoded(layer[3])
        start = int(round(ms / 1000.0 * rate))
        choke = "hat" if note in HI_HAT else (group if group >= 0 else None)
        if choke is not None:
            for i, (s0, s1, sx, sg, sc) in enumerate(voices):
                if sc == choke and s1 > start:
                    voices[i] = (s0, min(s1, start + fade), sx, sg, sc)
        voices.append((start, min(end, start + len(x)), x, v * layer[2] * gain, choke))
    for s0, s1, x, g, _ in voices:
        n = max(0, min(s1, s0 + len(x), end) - s0)
        seg = x[:n].astype(np.float64) * g
        full = min(len(x), end - s0)
        if n < full:  # choked: fade out over the last 5 ms
            k = min(fade, n)
            seg[n - k:] *= np.linspace(1.0, 0.0, k)
        out[s0:s0 + n] += seg
    peak = float(np.max(np.abs(out))) or 1.0
    out *= 10 ** (-6 / 20.0) / peak
    raw = wav + ".raw.f32"
    out.astype(np.float32).tofile(raw)
    tmp = wav + ".tmp.wav"
    subprocess.run(["sox", "-V1", "-t", "f32", "-r", str(rate), "-c", "1", raw, "-b", "24", tmp],
                   check=True)
    os.remove(raw)
    bus = DERIVED_KITS[kit_name][1] if kit_name in DERIVED_KITS else ()
    if bus:  # the whole mix through the kit's bus, brought back to -6 dBFS
        mixed = wav + ".bus.wav"
        subprocess.run(["sox", "-V1", tmp, "-b", "24", mixed] + list(bus) + ["gain", "-n", "-6"],
                       check=True)
        os.replace(mixed, tmp)
    os.replace(tmp, wav)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=262)
    ap.add_argument("--kits", choices=("all", "tuning", "held-out", "derived"), default="all")
    args = ap.parse_args()
    kits = {"all": TUNING_KITS + HELD_OUT_KITS, "tuning": TUNING_KITS,
            "held-out": HELD_OUT_KITS, "derived": [(k, 0) for k in DERIVED_KITS]}[args.kits]
    os.makedirs(args.out, exist_ok=True)
    pieces = []
    for sf, program in kits:
        sampled = sf in SAMPLED_KITS or sf in DERIVED_KITS
        if sf in DERIVED_KITS:
            needed = sorted({os.path.join(HYDROGEN, SAMPLED_KITS[piece[0]][0])
                             for piece in DERIVED_KITS[sf][0].values() if piece})
        else:
            needed = [os.path.join(HYDROGEN, SAMPLED_KITS[sf][0]) if sampled else SOUND_FONTS[sf]]
        missing = [path for path in needed if not os.path.exists(path)]
        if missing:
            print(f"skipped {sf}: {missing[0]} is not installed", file=sys.stderr)
            continue
        kit = f"{sf}-{program}"
        os.makedirs(os.path.join(args.out, kit), exist_ok=True)
        for name, style in STYLES.items():
            # one seed per style, so every kit plays the same performance
            rng = random.Random(f"{args.seed}-{name}")
            bpm, hits = style(rng)
            base = os.path.join(args.out, kit, name)
            if sampled:
                pieces_of = SAMPLED_KITS[sf][1] if sf in SAMPLED_KITS else DERIVED_KITS[sf][0]
                hits = [(ms, sampled_note(pieces_of, n), v) for ms, n, v in hits]
                hits = [h for h in hits if h[1] is not None]
            elif sf in KIT_NOTES:
                hits = [(ms, KIT_NOTES[sf].get(n, n), v) for ms, n, v in hits]
            hits = write_midi(base + ".mid", bpm, program, hits, 0 if sf in MELODIC_KITS else 9)
            if sampled:
                render_sampled(sf, hits, base + ".wav")
            else:
                render(SOUND_FONTS[sf], base + ".mid", base + ".wav")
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
