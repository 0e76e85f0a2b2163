#!/usr/bin/python3
"""Dovrel's capture of a pickup piece in headless Ardour 7, and its three exports.

A two-hand piano piece with pedal at 100 BPM in 4/4, one chord a bar (Am F C G Dm E7
Am) after a two-beat pickup, so that its bar 1 falls on the host's bar 2 (PICKUP_BEATS
changes the pickup; 1 gives a three-beat lead-in of silence), is rendered with
fluidsynth and put on a stereo track of a 100 BPM session. Dovrel.vst3 (copied with
`cp -rp` alone into an empty ~/.vst3 under a private HOME) is armed while the host
stands at 0, the host rolls through the piece, stops, Capture goes back to 0 and the
session is saved. The saved project is exported as the editor exports it (the tool
bench/transcription_eval, mode dovrel-score): MIDI, MusicXML and PDF.

Printed: the bar and beat of the downbeat chord in the MusicXML (the host's bar 2,
beat 1 is right), the measures written (8 is right: no stray last bar), the chord
captions written and their labels, every note's time in the MIDI export against the
same note in the MusicXML (both placed on the host's timeline by the state's
originBeats; the MusicXML writes the note on its sixteenth, the MIDI where it was
heard), both against the rendered truth, and the PDF's chord names (pdftotext).
The exports and the PDF's pages as PNG stay in WORK_DIR.

Usage: scripts/daw_score_timeline.py BUILD_DIR [WORK_DIR]
Needs ardour7-lua, fluidsynth, sox, pdftotext, pdftoppm, numpy and python3-mido.
Exits 1 when the downbeat chord is not on the host's bar 2, beat 1, a stray bar is
written, the MIDI and the MusicXML export's note times differ by more than 10 ms in
the median (their timelines part), or a note sits farther from its MIDI time than
the half grid step the notation snaps by.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import mido

import daw_transcription_timing as timing
from daw_capture_alignment import read_wav
from daw_transcription_timing import session, state
from transcription_eval import SOUND_FONT

SR = 48000
BPM = 100
BEAT_S = 60.0 / BPM
PICKUP_BEATS = float(os.environ.get("PICKUP_BEATS", "2"))
TOLERANCE_S = 0.010
HALF_GRID_S = BEAT_S / 8  # half a sixteenth, the notation's snap
# (name, bass, right-hand triad) one bar each from the host's bar 2.
CHORDS = [("Am", 45, [69, 72, 76]), ("F", 41, [65, 69, 72]), ("C", 48, [64, 67, 72]),
          ("G", 43, [62, 67, 71]), ("Dm", 50, [62, 65, 69]), ("E7", 40, [68, 71, 74]),
          ("Am", 45, [69, 72, 76])]
# Ardour's own session, set to the piece's tempo before the track is recorded.
TEMPO_LUA = '''
local tm = Temporal.TempoMap.write_copy()
tm:set_tempo(Temporal.Tempo(%d, %d, 4), Temporal.timepos_t(0))
Temporal.TempoMap.update(tm)
''' % (BPM, BPM)


def piece():
    """(start beat, pitch, beats, velocity) and the pedal's (beat, value)."""
    notes, pedal = [], []
    for k, pitch in enumerate([64, 68][:int(PICKUP_BEATS)]):
        notes.append((4 - PICKUP_BEATS + k, pitch, 0.9, 80))
    for i, (_, root, tones) in enumerate(CHORDS):
        bar = 4 + 4 * i
        notes += [(bar, root, 1.9, 90), (bar + 2, root + 7, 1.9, 84)]
        if i == len(CHORDS) - 1:
            notes += [(bar, t, 3.8, 78) for t in tones]  # a held closing chord
        else:
            for k, p in enumerate([tones[0], tones[1], tones[2], tones[1]] * 2):
                notes.append((bar + 0.5 * k, p, 0.45, 82 if k % 2 == 0 else 76))
        pedal += [(bar + 0.03, 127), (bar + 3.94, 0)]
    return notes, pedal


def render(work):
    notes, pedal = piece()
    ppq = 480
    mid = mido.MidiFile(ticks_per_beat=ppq)
    track = mido.MidiTrack()
    mid.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(BPM), time=0))
    events = [(round(b * ppq), 0, mido.Message("control_change", control=64, value=v))
              for b, v in pedal]
    for b, p, n, v in notes:
        events.append((round(b * ppq), 2, mido.Message("note_on", note=p, velocity=v)))
        events.append((round((b + n) * ppq), 1, mido.Message("note_off", note=p, velocity=0)))
    now = 0
    for tick, _, message in sorted(events, key=lambda e: (e[0], e[1])):
        track.append(message.copy(time=tick - now))
        now = tick
    path = os.path.join(work, "piece")
    mid.save(path + ".mid")
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.8", "-r", str(SR), "-F", path + ".wav",
                    SOUND_FONT, path + ".mid"], check=True, capture_output=True)
    truth = sorted((b * BEAT_S, p) for b, p, _, _ in notes)
    return truth, read_wav(path + ".wav").astype("float32")


def midi_notes(path, origin_s):
    """(onset seconds on the host's timeline, pitch) of a MIDI file."""
    mid = mido.MidiFile(path)
    out = []
    t = 0.0
    for message in mid:  # mido plays the tempo map
        t += message.time
        if message.type == "note_on" and message.velocity > 0:
            out.append((origin_s + t, message.note))
    return sorted(out)


STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def musicxml(path, origin_s):
    """Notes (host seconds, pitch, measure, divisions into it), harmonies and measures."""
    root = ET.parse(path).getroot()
    part = root.find("part")
    notes, harmonies, start_s, divisions = [], [], origin_s, 1
    measures = part.findall("measure")
    for index, measure in enumerate(measures):
        at, longest, last_onset = 0, 0, 0
        for e in measure:
            if e.tag == "attributes" and e.find("divisions") is not None:
                divisions = int(e.find("divisions").text)
            elif e.tag == "harmony":
                step = e.find("root/root-step").text
                alter = e.find("root/root-alter")
                kind = e.find("kind")
                text = kind.get("text") if kind is not None and kind.get("text") is not None else ""
                accidental = {"1": "#", "-1": "b"}.get(alter.text if alter is not None else "", "")
                offset = e.find("offset")
                harmonies.append((index, at + (int(offset.text) if offset is not None else 0),
                                  step + accidental + text))
            elif e.tag == "backup":
                at -= int(e.find("duration").text)
            elif e.tag == "forward":
                at += int(e.find("duration").text)
            elif e.tag == "note":
                duration = int(e.find("duration").text) if e.find("duration") is not None else 0
                onset = last_onset if e.find("chord") is not None else at
                tied_in = any(t.get("type") == "stop" for t in e.findall("tie"))
                pitch = e.find("pitch")
                if pitch is not None and not tied_in:
                    alter = pitch.find("alter")
                    midi = (12 * (int(pitch.find("octave").text) + 1) + STEPS[pitch.find("step").text]
                            + (int(alter.text) if alter is not None else 0))
                    notes.append((start_s + onset / divisions * BEAT_S, midi, index, onset))
                if e.find("chord") is None:
                    last_onset = at
                    at += duration
                longest = max(longest, at)
        start_s += longest / divisions * BEAT_S
    return sorted(notes), harmonies, len(measures), divisions


def pair(a, b):
    """Each note of `a` with the nearest unused one of the same pitch in `b` (within 50 ms)."""
    used, out = set(), []
    for t, p in a:
        near = [(abs(u - t), j) for j, (u, q) in enumerate(b) if q == p and j not in used and abs(u - t) < 0.05]
        if near:
            d, j = min(near)
            used.add(j)
            out.append((t, b[j][0] - t, p))
    return out


def main():
    build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build/default"
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="daw-score-")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    truth, audio = render(work)
    create = timing.CREATE_LUA.replace('assert(s, "create_session failed")',
                                       'assert(s, "create_session failed")' + TEMPO_LUA)
    timing.CREATE_LUA = create
    proc = session(work, build, "Dovrel", audio, -1.0)
    out = proc.communicate(timeout=300)[0]
    st = state(work)
    project = st["project"]
    with open(os.path.join(work, "project.json"), "w") as f:
        json.dump(project, f)
    tool = os.path.join(build, "bench", "transcription_eval", "transcription_eval")
    run = subprocess.run([tool, "dovrel-score", os.path.join(work, "project.json"), work],
                         capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stdout, run.stderr, out[-600:])
        return 1
    micros = project["clock"]["tempos"][0]["micros"]
    origin_s = st["originBeats"] * micros / 1e6
    print("host tempo %.2f BPM, originBeats %.4f, score_origin %d, notes %d"
          % (6e7 / micros, st["originBeats"], project.get("score_origin", 0), len(project["notes"])))
    mid = midi_notes(os.path.join(work, "score.mid"), origin_s)
    xml, harmonies, measures, divisions = musicxml(os.path.join(work, "score.musicxml"), origin_s)
    bar_beats = 4
    # The downbeat chord: the bass A2 nearest the host's bar 2.
    bass = min((n for n in xml if n[1] == 45), key=lambda n: abs(n[0] - 4 * BEAT_S), default=None)
    ok = True
    if bass is None:
        print("downbeat chord: not found")
        ok = False
    else:
        bar, beat = bass[2] + 1, bass[3] / divisions + 1
        print("downbeat chord (A2): MusicXML bar %d, beat %.2f (host bar 2, beat 1 is right)" % (bar, beat))
        ok &= bar == 2 and abs(beat - 1) < 0.01
    print("measures written: %d (%d is right)" % (measures, len(CHORDS) + 1))
    ok &= measures == len(CHORDS) + 1
    print("chord captions: %d for %d played chords: %s" % (len(harmonies), len(CHORDS),
          " ".join("%s@%d.%g" % (h[2], h[0] + 1, h[1] / divisions / bar_beats * 4 + 1) for h in harmonies)))
    # The MusicXML and the PDF write each note at its place on the sixteenth grid, the
    # MIDI export where it was heard: per note they differ by its distance from the grid.
    both = pair(mid, [(t, p) for t, p, _, _ in xml])
    d = sorted(1000 * x for _, x, _ in both)
    median = d[len(d) // 2] if d else float("nan")
    within = sum(abs(x) <= 1000 * TOLERANCE_S for x in d)
    print("MIDI against MusicXML: %d of %d notes paired, median %+.1f ms, largest %+.1f ms, "
          "%d within 10 ms" % (len(both), len(mid), median, max(d, key=abs) if d else 0, within))
    ok &= len(both) == len(mid) and abs(median) <= 1000 * TOLERANCE_S
    ok &= all(abs(x) < 1000 * HALF_GRID_S for x in d)
    for name, notes in (("MIDI", mid), ("MusicXML", [(t, p) for t, p, _, _ in xml])):
        played = pair(truth, notes)
        e = sorted(1000 * x for _, x, _ in played)
        if e:
            print("%s against the rendered truth: %d of %d found, median %+.1f ms, largest %+.1f ms"
                  % (name, len(played), len(truth), e[len(e) // 2], max(e, key=abs)))
    pdf = os.path.join(work, "score.pdf")
    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout
    print("PDF text:", " ".join(text.split()))
    subprocess.run(["pdftoppm", "-r", "110", "-png", pdf, os.path.join(work, "page")], check=True)
    print("work:", work)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
