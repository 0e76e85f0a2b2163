#!/usr/bin/python3
"""Note F1 of each product's transcription at four recording levels, beside the
Basic Pitch npm release's own transcription of the same files.

Usage: scripts/level_transcription_eval.py [--build DIR] [--work DIR] [--node-modules DIR]
                                           [--no-anchor]

Renders with fluidsynth (FluidR3_GM, peaks near -12 dBFS): the 16-note melody on
piano (Brisquel's file conversion), the 30-note two-hand piano piece (Dovrel's
recording road) and two bass lines (Grumbolt's audio file job). Each render is then
lowered by 0, 12, 24 and 30 dB with sox into 32-bit float files (the -30 dB piano
piece peaks near -42 dBFS), and every product and the anchor
(scripts/basic_pitch_anchor.js) transcribe every level. Scoring as
scripts/transcription_eval.py: a note is found when an estimated note of the same
pitch starts within 50 ms. Prints a table of F1 per file, transcriber and level and
each transcriber's largest drop from its 0 dB figure; exits 1 when a product drops
by more than 0.03. Not a test: it takes a few minutes and needs npm for the anchor.

Run with Debian's /usr/bin/python3 after scripts/setup and a build of the
transcription_eval target.
"""
import argparse
import os
import sys

from transcription_eval import (MELODY, PIECE, ROOT, SOUND_FONT, melody_notes, node_modules,
                                read_midi_notes, read_tsv, run, score, write_midi)
from bass_transcription_eval import ROOTS, WALK, line_notes

LEVELS_DB = (0, -12, -24, -30)
ALLOWED_DROP = 0.03


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "level-eval"))
    parser.add_argument("--node-modules")
    parser.add_argument("--no-anchor", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    tool = os.path.join(args.build, "bench", "transcription_eval", "transcription_eval")
    resources = os.path.join(ROOT, "resources")
    env = dict(os.environ)
    env.setdefault("ORT_DYLIB_PATH", os.path.join(resources, "linux-x64", "libonnxruntime.so.1"))
    for name in ("BRISQUEL_RESOURCES", "DOVREL_RESOURCES", "GRUMBOLT_RESOURCES"):
        env[name] = resources
    node_env = None if args.no_anchor else dict(env, NODE_PATH=node_modules(args.work, args.node_modules))

    # (file, notes, bpm, program, products)
    pieces = [("melody-piano", melody_notes(), 100, 0, ["brisquel"]),
              ("piece-piano", [(b, p, n, 0.95) for b, p, n in PIECE], 96, 0, ["dovrel"]),
              ("bass-walk", line_notes(WALK, 0.9), 100, 33, ["grumbolt"]),
              ("bass-roots", line_notes(ROOTS, 0.8), 120, 38, ["grumbolt"])]
    table = {}  # (file, transcriber) -> {level: F1}
    for name, notes, bpm, program, products in pieces:
        base = os.path.join(args.work, name)
        truth = write_midi(base + ".mid", notes, bpm, program)
        run(["fluidsynth", "-ni", "-q", "-g", "0.8", "-r", "44100", "-F", base + ".wav", SOUND_FONT,
             base + ".mid"])
        for db in LEVELS_DB:
            wav = "%s%+d.wav" % (base, db)
            run(["sox", base + ".wav", "-b", "32", "-e", "floating-point", wav, "vol", "%ddB" % db])
            if node_env is not None:
                small = "%s%+d-22k.wav" % (base, db)
                run(["sox", wav, "-r", "22050", "-c", "1", "-b", "32", "-e", "floating-point", small])
                run(["node", os.path.join(ROOT, "scripts", "basic_pitch_anchor.js"), small,
                     small + ".anchor.tsv"], node_env)
                table.setdefault((name, "anchor (npm JS)"), {})[db] = score(truth, read_tsv(small + ".anchor.tsv"))[2]
            for product in products:
                out = wav + "." + product + (".mid" if product == "brisquel" else ".tsv")
                try:
                    run([tool, product, wav, out], env)
                    found = read_midi_notes(out) if product == "brisquel" else read_tsv(out)
                except RuntimeError as error:  # a product that finds nothing says so
                    said = [l for l in str(error).splitlines()[1:] if "model is ready" not in l]
                    print(f"{name} {db:+d} dB {product}: {said[-1] if said else error}")
                    found = []
                table.setdefault((name, product.capitalize()), {})[db] = score(truth, found)[2]

    print()
    print(f"{'file':<13} {'transcriber':<16}" + "".join(f"{f'{db:+d} dB':>8}" for db in LEVELS_DB) + f"{'drop':>8}")
    failures = []
    for (name, who), f1 in table.items():
        drop = f1[0] - min(f1.values())
        print(f"{name:<13} {who:<16}" + "".join(f"{f1[db]:>8.3f}" for db in LEVELS_DB) + f"{drop:>8.3f}")
        if not who.startswith("anchor") and drop > ALLOWED_DROP:
            failures.append(f"{name}: {who} drops {drop:.3f} below its 0 dB F1 {f1[0]:.3f}")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (RuntimeError, OSError, ValueError) as error:
        print(f"level_transcription_eval: {error}", file=sys.stderr)
        sys.exit(1)
