#!/usr/bin/python3
"""Captures armed while the host is stopped, checked in headless Ardour 7.

A vowel-like melody with known note times is put on a stereo track. Ludmark and Brisquel
are each armed while the transport stands at 2.0 s, then the host rolls; Brisquel is
also armed 0.15 s after play. Brisquel's saved score (origin + note starts) is compared
with the input's host times. In Ludmark's saved take one note is raised a semitone
through the same note edit the editor's pitch drag writes (manual_cents on that note),
the session is exported, and the export is compared with the dry track: the
cross-correlation lag of the untouched notes, the pitch of the edited note and the
span in which that pitch is heard.

Usage: [CAPTURE_LOCATE_S=0] [LUDMARK_ARM_S=0.17] [SEED=n] [LATENT_PLUGIN=ZaMaximX2]
       [CASES=ludmark,brisquel,brisquel_late] scripts/daw_capture_alignment.py BUILD_DIR [WORK_DIR]
CAPTURE_LOCATE_S=0 arms at the session start; LUDMARK_ARM_S arms Ludmark that many seconds
after the host rolls (at whatever offset inside a block that lands) instead of while it
stands; SEED draws the vibrato (5-5.5 Hz, 25-30 cents) of each note; LATENT_PLUGIN puts
that zam-plugins bundle (it reports latency) in front of ours, so that the host plays
latency pre-roll blocks; CASES runs only the named runs (all three by default). Every
untouched note of the export must match the dry track
within 0.1 cent and correlate at least 0.999 with it.
Needs ardour7-lua, ardour7-export, sox, numpy. Exits 1 when a check fails.
"""
import base64, json, os, re, shutil, struct, subprocess, sys, tempfile
import numpy as np

SR = 48000
# Where the transport stands while the captures are armed; CAPTURE_LOCATE_S=0 arms them
# at the session start, where the host plays pre-roll blocks before it rolls.
LOCATE_S = float(os.environ.get("CAPTURE_LOCATE_S", "2.0"))
# Negative: armed while the host stands; else seconds after it rolls.
LUDMARK_ARM_S = float(os.environ.get("LUDMARK_ARM_S", "-1.0"))
SEED = int(os.environ.get("SEED", "0"))
NOTES = [(2.40, 2.90, 57), (3.10, 3.60, 60), (3.80, 4.30, 62), (4.50, 5.10, 64)]
EDITED = 1  # index in NOTES of the note raised a semitone
BLOCK_S = 1024 / SR  # the dummy backend's period

CREATE_LUA = r'''
local dir, name = os.getenv("SESSION_DIR"), os.getenv("SESSION_NAME")
local b = AudioEngine:set_backend("None (Dummy)", "", "")
b:set_device_name("Silence")
local s = create_session(dir, name, 48000)
assert(s, "create_session failed")
local tl = Session:new_audio_track(2, 2, nil, 1, "Stem", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local t = tl:front()
t:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(8300000)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(1000000)
t:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
Session:save_state("", false, false, false, false, false)
close_session()
print("created")
'''

# Locate (stopped), arm ARM_S before rolling (negative) or ARM_S after rolling, roll,
# stop, disarm, wait for the take's analysis, save.
CAPTURE_LUA = r'''
local dir, name = os.getenv("SESSION_DIR"), os.getenv("SESSION_NAME")
local plug, cap = os.getenv("PLUGIN"), tonumber(os.getenv("CAPTURE_PARAM"))
local locate, arm, roll = tonumber(os.getenv("LOCATE_S")), tonumber(os.getenv("ARM_S")), tonumber(os.getenv("ROLL_S"))
AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session(dir, name)
assert(s, "load_session failed")
local t = Session:route_by_name("Stem")
local proc = ARDOUR.LuaAPI.new_plugin(Session, plug, ARDOUR.PluginType.VST3, "")
assert(not proc:isnil(), "new_plugin returned nil")
local latent = os.getenv("LATENT_PLUGIN") or ""
if latent ~= "" then
  -- A plug-in with latency in front makes the host play latency pre-roll blocks.
  local l = ARDOUR.LuaAPI.new_plugin(Session, latent, ARDOUR.PluginType.VST3, "")
  assert(not l:isnil(), "latent plug-in not found")
  t:add_processor_by_index(l, 0, nil, true)
  t:add_processor_by_index(proc, 1, nil, true)
else
  t:add_processor_by_index(proc, 0, nil, true)
end
ARDOUR.LuaAPI.usleep(500000)
print("route latency", t:signal_latency())
Session:request_locate(math.floor(locate * 48000), false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
print("stopped at", Session:transport_sample())
if arm < 0 then
  ARDOUR.LuaAPI.set_processor_param(proc, cap, 1)
  ARDOUR.LuaAPI.usleep(math.floor(-arm * 1000000))
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(math.floor(roll * 1000000))
else
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(math.floor(arm * 1000000))
  print("armed at", Session:transport_sample())
  ARDOUR.LuaAPI.set_processor_param(proc, cap, 1)
  ARDOUR.LuaAPI.usleep(math.floor((roll - arm) * 1000000))
end
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
ARDOUR.LuaAPI.set_processor_param(proc, cap, 0)
ARDOUR.LuaAPI.usleep(12000000)
Session:save_state("", false, false, false, false, false)
close_session()
print("captured")
'''


def midi_hz(p):
    return 440.0 * 2 ** ((p - 69) / 12)


def melody(n):
    """Harmonic vowel (formants near 700, 1150, 2800 Hz); seed 0 sings every note with
    5.5 Hz +-25 cent vibrato, another seed draws 5-5.5 Hz and 25-30 cents per note."""
    y = np.zeros(n)
    rng = np.random.default_rng(SEED)
    for a, b, p in NOTES:
        i0, i1 = int(a * SR), int(b * SR)
        t = np.arange(i1 - i0) / SR
        rate, depth = (5.5, 25.0) if SEED == 0 else (rng.uniform(5.0, 5.5), rng.uniform(25.0, 30.0))
        f = midi_hz(p) * 2 ** (depth / 1200 * np.sin(2 * np.pi * rate * t))
        ph = 2 * np.pi * np.cumsum(f) / SR
        s = np.zeros_like(t)
        for k in range(1, 40):
            fk = k * midi_hz(p)
            if fk > SR / 2 - 2000:
                break
            w = (np.exp(-((fk - 700) / 300) ** 2) + 0.6 * np.exp(-((fk - 1150) / 350) ** 2)
                 + 0.25 * np.exp(-((fk - 2800) / 500) ** 2) + 0.02)
            s += w * np.sin(k * ph)
        y[i0:i1] = s * np.minimum(1, np.minimum(t / 0.02, (t[-1] - t) / 0.03))
    return (0.4 * y / np.abs(y).max()).astype(np.float32)


def write_float_wav(path, y):
    raw = path + ".raw"
    y.astype("<f4").tofile(raw)
    subprocess.run(["sox", "-t", "raw", "-r", str(SR), "-e", "floating-point", "-b", "32", "-c", "1",
                    raw, "-t", "wav", "-e", "floating-point", "-b", "32", path], check=True)
    os.remove(raw)


def read_wav(path):
    out = subprocess.run(["sox", path, "-t", "raw", "-e", "floating-point", "-b", "32", "-c", "1", "-", "rate", "-v", str(SR)],
                         check=True, capture_output=True).stdout
    return np.frombuffer(out, "<f4").astype(np.float64)


def scanner():
    files = subprocess.run(["dpkg", "-L", "ardour"], capture_output=True, text=True).stdout.split()
    return next(f for f in files if f.endswith("/ardour-vst3-scanner"))


def make_session(work, build, plugin, mel):
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".vst3"))
    shutil.copytree(os.path.join(build, plugin + ".vst3"), os.path.join(home, ".vst3", plugin + ".vst3"),
                    symlinks=True)
    latent = os.environ.get("LATENT_PLUGIN")
    if latent:
        shutil.copytree("/usr/lib/vst3/%s.vst3" % latent, os.path.join(home, ".vst3", latent + ".vst3"),
                        symlinks=True)
        subprocess.run([scanner(), os.path.join(home, ".vst3", latent + ".vst3")],
                       env=dict(os.environ, HOME=home, LD_LIBRARY_PATH=os.path.dirname(scanner())),
                       capture_output=True)
    env = dict(os.environ, HOME=home, SESSION_DIR=os.path.join(work, "s"), SESSION_NAME="s")
    sc = scanner()
    subprocess.run([sc, os.path.join(home, ".vst3", plugin + ".vst3")], env=dict(env, LD_LIBRARY_PATH=os.path.dirname(sc)),
                   capture_output=True, timeout=60)
    lua = os.path.join(work, "create.lua")
    open(lua, "w").write(CREATE_LUA)
    subprocess.run(["ardour7-lua", lua], env=env, capture_output=True, timeout=120, check=True)
    audio = os.path.join(work, "s", "interchange", "s", "audiofiles")
    for c in "LR":
        f = os.path.join(audio, "Take1_Stem-1%%%s.wav" % c)
        n = int(subprocess.run(["soxi", "-s", f], capture_output=True, text=True).stdout)
        y = np.zeros(n, np.float32)
        y[:min(n, len(mel))] = mel[:n]
        write_float_wav(f, y)
    return env


def capture(work, build, plugin, param, arm_s, mel):
    env = make_session(work, build, plugin, mel)
    lua = os.path.join(work, "capture.lua")
    open(lua, "w").write(CAPTURE_LUA)
    env = dict(env, PLUGIN=plugin, CAPTURE_PARAM=str(param), LOCATE_S=str(LOCATE_S), ARM_S=str(arm_s),
               ROLL_S=str(max(4.5, 6.5 - LOCATE_S)))  # past the last note
    return subprocess.Popen(["ardour7-lua", lua], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True), env


# The saved processor state is a VST3 preset stream: header, then the component and
# controller blobs named by a chunk list. Each of our blobs is u32 length, a 4-byte tag,
# u16 version, u32 JSON length, JSON.
def session_chunk(path):
    """Our plug-in's state: the first chunk whose first blob holds JSON (a latent
    plug-in in front of it saves its own chunk first)."""
    x = open(path).read()
    for m in re.finditer(r"<chunk>([^<]*)</chunk>", x):
        b = base64.b64decode(m.group(1))
        try:
            blob_json(blobs(b)[0][1])
        except (ValueError, IndexError, struct.error):
            continue
        return x, m, b
    raise ValueError("no state of ours in " + path)


def blobs(b):
    lo = struct.unpack("<q", b[40:48])[0]
    n = struct.unpack("<i", b[lo + 4:lo + 8])[0]
    out = []
    for k in range(n):
        e = b[lo + 8 + 20 * k:lo + 28 + 20 * k]
        off, size = struct.unpack("<qq", e[4:])
        out.append((e[:4], b[off:off + size]))
    return out


def blob_json(blob):
    i = blob.find(b"{")
    return blob[4:i - 4], json.loads(blob[i:].decode("utf8"))


def rebuild(b, parts):
    head = bytearray(b[:48])
    body, entries = bytearray(), []
    for tag, blob in parts:
        entries.append((tag, 48 + len(body), len(blob)))
        body += blob
    lo = 48 + len(body)
    head[40:48] = struct.pack("<q", lo)
    tail = b"List" + struct.pack("<i", len(entries)) + b"".join(t + struct.pack("<qq", o, s) for t, o, s in entries)
    return bytes(head + body + tail)


def score_of(path):
    _, _, b = session_chunk(path)
    return blob_json(blobs(b)[0][1])[1]


def edit_ludmark_note(path, note_id, cents):
    x, m, b = session_chunk(path)
    parts = []
    for tag, blob in blobs(b):
        prefix, j = blob_json(blob)
        if "project" in j:
            # An edit must name a note of the clip's own list: without that list the
            # plug-in refuses the state ("unknown target note") and plays the input.
            clip = j["project"]["tracks"][0]["clips"][0]
            clip.setdefault("notes", j["analysis"]["notes"])
            clip.setdefault("noteEdits", []).append({"id": note_id, "manual_cents": cents})
        text = json.dumps(j, separators=(",", ":")).encode()
        inner = prefix + struct.pack("<I", len(text)) + text
        parts.append((tag, struct.pack("<I", len(inner)) + inner))
    new = x[:m.start(1)] + base64.b64encode(rebuild(b, parts)).decode() + x[m.end(1):]
    tmp = path + ".tmp"
    open(tmp, "w").write(new)
    os.replace(tmp, path)


def pitch_hz(y):
    """Autocorrelation pitch with parabolic refinement, 150-500 Hz."""
    y = y - y.mean()
    r = np.correlate(y, y, "full")[len(y) - 1:]
    lo, hi = int(SR / 500), int(SR / 150)
    k = lo + int(np.argmax(r[lo:hi]))
    a, c, d = r[k - 1], r[k], r[k + 1]
    return SR / (k + 0.5 * (a - d) / (a - 2 * c + d))


def lag_samples(a, b, max_lag=4096):
    """Lag of b against a (positive: b late)."""
    n = len(a)
    fa, fb = np.fft.rfft(a, 2 * n), np.fft.rfft(b, 2 * n)
    r = np.fft.irfft(fb * np.conj(fa))
    r = np.concatenate([r[-max_lag:], r[:max_lag + 1]])
    return int(np.argmax(r)) - max_lag


def main():
    build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build/default"
    root = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="daw-capture-")
    mel = melody(10 * SR)
    cases = {"ludmark": ("Ludmark", 0, LUDMARK_ARM_S), "brisquel": ("Brisquel", 1, -1.0),
             "brisquel_late": ("Brisquel", 1, 0.15)}
    chosen = os.environ.get("CASES")
    if chosen:
        cases = {k: v for k, v in cases.items() if k in chosen.split(",")}
    runs = {}
    for key, (plugin, param, arm) in cases.items():
        work = os.path.join(root, key)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        runs[key] = (work,) + capture(work, build, plugin, param, arm, mel)
    ok = True

    def check(name, passed, text):
        nonlocal ok
        ok &= passed
        print("%-4s %s: %s" % ("PASS" if passed else "FAIL", name, text))

    for key, (work, proc, env) in runs.items():
        out = proc.communicate(timeout=200)[0]
        print("== %s (%s)" % (key, " ".join(l for l in out.splitlines() if l.startswith(("stopped", "armed", "route")))))
    for key in ("brisquel", "brisquel_late"):
        if key not in runs:
            continue
        st = score_of(os.path.join(runs[key][0], "s", "s.ardour"))
        origin = st["originBeats"] * 60.0 / st["score"]["tempoBpm"]
        starts = [origin + n["startS"] for n in st["score"]["notes"]]
        errs = [(s - a) * 1000 for s, (a, _, _) in zip(starts, NOTES)]
        pitches = [n["midiPitch"] for n in st["score"]["notes"]]
        check(key + " notes at host times", len(starts) == len(NOTES) and max(map(abs, errs)) <= 50
              and pitches == [p for _, _, p in NOTES],
              "origin %.4f s, starts %s s, errors %s ms, pitches %s" % (
                  origin, ["%.3f" % s for s in starts], ["%+.0f" % e for e in errs], pitches))

    if "ludmark" not in runs:
        print("work:", root)
        return 0 if ok else 1
    work, _, env = runs["ludmark"]
    sess = os.path.join(work, "s", "s.ardour")
    st = score_of(sess)
    origin = st["originBeats"] * 0.5  # the dummy session's 120 bpm
    notes = st["analysis"]["notes"]["notes"]
    starts = [origin + n["range"][0] / SR for n in notes]
    errs = [(s - a) * 1000 for s, (a, _, _) in zip(starts, NOTES)]
    check("ludmark take at host times", len(notes) == len(NOTES) and max(map(abs, errs)) <= 50,
          "origin %.4f s, starts %s s, errors %s ms" % (origin, ["%.3f" % s for s in starts], ["%+.0f" % e for e in errs]))
    wet_path = os.path.join(work, "wet.wav")
    edit_ludmark_note(sess, notes[EDITED]["id"], 100.0)
    subprocess.run(["ardour7-export", "-b", "float", "-o", wet_path, os.path.join(work, "s"), "s"], env=env,
                   capture_output=True, timeout=200, check=True)
    wet = read_wav(wet_path)
    dry = mel.astype(np.float64)[:len(wet)]
    wet = wet[:len(dry)]
    keep = np.zeros(len(dry), bool)
    for i, (a, b, _) in enumerate(NOTES):
        if i != EDITED:
            keep[int(a * SR):int(b * SR)] = True
    lag = lag_samples(dry * keep, wet * keep)
    check("ludmark export aligned with the input", abs(lag) <= 1024,
          "cross-correlation lag of the untouched notes %+d samples (%.1f ms; one block is 1024)" % (lag, lag / SR * 1000))
    a, b, p = NOTES[EDITED]
    mid = wet[int((a + 0.1) * SR):int((b - 0.1) * SR)]
    f = pitch_hz(mid)
    cents = 1200 * np.log2(f / midi_hz(p))
    check("ludmark edited note a semitone up", abs(cents - 100) <= 20,
          "%.1f Hz, %+.0f cents from the sung %.1f Hz" % (f, cents, midi_hz(p)))
    others = ["%+.0f" % (1200 * np.log2(pitch_hz(wet[int((a0 + 0.1) * SR):int((b0 - 0.1) * SR)]) / midi_hz(p0))) for
              i, (a0, b0, p0) in enumerate(NOTES) if i != EDITED]
    check("ludmark other notes unchanged", all(abs(float(c)) <= 20 for c in others), "cents %s" % others)
    # An untouched note sounds as sung: its pitch against the dry note's, and the
    # correlation of the two where the note holds.
    cents_off, corr = [], []
    for i, (a0, b0, _) in enumerate(NOTES):
        if i == EDITED:
            continue
        d, w = dry[int((a0 + 0.1) * SR):int((b0 - 0.1) * SR)], wet[int((a0 + 0.1) * SR):int((b0 - 0.1) * SR)]
        cents_off.append(1200 * np.log2(pitch_hz(w) / pitch_hz(d)))
        corr.append(float(np.dot(d, w) / np.sqrt(np.dot(d, d) * np.dot(w, w))))
    check("ludmark untouched notes as sung", max(map(abs, cents_off)) <= 0.1 and min(corr) >= 0.999,
          "cents %s, correlation %s" % (["%+.2f" % c for c in cents_off], ["%.4f" % c for c in corr]))
    # Where the raised pitch is heard: 40 ms frames every 10 ms.
    hop, win = SR // 100, SR // 25
    up = []
    for i in range(int((a - 0.3) * SR), int((b + 0.3) * SR), hop):
        seg = wet[i:i + win]
        if np.sqrt(np.mean(seg ** 2)) < 1e-3:
            continue
        c = 1200 * np.log2(pitch_hz(seg) / midi_hz(p))
        if abs(c - 100) < 50:
            up.append((i + win / 2) / SR)
    span = (min(up), max(up)) if up else (float("nan"), float("nan"))
    check("ludmark raised pitch heard where the note was sung",
          bool(up) and abs(span[0] - a) <= 0.05 and abs(span[1] - b) <= 0.05,
          "raised from %.3f to %.3f s, sung %.2f-%.2f s" % (span[0], span[1], a, b))
    print("work:", root)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
