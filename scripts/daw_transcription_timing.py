#!/usr/bin/python3
"""Captures of fluidsynth renders in headless Ardour 7, scored on the host timeline.

Each bundle is copied with `cp -rp` alone into an empty ~/.vst3 under a private HOME,
and Ardour runs with no variable that names a model, a runtime or a resource folder,
so the plug-in finds everything from its own bundle. A rendered piece is put on a
stereo track; the plug-in is inserted and armed while the host stands at 0, the host
rolls through the piece, stops, and Capture goes back to 0; the saved session's state
is read back: Dovrel's project (the notes its MIDI export writes, ticks through its
tempo map) and Grumbolt's notes (milliseconds from the take's origin). Grumbolt
captures two pieces: the walking line and the line with four slides of
scripts/bass_transcription_eval.py. Every note start, placed by the take's origin,
is compared with the rendered file's MIDI: a note is found when one of the same
pitch starts within 50 ms (each matched once). Prints per capture the precision and
F1, the median and largest offset of the matched notes (late positive) and the F1 at
the best constant offset.

Usage: scripts/daw_transcription_timing.py BUILD_DIR [WORK_DIR]
Needs ardour7-lua, fluidsynth, sox, numpy and python3-mido. Exits 1 when a capture
finds no notes or its median offset is beyond 15 ms.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

import numpy as np

from daw_capture_alignment import CREATE_LUA, CAPTURE_LUA, blob_json, blobs, read_wav, scanner, session_chunk, write_float_wav
from transcription_eval import PIECE, SOUND_FONT, score, write_midi
from bass_transcription_eval import WALK, line_notes, slide_line, write_slide_midi

SR = 48000
MEDIAN_LIMIT_MS = 15.0
# Armed this long before the host rolls (negative) or after it (positive).
ARM_S = float(os.environ.get("ARM_S", "-1.0"))
# Variables that would let a plug-in find its files elsewhere than in its bundle.
RESOURCE_VARIABLES = ("ORT_DYLIB_PATH", "GRUMBOLT_RESOURCES", "GRUMBOLT_BASIC_PITCH_ONNX",
                      "DOVREL_RESOURCES", "BRISQUEL_RESOURCES", "ORVATH_SOFTWARE_CREPE_ONNX",
                      "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "SUITE_RESOURCES_DIR")


def slide_truth(path, notes, bpm, program):
    return write_slide_midi(path, notes, bpm, program)[0]


def render(work, name, notes, bpm, program, writer=write_midi):
    mid = os.path.join(work, name + ".mid")
    wav = os.path.join(work, name + ".wav")
    truth = writer(mid, notes, bpm, program)
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.8", "-r", str(SR), "-F", wav, SOUND_FONT, mid],
                   check=True, capture_output=True)
    return truth, read_wav(wav).astype(np.float32)


def session(work, build, plugin, audio, arm_s):
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".vst3"))
    subprocess.run(["cp", "-rp", os.path.join(build, plugin + ".vst3"), os.path.join(home, ".vst3")], check=True)
    env = {k: v for k, v in os.environ.items() if k not in RESOURCE_VARIABLES}
    env.update(HOME=home, SESSION_DIR=os.path.join(work, "s"), SESSION_NAME="s")
    sc = scanner()
    subprocess.run([sc, os.path.join(home, ".vst3", plugin + ".vst3")], env=dict(env, LD_LIBRARY_PATH=os.path.dirname(sc)),
                   capture_output=True, timeout=60)
    seconds = len(audio) / SR + 1.0
    lua = os.path.join(work, "create.lua")
    open(lua, "w").write(CREATE_LUA.replace("usleep(8300000)", "usleep(%d)" % int(seconds * 1e6)))
    subprocess.run(["ardour7-lua", lua], env=env, capture_output=True, timeout=120, check=True)
    files = os.path.join(work, "s", "interchange", "s", "audiofiles")
    for c in "LR":
        f = os.path.join(files, "Take1_Stem-1%%%s.wav" % c)
        n = int(subprocess.run(["soxi", "-s", f], capture_output=True, text=True).stdout)
        y = np.zeros(n, np.float32)
        y[:min(n, len(audio))] = audio[:n]
        write_float_wav(f, y)
    lua = os.path.join(work, "capture.lua")
    open(lua, "w").write(CAPTURE_LUA.replace("usleep(12000000)", "usleep(30000000)"))
    env.update(PLUGIN=plugin, CAPTURE_PARAM="1", LOCATE_S="0", ARM_S="%.2f" % arm_s, ROLL_S="%.2f" % seconds)
    return subprocess.Popen(["ardour7-lua", lua], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def state(work):
    _, _, b = session_chunk(os.path.join(work, "s", "s.ardour"))
    return blob_json(blobs(b)[0][1])[1]


def seconds_at_tick(tick, ppq, tempos):
    """tempos: (tick, microseconds per quarter), sorted, the first at tick 0."""
    s, last_tick, micros = 0.0, 0, tempos[0][1] if tempos else 500000
    for t, m in tempos:
        if t >= tick:
            break
        s += (t - last_tick) * micros / ppq / 1e6
        last_tick, micros = t, m
    return s + (tick - last_tick) * micros / ppq / 1e6


def dovrel_notes(st):
    project = st["project"]
    clock = project["clock"]
    ppq = clock["ppq"]
    tempos = sorted((t["tick"], t["micros"]) for t in clock["tempos"])
    origin = st["originBeats"] * tempos[0][1] / 1e6
    return [(origin + seconds_at_tick(n["start"], ppq, tempos), n["pitch"]) for n in project["notes"]]


def grumbolt_notes(st):
    origin = st["originBeats"] * 60.0 / st.get("tempoBpm", 120.0)
    return [(origin + n["startMs"] / 1000.0, n["pitch"]) for n in st["notes"]]


def offsets(truth, estimate):
    out = []
    for t, p in truth:
        near = [e - t for e, q in estimate if q == p and abs(e - t) <= 0.05]
        if near:
            out.append(min(near, key=abs))
    return out


def main():
    build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build/default"
    root = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="daw-timing-")
    # (capture, plug-in, piece, notes, BPM, program, MIDI writer, the state's notes)
    cases = [("Dovrel", "Dovrel", "piano", [(b, p, n, 0.95) for b, p, n in PIECE], 96, 0,
              write_midi, dovrel_notes),
             ("Grumbolt", "Grumbolt", "bass", line_notes(WALK, 0.9), 100, 33, write_midi,
              grumbolt_notes),
             ("Grumbolt slides", "Grumbolt", "slides", slide_line(), 100, 33, slide_truth,
              grumbolt_notes)]
    runs = []
    for label, plugin, name, notes, bpm, program, writer, read in cases:
        work = os.path.join(root, label.replace(" ", "-"))
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        truth, audio = render(work, name, notes, bpm, program, writer)
        runs.append((label, work, truth, read, session(work, build, plugin, audio, ARM_S)))
    ok = True
    for label, work, truth, read, proc in runs:
        out = proc.communicate(timeout=300)[0]
        try:
            estimate = read(state(work))
        except (KeyError, TypeError, ValueError, AttributeError) as error:
            print("%s: no notes in the saved state (%s)\n%s" % (label, error, out[-800:]))
            ok = False
            continue
        precision, _, f1, _ = score(truth, estimate)
        d = [1000 * x for x in offsets(truth, estimate)]
        # The best constant shift, the smallest one on a tie.
        best = max((score(truth, [(e - s / 1000, p) for e, p in estimate])[2], -abs(s), s)
                   for s in range(-60, 61, 2))[::2]
        median = statistics.median(d) if d else float("nan")
        print("%-16s notes %3d of %3d  precision %.3f  F1 %.3f  offset median %+.1f ms, largest %+.1f ms"
              "  best F1 %.3f at %+d ms"
              % (label, len(estimate), len(truth), precision, f1, median,
                 max(d, key=abs) if d else float("nan"), best[0], best[1]))
        ok &= bool(d) and abs(median) <= MEDIAN_LIMIT_MS
    print("work:", root)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
