#!/usr/bin/python3
"""Writes the chord evaluation songs as General MIDI files and their truth.

Each song is a chord progression played by one chord instrument (with a bass
line and, for the drum-led songs, a drum kit) in a known key, metre and tempo.
`songs.json` beside the MIDI files lists, per song, its key, tempo, metre, the
instrument family and every chord with its start and end in seconds.

Usage: make_songs.py [OUT_DIR]   (default: the folder of this script)
"""

import json
import os
import sys

import mido

TPQ = 480
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
FLAT = {"Db": 1, "Eb": 3, "Gb": 6, "Ab": 8, "Bb": 10}
QUALITIES = {"": [0, 4, 7], "m": [0, 3, 7], "7": [0, 4, 7, 10], "maj7": [0, 4, 7, 11],
             "m7": [0, 3, 7, 10]}

# General MIDI programs (0-based) of the chord instruments.
PROGRAMS = {"piano": 0, "clean_guitar": 27, "overdriven_guitar": 29, "brass": 61,
            "accordion": 21, "organ": 16, "strings": 48}


def parse_chord(text):
    if len(text) > 1 and text[:2] in FLAT:
        root, rest = FLAT[text[:2]], text[2:]
    elif len(text) > 1 and text[1] == "#":
        root, rest = (NAMES.index(text[0]) + 1) % 12, text[2:]
    else:
        root, rest = NAMES.index(text[0]), text[1:]
    return root, rest


def voicing(root, quality, centre=62):
    """Close-position chord tones around `centre`, the root as low as it fits."""
    low = 55 + ((root - 55) % 12)  # root between G3 and F#4
    if low > centre:
        low -= 12
    return [low + i for i in QUALITIES[quality]]


class Song:
    def __init__(self, name, key, progression, instrument, bpm, metre=4, repeats=3,
                 drums=True, bars_per_chord=1, pan=40, pedal_chords=1):
        self.name, self.key, self.bpm, self.metre = name, key, bpm, metre
        self.instrument, self.drums, self.pan = instrument, drums, pan
        self.chords = [parse_chord(c) for c in progression.split()] * repeats
        self.bars_per_chord = bars_per_chord
        self.pedal_chords = pedal_chords  # piano: chords held under one pedal
        self.events = []  # (tick, order, message)

    def add(self, tick, msg, order=1):
        self.events.append((int(tick), order, msg))

    def note(self, channel, note, start, length, velocity):
        self.add(start, mido.Message("note_on", channel=channel, note=note, velocity=velocity))
        self.add(start + length, mido.Message("note_off", channel=channel, note=note), order=0)

    def write(self, path):
        beat = TPQ
        bar = beat * self.metre
        span = bar * self.bars_per_chord
        for channel, program, pan in ((0, PROGRAMS[self.instrument], self.pan), (1, 33, 64)):
            self.add(0, mido.Message("program_change", channel=channel, program=program), 0)
            self.add(0, mido.Message("control_change", channel=channel, control=10, value=pan), 0)
        for i, (root, quality) in enumerate(self.chords):
            start = i * span
            tones = voicing(root, quality)
            self.play_chord(tones, start, span, beat, bar, i)
            bass = 36 + ((root - 36) % 12)  # C2 .. B2
            for b in range(self.bars_per_chord):
                for hit in range(0, self.metre, 2 if self.metre == 4 else 3):
                    self.note(1, bass, start + b * bar + hit * beat, beat * 2 - 40, 90)
            if self.drums:
                for b in range(self.bars_per_chord * self.metre):
                    t = start + b * beat
                    self.note(9, 36 if b % 2 == 0 else 38, t, beat // 2, 100)
                    self.note(9, 42, t, beat // 4, 70)
                    self.note(9, 42, t + beat // 2, beat // 4, 60)
        end = len(self.chords) * span
        track = mido.MidiTrack()
        track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(self.bpm), time=0))
        track.append(mido.MetaMessage("time_signature", numerator=self.metre, denominator=4,
                                      time=0))
        last = 0
        for tick, _, msg in sorted(self.events, key=lambda e: (e[0], e[1])):
            track.append(msg.copy(time=tick - last))
            last = tick
        track.append(mido.MetaMessage("end_of_track", time=end + 2 * TPQ - last))
        midi = mido.MidiFile(ticks_per_beat=TPQ)
        midi.tracks.append(track)
        midi.save(path)
        seconds = 60.0 / self.bpm * self.metre * self.bars_per_chord
        return [{"start": round(i * seconds, 4), "end": round((i + 1) * seconds, 4),
                 "root": root, "quality": quality} for i, (root, quality) in enumerate(self.chords)]

    def play_chord(self, tones, start, span, beat, bar, index):
        kind = self.instrument
        if kind == "piano":
            # Struck on the bar and held; the pedal is lifted only just after the next
            # chord sounds, so the last chord rings into the new one.
            self.note(0, tones[0] - 12, start, span - 10, 80)
            for t in tones:
                self.note(0, t, start + 6, span // 2, 72)
            if self.metre == 3:
                for b in (1, 2):
                    for t in tones:
                        self.note(0, t + 12, start + b * beat, beat - 20, 58)
            if index % self.pedal_chords == 0:
                self.add(start + beat // 8, mido.Message("control_change", channel=0,
                                                         control=64, value=0), 0)
                self.add(start + beat // 4, mido.Message("control_change", channel=0,
                                                         control=64, value=127), 2)
        elif kind in ("clean_guitar", "overdriven_guitar"):
            strum = [tones[0] - 12, tones[2] - 12] + tones + [tones[0] + 12]
            step = beat // 2 if kind == "overdriven_guitar" else beat
            for t0 in range(start, start + span, step):
                for k, t in enumerate(strum):
                    self.note(0, t, t0 + 12 * k, step - 30 - 12 * k, 84)
        elif kind == "accordion":
            for t0 in range(start, start + span, beat):
                if ((t0 - start) // beat) % 2 == 1:
                    for t in tones:
                        self.note(0, t, t0, beat - 30, 80)
        else:  # brass, organ and strings hold the chord
            for t in tones:
                self.note(0, t, start, span - 30, 80)


SONGS = [
    # Plain four-chord pop songs.
    Song("pop_c_guitar", "C major", "C G Am F", "clean_guitar", 120),
    Song("pop_g_piano", "G major", "G D Em C", "piano", 100),
    Song("pop_d_brass", "D major", "D Bm G A", "brass", 112),
    Song("pop_e_overdrive", "E major", "E B C#m A", "overdriven_guitar", 124),
    Song("pop_am_strings", "A minor", "Am F C G", "strings", 96),
    Song("pop_em_accordion", "E minor", "Em C G D", "accordion", 116, drums=False),
    Song("pop_f_organ", "F major", "F C Dm Bb", "organ", 108),
    Song("pop_dm_guitar", "D minor", "Dm Gm A Dm", "clean_guitar", 104),
    # Richer progressions.
    Song("rich_c_piano", "C major", "C Am F G7 C Dm7 G7 C", "piano", 92, repeats=2),
    Song("rich_bb_jazz", "A# major", "Cm7 F7 Bbmaj7 Gm7 Cm7 F7 Bbmaj7 Bbmaj7", "piano", 120,
         repeats=2),
    Song("rich_am_strings", "A minor", "Am Dm E7 Am F Dm E Am", "strings", 90, repeats=2),
    Song("rich_g_guitar", "G major", "G C D Em C G Am D G", "clean_guitar", 118, repeats=2),
    Song("rich_eb_brass", "D# major", "Eb Ab Bb Cm Fm Bb Eb Eb", "brass", 100, repeats=2),
    Song("rich_bm_organ", "B minor", "Bm G D A Em F# Bm Bm", "organ", 104, repeats=2),
    # Sustained-pedal piano without drums: a 3/4 waltz and a ballad.
    Song("waltz_f_piano", "F major", "F Dm Bb C", "piano", 100, metre=3, repeats=4, drums=False),
    Song("waltz_am_piano", "A minor", "Am Dm E Am", "piano", 90, metre=3, repeats=4, drums=False),
    Song("ballad_c_piano", "C major", "C Em Am F G", "piano", 70, repeats=2, drums=False),
    # The pedal held over two chords: each chord rings on under the next.
    Song("ballad_eb_pedal", "D# major", "Eb Cm Ab Bb", "piano", 72, repeats=3, drums=False,
         pedal_chords=2),
    Song("waltz_g_pedal", "G major", "G Em C D", "piano", 100, metre=3, repeats=4, drums=False,
         pedal_chords=2),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    listing = []
    for song in SONGS:
        chords = song.write(os.path.join(out, song.name + ".mid"))
        tonic, mode = song.key.split()
        listing.append({"name": song.name, "tonic": NAMES.index(tonic), "mode": mode,
                        "bpm": song.bpm, "metre": song.metre, "drums": song.drums,
                        "family": song.instrument, "chords": chords})
    with open(os.path.join(out, "songs.json.tmp"), "w") as f:
        json.dump(listing, f, indent=1)
    os.replace(os.path.join(out, "songs.json.tmp"), os.path.join(out, "songs.json"))


if __name__ == "__main__":
    main()
