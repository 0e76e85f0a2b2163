#!/usr/bin/python3
"""Pitch, purity and level of tamblin's live playback at practice speeds, beside
rubberband's R2 and R3 engines on the same tone.

Plays a 440 Hz stereo sine in the program (under a virtual display, SDL's "disk" audio
driver standing in for the device), steps the speed down with the "-" key, records what
reached the device, and prints for each speed: the pitch error in cents (zero crossings
over the steady part), the strongest other spectral line more than 5 Hz away in dB
below the tone, and the level against 1.0x with its 10 ms ripple.

Usage: scripts/live_pitch_eval.py build/default [--speeds 0.5,0.75,0.85,1.0]
Needs xvfb, xdotool, sox and rubberband-cli (scripts/setup installs them).
"""
import argparse, os, subprocess, tempfile
import numpy as np

RATE = 48000


def measure(x, target):
    nz = np.nonzero(np.abs(x) > 1e-3)[0]
    x = x[nz[0]:nz[-1]][RATE // 4:-RATE // 4][:4 * RATE].astype(float)
    s = np.signbit(x)
    idx = np.nonzero(s[:-1] & ~s[1:])[0]
    t = idx + x[idx] / (x[idx] - x[idx + 1])
    f = (len(t) - 1) * RATE / (t[-1] - t[0])
    sp = np.abs(np.fft.rfft(x * np.hanning(len(x)), 1 << 18))
    fr = np.fft.rfftfreq(1 << 18, 1 / RATE)
    main = np.argmax(sp)
    far = np.abs(fr - fr[main]) > 5
    second = 20 * np.log10(sp[far].max() / sp[main])
    w = [np.sqrt(np.mean(x[i:i + 480] ** 2)) for i in range(0, len(x) - 480, 480)]
    level = 20 * np.log10(np.mean(w))
    ripple = 20 * np.log10(max(w) / min(w))
    return 1200 * np.log2(f / target), second, level, ripple


def live(program, presses, folder):
    raw = os.path.join(folder, "device.raw")
    song = os.path.join(folder, "sine.wav")
    if os.path.exists(raw):
        os.remove(raw)
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=raw, HOME=folder)
    keys = " ".join(["minus"] * presses)
    script = f"""
"{program}" "{song}" & p=$!
w=""; for i in $(seq 60); do sleep 0.5; w=$(xdotool search --onlyvisible --pid $p 2>/dev/null | head -1); [ -n "$w" ] && break; done
sleep 1.5; xdotool windowactivate --sync "$w" 2>/dev/null
for k in {keys}; do xdotool key $k; sleep 0.2; done
xdotool key space; sleep 5; xdotool key space; sleep 0.5
kill $p; wait $p 2>/dev/null
"""
    subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "bash", "-c", script],
                   env=env, check=False, capture_output=True, timeout=180)
    return np.fromfile(raw, dtype=np.float32).reshape(-1, 2)[:, 0]


def rubberband(engine, speed, folder):
    src, out = os.path.join(folder, "sine.wav"), os.path.join(folder, "rb.wav")
    subprocess.run(["rubberband", engine, "-T", str(speed), src, out], check=True, capture_output=True)
    raw = subprocess.run(["sox", out, "-t", "f32", "-c", "1", "-"], check=True,
                         capture_output=True).stdout
    return np.frombuffer(raw, dtype=np.float32)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--speeds", default="0.5,0.75,0.85,1.0")
    a = ap.parse_args()
    program = os.path.abspath(os.path.join(a.build, "d/tamblin/tamblin"))
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", "-b", "16",
                        os.path.join(folder, "sine.wav"), "synth", "30", "sine", "440", "vol", "0.5"],
                       check=True)
        reference = None
        print("speed  road          cents  other line dB  level dB  ripple dB")
        for speed in [float(s) for s in a.speeds.split(",")]:
            presses = round((1.0 - speed) / 0.05)
            rows = [("tamblin live", live(program, presses, folder)),
                    ("rubberband R2", rubberband("-2", speed, folder)),
                    ("rubberband R3", rubberband("-3", speed, folder))]
            for name, x in rows:
                cents, second, level, ripple = measure(x, 440.0)
                if name == "tamblin live" and speed == 1.0:
                    reference = level
                print(f"{speed:5.2f}  {name:13s} {cents:+6.2f}  {second:13.1f}  {level:8.2f}  {ripple:9.2f}")


if __name__ == "__main__":
    main()
