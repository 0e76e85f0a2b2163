#!/usr/bin/python3
"""Pitch, level and continuity of tamblin's live playback at practice settings, beside
rubberband's R2 and R3 engines on the same tone.

Three measurements, each recorded from the program as a musician runs it (under a
virtual display; a project file sets the speed and key, xdotool presses the keys):

  levels   (default) a 370 Hz stereo tone at every speed of --speeds and key of --keys
           through SDL's "disk" audio driver: the pitch error in cents, the strongest
           other spectral line more than 5 Hz away in dB below the tone, the level
           against 1.0x at the same key and the wobble of its 20 ms envelope (standard
           deviation over mean, and max/min in dB); rubberband R2 and R3 beside.
  --changes  --rounds of eight presses while the tone plays (speed with "-" and "=", key with the
           deck's pitch popover), through the disk driver: per 10 ms window the energy
           left after the best sine at one of the keys' pitches, how long each
           disturbance stays above -40 dB, and the largest sample step against the
           tone's steepest.
  --dropouts  --minutes of playback at 0.75x and +2 through a PulseAudio null sink
           (the device a user has, with its real-time deadline) while --load busy
           processes run: the runs of zero samples inside the sound (a dropout at the
           device shows as whole blocks of zeros).

--compare PROGRAM measures another tamblin binary (an older build) in the same run.

Usage: scripts/live_pitch_eval.py build/default [--speeds 0.5,0.75,0.85,1.0] [--keys -5,0,5]
       scripts/live_pitch_eval.py build/default --changes [--rounds 3]
       scripts/live_pitch_eval.py build/default --dropouts [--minutes 10] [--load 8]
Needs xvfb, xdotool, sox, rubberband-cli and, for --dropouts, pulseaudio and
pulseaudio-utils (scripts/setup installs them).
"""
import argparse, json, os, subprocess, tempfile, time
import numpy as np

RATE = 48000
TONE_HZ = 370.0
SCREEN = "-screen 0 1280x800x24"
# The deck's pitch button and its popover's -1 / +1 buttons, from the window's corner
# at the default 1080 x 680 size (English).
PITCH_BUTTON = (741, 147)
PITCH_DOWN = (755, 232)
PITCH_UP = (880, 232)

WINDOW_SCRIPT = """
"{program}" "{project}" & p=$!
w=""; for i in $(seq 60); do sleep 0.5; w=$(xdotool search --onlyvisible --pid $p 2>/dev/null | head -1); [ -n "$w" ] && break; done
sleep 2; xdotool windowactivate --sync "$w" 2>/dev/null
eval $(xdotool getwindowgeometry --shell "$w")
press() {{ xdotool key "$1"; }}
click() {{ xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }}
{before}
xdotool key space
{actions}
xdotool key space; sleep 0.5
kill $p; wait $p 2>/dev/null
"""


def write_song(folder, seconds):
    song = os.path.join(folder, "tone.wav")
    if not os.path.exists(song):
        subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", "-b", "24", song, "synth",
                        str(seconds), "sine", str(TONE_HZ), "vol", "0.5"], check=True)
    return song


def write_project(folder, song, speed, key):
    project = os.path.join(folder, f"s{speed}_k{key}.wendra")
    with open(project, "w") as f:
        json.dump({"currentAudioPath": song, "speedFactor": speed, "pitchShift": key}, f)
    return project


def run_window(program, project, actions, env, before=""):
    script = WINDOW_SCRIPT.format(program=program, project=project, before=before, actions=actions)
    subprocess.run(["xvfb-run", "-a", "-s", SCREEN, "bash", "-c", script], env=env, check=False,
                   capture_output=True, timeout=3600)


def disk_env(folder, raw):
    if os.path.exists(raw):
        os.remove(raw)
    home = tempfile.mkdtemp(dir=folder)
    return dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=raw, HOME=home)


def sounding(x):
    nz = np.nonzero(np.abs(x) > 1e-3)[0]
    return x[nz[0]:nz[-1]] if len(nz) else x[:0]


def live(program, project, folder, seconds):
    raw = os.path.join(folder, "device.raw")
    run_window(program, project, f"sleep {seconds}", disk_env(folder, raw))
    return sounding(np.fromfile(raw, dtype=np.float32).reshape(-1, 2)[:, 0].astype(float))


def rubberband(engine, speed, key, song, folder):
    out = os.path.join(folder, "rb.wav")
    subprocess.run(["rubberband", engine, "-T", str(speed), "-p", str(key), song, out],
                   check=True, capture_output=True)
    raw = subprocess.run(["sox", out, "-t", "f32", "-c", "1", "-"], check=True,
                         capture_output=True).stdout
    return sounding(np.frombuffer(raw, dtype=np.float32).astype(float))


def measure_level(x, target):
    x = x[RATE:-RATE // 4][:4 * RATE]
    s = np.signbit(x)
    idx = np.nonzero(s[:-1] & ~s[1:])[0]
    t = idx + x[idx] / (x[idx] - x[idx + 1])
    f = (len(t) - 1) * RATE / (t[-1] - t[0])
    sp = np.abs(np.fft.rfft(x * np.hanning(len(x)), 1 << 18))
    fr = np.fft.rfftfreq(1 << 18, 1 / RATE)
    main = np.argmax(sp)
    second = 20 * np.log10(sp[np.abs(fr - fr[main]) > 5].max() / sp[main])
    w = np.array([np.sqrt(np.mean(x[i:i + 960] ** 2)) for i in range(0, len(x) - 960, 960)])
    return (1200 * np.log2(f / target), second, 20 * np.log10(np.mean(w)),
            100 * np.std(w) / np.mean(w), 20 * np.log10(w.max() / w.min()))


def levels(programs, folder, speeds, keys):
    song = write_song(folder, 40)
    print("speed  key  road            cents  other dB  level vs 1.0x dB  wobble %  swing dB")
    for key in keys:
        reference = {}
        for speed in sorted(speeds, key=lambda s: s != 1.0):
            project = write_project(folder, song, speed, key)
            rows = [(name, live(p, project, folder, 8)) for name, p in programs]
            rows += [("rubberband R2", rubberband("-2", 1 / speed, key, song, folder)),
                     ("rubberband R3", rubberband("-3", 1 / speed, key, song, folder))]
            for name, x in rows:
                cents, second, level, wobble, swing = measure_level(x, TONE_HZ * 2 ** (key / 12))
                reference.setdefault(name, level)
                print(f"{speed:5.2f}  {key:+3d}  {name:14s} {cents:+6.2f}  {second:8.1f}  "
                      f"{level - reference[name]:+16.2f}  {wobble:8.2f}  {swing:8.2f}")


# Eight presses from 1.0x and key 0: speed down and up with the keys, the key down and
# up in the popover; the shift the pitch stage applies turns from up to down and back
# four times (+0.89, -0.11, -1.11, -0.18, +0.82, -0.11, +0.89, 0 semitones).
CHANGES = [("speed", "minus"), ("key", -1), ("key", -1), ("speed", "minus"),
           ("key", +1), ("speed", "equal"), ("key", +1), ("speed", "equal")]


def change_actions(gap, rounds):
    lines = ["sleep 2"]
    for kind, what in CHANGES * rounds:
        if kind == "speed":
            lines.append(f"press {what}")
        else:
            button = PITCH_UP if what > 0 else PITCH_DOWN
            lines.append(f"click {PITCH_BUTTON[0]} {PITCH_BUTTON[1]}; sleep 0.3; "
                         f"click {button[0]} {button[1]}; sleep 0.2; press Escape")
        lines.append(f"sleep {gap}")
    return "\n".join(lines)


def window_residuals(x, pitches):
    """Per 10 ms window: the energy left after the best sine at one of `pitches`."""
    n = np.arange(480)
    out = []
    for a in range(0, len(x) - 480, 480):
        seg = x[a:a + 480]
        best = 0.0
        for f in pitches:
            basis = np.stack([np.sin(2 * np.pi * f * (a + n) / RATE),
                              np.cos(2 * np.pi * f * (a + n) / RATE)], 1)
            c, *_ = np.linalg.lstsq(basis, seg, rcond=None)
            fit = basis @ c
            share = np.sum(fit ** 2) / max(np.sum(seg ** 2), 1e-30)
            best = max(best, min(share, 1.0))
        out.append(10 * np.log10(max(1.0 - best, 1e-12) / max(best, 1e-12)))
    return np.array(out)


def changes(programs, folder, rounds):
    song = write_song(folder, 40)
    project = write_project(folder, song, 1.0, 0)
    pitches = [TONE_HZ * 2 ** (k / 12) for k in (-2, -1, 0)]
    print(f"{8 * rounds} presses")
    print("road           disturbances  longest above -40 dB (ms)  above -40 dB after 50 ms  "
          "steady residual dB  step / steepest")
    for name, program in programs:
        raw = os.path.join(folder, "device.raw")
        run_window(program, project, change_actions(1.0, rounds), disk_env(folder, raw))
        x = sounding(np.fromfile(raw, dtype=np.float32).reshape(-1, 2)[:, 0].astype(float))
        x = x[RATE // 2:-RATE // 4]
        r = window_residuals(x, pitches)
        loud = r > -40
        episodes, run = [], 0
        for v in loud:
            if v:
                run += 1
            elif run:
                episodes.append(run * 10)
                run = 0
        steepest = 2 * np.pi * max(pitches) * np.sqrt(2 * np.mean(x ** 2)) / RATE
        late = sum(max(0, e - 50) for e in episodes)
        print(f"{name:14s} {len(episodes):12d}  {max(episodes, default=0):25d}  {late:24d}  "
              f"{np.median(r):18.1f}  {np.abs(np.diff(x)).max() / steepest:15.2f}")


def pulse_server(folder):
    runtime = os.path.join(folder, "pulse")
    os.makedirs(runtime, exist_ok=True)
    config = os.path.join(runtime, "default.pa")
    with open(config, "w") as f:
        f.write(f"load-module module-native-protocol-unix auth-anonymous=1 socket={runtime}/native\n")
        for sink in ("eval0", "eval1"):
            f.write(f"load-module module-null-sink sink_name={sink} rate={RATE} channels=2\n")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, HOME=runtime)
    server = subprocess.Popen(["pulseaudio", "-n", "-F", config, "--exit-idle-time=-1",
                               "--daemonize=no", "--use-pid-file=no"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(2)
    return server, f"unix:{runtime}/native"


def zero_runs(x):
    """Lengths of the runs of at least 32 zero samples inside the sound."""
    zero = np.concatenate([[False], x == 0, [False]])
    edges = np.flatnonzero(np.diff(zero.astype(int)))
    lengths = edges[1::2] - edges[0::2]
    return lengths[lengths >= 32]


def dropouts(programs, folder, minutes, load):
    song = write_song(folder, minutes * 60 * 0.75 + 30)
    project = write_project(folder, song, 0.75, 2)
    server, address = pulse_server(folder)
    burners = [subprocess.Popen(["python3", "-c", "while True: pass"]) for _ in range(load)]
    try:
        runs, recorders = [], []
        for i, (name, program) in enumerate(programs):
            sink, raw = f"eval{i}", os.path.join(folder, f"sink{i}.raw")
            env = dict(disk_env(folder, raw), SDL_AUDIODRIVER="pulseaudio", PULSE_SERVER=address,
                       PULSE_SINK=sink)
            recorders.append(subprocess.Popen(
                ["parec", f"--device={sink}.monitor", "--format=float32le", f"--rate={RATE}",
                 "--channels=2", "--raw"], env=env, stdout=open(raw, "wb")))
            script = WINDOW_SCRIPT.format(program=program, project=project, before="",
                                          actions=f"sleep {minutes * 60}")
            runs.append((name, raw, subprocess.Popen(
                ["xvfb-run", "-a", "-s", SCREEN, "bash", "-c", script], env=env,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)))
        for _, _, run in runs:
            run.wait()
        for recorder in recorders:
            recorder.terminate()
            recorder.wait()
    finally:
        for burner in burners:
            burner.terminate()
        server.terminate()
    print(f"{minutes} min at 0.75x +2 with {load} busy processes; load average "
          f"{os.getloadavg()[0]:.1f}")
    print("road           seconds  zero runs  zero 128-frame blocks  longest run (frames)")
    for name, raw, _ in runs:
        x = sounding(np.fromfile(raw, dtype=np.float32).reshape(-1, 2)[:, 0].astype(float))
        found = zero_runs(x)
        print(f"{name:14s} {len(x) / RATE:7.0f}  {len(found):9d}  {int(np.sum(found // 128)):21d}  "
              f"{int(found.max(initial=0)):20d}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--speeds", default="0.5,0.75,0.85,1.0")
    ap.add_argument("--keys", default="-5,0,5")
    ap.add_argument("--changes", action="store_true")
    ap.add_argument("--rounds", type=int, default=3, help="rounds of the eight presses")
    ap.add_argument("--dropouts", action="store_true")
    ap.add_argument("--minutes", type=float, default=10)
    ap.add_argument("--load", type=int, default=8)
    ap.add_argument("--compare", help="another tamblin binary, measured in the same run")
    a = ap.parse_args()
    programs = [("tamblin live", os.path.abspath(os.path.join(a.build, "d/tamblin/tamblin")))]
    if a.compare:
        programs.append(("compared", os.path.abspath(a.compare)))
    with tempfile.TemporaryDirectory() as folder:
        if a.changes:
            changes(programs, folder, a.rounds)
        elif a.dropouts:
            dropouts(programs, folder, a.minutes, a.load)
        else:
            levels(programs, folder, [float(s) for s in a.speeds.split(",")],
                   [int(k) for k in a.keys.split(",")])


if __name__ == "__main__":
    main()
