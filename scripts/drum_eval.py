#!/usr/bin/python3
"""Scores Zephyne's drum transcription on the corpus of scripts/drum_corpus.py.

    scripts/drum_eval.py CORPUS_DIR [--build DIR] [--variants base|all] [--strength S]
                         [--json OUT] [--jobs N]

Last, the tempo and grid table (tempo_table): every piece once more as the job
quantizes it by default, with the tempo read against the played one, the played
downbeat kicks the detector missed apart from how far the quantizer moved the
detected ones, and the separate strokes the quantizer merged or moved past half
their gap.

Each piece's 44.1 kHz render goes through the transcription job (the tool
bench/transcription_eval/drum_transcription_eval, quantizing off unless
--strength says otherwise); with --variants all also the same render converted
by sox to 48, 88.2 and 96 kHz and lowered by 12 and 24 dB (at 44.1 kHz).

A played hit is found when a hit of its family is written within 50 ms of it
(each written hit matches one played hit, nearest first). Families: kick (GM 35,
36), snare (37, 38, 40), hi-hat (42, 44, 46), tom (41, 43, 45, 47, 48, 50; only
the "fills" style plays them); crash and ride are scored only in the any-hit
figure. Printed per kit and piece: the F1 of each family, the any-hit onset F1
(every written time against every played time, hits within 10 ms counted once),
the phantom toms (written more than 50 ms from any played tom) and the second
kicks (a written kick 50 to 150 ms after a played kick with no played kick near
it). Each triplet piece also runs with the job's default quantization (1/16,
strength 0.85): printed is the tempo it read and how far the written kick nearest
each played downbeat kick lies from it, at most. Then per variant each family's mean and smallest F1 and the largest
difference from the 44.1 kHz full-level figure of the same piece (the tom F1
as mean and smallest over the pieces with toms).

Then what a drummer reads (drummer_table): per kit and piece the hat articulation
(of the played hi-hats matched to a written hi-hat, how many were written closed,
open or pedal as played), the ride-or-crash articulation the same way, the snares
played with a kick of which both were written, the tom F1 or phantom toms, and
whether the piece passes (kick, snare and hi-hat F1 >= 0.9, hat articulation >= 90 %,
no phantom tom, tom F1 >= 0.8 where toms are played); then per kit set and style the
pieces passing. With --variants all the same take is also brought to peaks of -1,
-7 and -24 dBFS and, at -7 dBFS, delayed by 64, 128 and 192 samples (part of the
analysis hop; the truth moves with it), and level_table prints per level, rate and
delay the largest difference of any piece-family from the -7 dBFS figure and how many
move more than 0.02. Not a test.
"""

import argparse
import concurrent.futures
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FAMILIES = {"kick": {35, 36}, "snare": {37, 38, 40}, "hat": {42, 44, 46},
            "tom": {41, 43, 45, 47, 48, 50}, "ride": {51, 53, 59}}
TOLERANCE_MS = 50.0
VARIANTS = [("44.1k", 44100, 0), ("48k", 48000, 0), ("88.2k", 88200, 0), ("96k", 96000, 0),
            ("-12dB", 44100, -12), ("-24dB", 44100, -24)]
# Takes brought to a peak level (dBFS), at 44.1 kHz: a hot take, the reference level
# and a quiet one (see level_table).
PEAK_VARIANTS = [("-1dBFS", -1), ("-7dBFS", -7), ("-24dBFS", -24)]
REFERENCE_LEVEL = "-7dBFS"
REFERENCE_PEAK = dict(PEAK_VARIANTS)[REFERENCE_LEVEL]
# The reference take delayed by part of the analysis hop (256 samples at 44.1 kHz), in
# samples: the strokes then fall elsewhere against the frame grid, as in any other
# recording of the same performance (see level_table). The analysis reads every take at
# sixteen phases of the grid 16 samples apart, so a delay of a whole number of 16 samples
# would only reorder them: these fall between.
SHIFT_VARIANTS = [("+37", 37), ("+150", 150), ("+211", 211)]


def f1(truth, found, tol=TOLERANCE_MS):
    """F1 of found times against truth times; each found time matches one truth
    time, the closest pairs first."""
    pairs = sorted((abs(t - f), i, j) for i, t in enumerate(truth) for j, f in enumerate(found)
                   if abs(t - f) <= tol)
    used_t, used_f = set(), set()
    for _, i, j in pairs:
        if i not in used_t and j not in used_f:
            used_t.add(i)
            used_f.add(j)
    hits = len(used_t)
    if not truth and not found:
        return 1.0
    p = hits / len(found) if found else 0.0
    r = hits / len(truth) if truth else 0.0
    return 0.0 if p + r == 0 else 2 * p * r / (p + r)


def merged(times, within=10.0):
    out = []
    for t in sorted(times):
        if not out or t - out[-1] > within:
            out.append(t)
    return out


def variant_file(corpus, wav, name, rate, gain, peak=None, delay=0):
    if rate == 44100 and gain == 0 and peak is None and not delay:
        return os.path.join(corpus, wav)
    source = os.path.join(corpus, wav)
    out = os.path.join(corpus, "variants", wav[:-4] + f"-{name}.wav")
    # A variant older than its render was made from an earlier render of the piece.
    if not os.path.exists(out) or os.path.getmtime(out) < os.path.getmtime(source):
        os.makedirs(os.path.dirname(out), exist_ok=True)
        tmp = out + ".tmp.wav"
        cmd = ["sox", "-V1", source, "-b", "24", tmp]
        if gain:
            cmd += ["gain", str(gain)]
        if peak is not None:
            cmd += ["gain", "-n", str(peak)]
        if rate != 44100:
            cmd += ["rate", "-v", str(rate)]
        if delay:
            cmd += ["pad", f"{delay}s"]
        subprocess.run(cmd, check=True)
        os.replace(tmp, out)
    return out


def transcribe(tool, path, strength):
    run = subprocess.run([tool, path, "--strength", str(strength)], capture_output=True,
                         text=True)
    if run.returncode != 0:
        return None, run.stderr.strip()
    hits = []
    for line in run.stdout.splitlines():
        cols = line.split("\t")
        if cols[0] == "tempo":
            continue
        hits.append((float(cols[0]), int(cols[1])))
    return hits, None


def tempo_read(tool, path, strength):
    run = subprocess.run([tool, path, "--strength", str(strength)], capture_output=True,
                         text=True)
    for line in run.stdout.splitlines():
        cols = line.split("\t")
        if cols[0] == "tempo":
            return float(cols[1])
    return None


# The transcription job's default quantize strength (its grid default is 1/16).
DEFAULT_STRENGTH = 0.85


def played_downbeats(truth, bpm):
    """The played kicks on a bar line (4/4, bars from the first hit), ms."""
    bar = 4 * 60000.0 / bpm
    first = min(h["ms"] for h in truth)
    return [h["ms"] for h in truth if h["note"] in FAMILIES["kick"]
            and abs((h["ms"] - first + bar / 2) % bar - bar / 2) < 25.0]


def downbeat_error(truth, bpm, hits, detected):
    """The largest distance (ms) from a played downbeat kick that the detector found
    (a kick in `detected`, the unquantized hits, within the tolerance) to the nearest
    written kick; None when none is played or found there. A downbeat the detector
    missed is no quantizer move: downbeat_counts counts those."""
    kicks = [ms for ms, n in hits if n in FAMILIES["kick"]]
    found = [d for d in played_downbeats(truth, bpm)
             if any(abs(ms - d) <= TOLERANCE_MS for ms, n in detected if n in FAMILIES["kick"])]
    if not found:
        return None
    return max(min((abs(k - d) for k in kicks), default=float("inf")) for d in found)


def downbeat_counts(truth, bpm, detected):
    """(missed, played): the played downbeat kicks with no detected kick near them."""
    played = played_downbeats(truth, bpm)
    missed = [d for d in played
              if not any(abs(ms - d) <= TOLERANCE_MS for ms, n in detected if n in FAMILIES["kick"])]
    return len(missed), len(played)


# Hits closer than this (ms) are one musical event; the quantizer may snap them
# together. Further apart they are separate strokes.
ONE_EVENT_MS = 45.0


def grid_faults(detected, quantized):
    """(merged, moved, doubles): separate strokes (detected more than ONE_EVENT_MS
    apart) that the quantizer brought within ONE_EVENT_MS or swapped; hits it moved
    by more than half the gap to the nearest separate stroke on the side it moved to;
    and hits detected 10 ms to ONE_EVENT_MS apart that it brought within 10 ms. Hits
    are paired by their order within each piece."""
    by_piece = {}
    for ms, n in detected:
        by_piece.setdefault(n, ([], []))[0].append(ms)
    for ms, n in quantized:
        by_piece.setdefault(n, ([], []))[1].append(ms)
    pairs = []
    for before, after in by_piece.values():
        if len(before) != len(after):
            return None
        pairs += zip(sorted(before), sorted(after))
    pairs.sort()
    times = sorted({t for t, _ in pairs})
    merged = doubles = moved = 0
    for i, (t, q) in enumerate(pairs):
        for t2, q2 in pairs[i + 1:]:
            if t2 - t > 4 * ONE_EVENT_MS:
                break
            if t2 - t > ONE_EVENT_MS and q2 - q < ONE_EVENT_MS:
                merged += 1
            elif 10.0 < t2 - t <= ONE_EVENT_MS and q2 - q <= 10.0:
                doubles += 1
        later = [x for x in times if x > t + ONE_EVENT_MS]
        earlier = [x for x in times if x < t - ONE_EVENT_MS]
        if q > t and later and q - t > (later[0] - t) / 2:
            moved += 1
        if q < t and earlier and t - q > (t - earlier[-1]) / 2:
            moved += 1
    return merged, moved, doubles


def job_run(tool, path, strength):
    """The tempo the job read and its hits, or (None, None) on a failure."""
    run = subprocess.run([tool, path, "--strength", str(strength)], capture_output=True,
                         text=True)
    if run.returncode != 0:
        return None, None
    tempo, hits = None, []
    for line in run.stdout.splitlines():
        cols = line.split("\t")
        if cols[0] == "tempo":
            tempo = float(cols[1])
        else:
            hits.append((float(cols[0]), int(cols[1])))
    return tempo, hits


# The tempo read is right within this share of the played one.
TEMPO_TOLERANCE = 0.02


def tempo_table(corpus, tool, pieces, jobs):
    """Per piece, with the job's default quantization: the played and the read tempo,
    the downbeat kicks missed (of those played) and the largest move of a detected
    one, and the grid faults of grid_faults; then per style the pieces whose tempo is
    within TEMPO_TOLERANCE and the fault totals."""
    def one(piece):
        with open(os.path.join(corpus, piece["truth"])) as f:
            truth = json.load(f)
        path = os.path.join(corpus, piece["wav"])
        tempo, quantized = job_run(tool, path, DEFAULT_STRENGTH)
        _, detected = job_run(tool, path, 0.0)
        if quantized is None or detected is None:
            return piece, truth, None
        return piece, truth, (tempo, downbeat_counts(truth["hits"], truth["bpm"], detected),
                              downbeat_error(truth["hits"], truth["bpm"], quantized, detected),
                              grid_faults(detected, quantized))

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        rows = list(pool.map(one, pieces))
    print("\ntempo and grid with the default quantization (1/16, strength 0.85): played and "
          "read BPM, downbeat kicks missed of played, largest move of a detected one (ms), "
          f"separate strokes merged, moved past half their gap; doubles within {ONE_EVENT_MS:.0f} "
          "ms snapped together")
    print("kit                 piece    played read    missed  moved  merged long-moves doubles")
    styles = {}
    for piece, truth, row in rows:
        st = styles.setdefault(piece["style"], [0, 0, 0, 0])
        st[1] += 1
        if row is None:
            print(f"{piece['kit']:<19} {piece['style']:<8} the job failed")
            continue
        tempo, (missed, played), moved, faults = row
        right = tempo is not None and abs(tempo / truth["bpm"] - 1) <= TEMPO_TOLERANCE
        st[0] += right
        merged, long_moves, doubles = faults if faults else ("-", "-", "-")
        if faults:
            st[2] += merged
            st[3] += long_moves
        print(f"{piece['kit']:<19} {piece['style']:<8} {truth['bpm']:<6.1f} "
              f"{'-' if tempo is None else f'{tempo:.1f}':<6}{'' if right else '!'} "
              f"{missed}/{played:<5} {'-' if moved is None else f'{moved:.0f}':<6} "
              f"{merged:<6} {long_moves:<10} {doubles}")
    print("\nper style: tempo within 2 % (pieces), separate strokes merged, moved past half")
    for style, (right, count, merged, long_moves) in styles.items():
        print(f"  {style:<8} {right:>3} of {count:<3} {merged:>4} {long_moves:>4}")


def score(truth, hits):
    row = {}
    for fam, notes in FAMILIES.items():
        row[fam] = f1([h["ms"] for h in truth if h["note"] in notes],
                      [ms for ms, n in hits if n in notes])
    row["any"] = f1(merged([h["ms"] for h in truth]), merged([ms for ms, _ in hits]))
    toms = [h["ms"] for h in truth if h["note"] in FAMILIES["tom"]]
    row["played_toms"] = bool(toms)
    row["toms"] = sum(1 for ms, n in hits if n in FAMILIES["tom"]
                      and not any(abs(ms - t) <= TOLERANCE_MS for t in toms))
    kicks = [h["ms"] for h in truth if h["note"] in FAMILIES["kick"]]
    row["second_kicks"] = sum(
        1 for ms, n in hits if n in FAMILIES["kick"]
        and not any(abs(ms - k) <= TOLERANCE_MS for k in kicks)
        and any(TOLERANCE_MS < ms - k <= 150.0 for k in kicks))
    row["written"] = len(hits)
    return row


# The hi-hat's articulations and the two other cymbals, as their GM notes.
HAT_NOTES = {42: "closed", 44: "pedal", 46: "open"}
CYMBAL_NOTES = {49: "crash", 57: "crash", 51: "ride", 59: "ride", 53: "ride"}
# A kick and a snare played within this many ms of each other are struck together.
TOGETHER_MS = 15.0


def matched_pairs(truth, found, tol=TOLERANCE_MS):
    """(truth index, found index) of the one-to-one matching that f1 counts."""
    pairs = sorted((abs(t - f), i, j) for i, t in enumerate(truth) for j, f in enumerate(found)
                   if abs(t - f) <= tol)
    used_t, used_f, out = set(), set(), []
    for _, i, j in pairs:
        if i not in used_t and j not in used_f:
            used_t.add(i)
            used_f.add(j)
            out.append((i, j))
    return out


def articulation(truth, hits, notes):
    """Of the played hits of `notes` matched to a written hit of the same notes (as
    the family F1 matches them), how many were written in the played articulation:
    (right, matched)."""
    played = [(h["ms"], notes[h["note"]]) for h in truth if h["note"] in notes]
    written = [(ms, notes[n]) for ms, n in hits if n in notes]
    pairs = matched_pairs([t for t, _ in played], [t for t, _ in written])
    return sum(1 for i, j in pairs if played[i][1] == written[j][1]), len(pairs)


def struck_together(truth, hits):
    """Of the snares played with a kick (within TOGETHER_MS), how many have both a
    written kick and a written snare within the tolerance: (both, played)."""
    kicks = [h["ms"] for h in truth if h["note"] in FAMILIES["kick"]]
    snares = [h["ms"] for h in truth if h["note"] in FAMILIES["snare"]
              and any(abs(h["ms"] - k) <= TOGETHER_MS for k in kicks)]
    near = lambda t, fam: any(abs(ms - t) <= TOLERANCE_MS for ms, n in hits if n in FAMILIES[fam])
    return sum(1 for t in snares if near(t, "kick") and near(t, "snare")), len(snares)


def drummer_score(truth, hits):
    """The figures a drummer reads beside the family F1: hat and cymbal articulation
    and the kick-and-snare strokes (see articulation and struck_together)."""
    hat_right, hat_matched = articulation(truth, hits, HAT_NOTES)
    cym_right, cym_matched = articulation(truth, hits, CYMBAL_NOTES)
    both, together = struck_together(truth, hits)
    return {"hat_right": hat_right, "hat_matched": hat_matched, "cymbal_right": cym_right,
            "cymbal_matched": cym_matched, "together_both": both, "together": together}


def passes(r):
    """A piece passes when kick, snare and hi-hat F1 are each at least 0.9 (a family
    it does not play counts 1), at least 90 % of its matched hats are in the played
    articulation, it writes no phantom tom and, where toms are played, tom F1 is at
    least 0.8."""
    hats = r["hat_right"] / r["hat_matched"] if r["hat_matched"] else 1.0
    toms = r["tom"] >= 0.8 if r["played_toms"] else r["toms"] == 0
    return min(r["kick"], r["snare"], r["hat"]) >= 0.9 and hats >= 0.9 and toms


def ratio(a, b):
    return f"{a / b:.2f}" if b else "-   "


def drummer_table(pieces, results):
    """Per kit and style: kick, snare and hi-hat F1, hat articulation, ride-vs-crash,
    kick+snare both written, tom F1 / phantom toms and whether the piece passes; then
    the pieces passing per kit set and style."""
    print("\nkit                 piece    kick  snare hat   hat-art cym-art k+s   tom/phantom  pass")
    for piece in pieces:
        r = results[(piece["kit"], piece["style"], "44.1k")]
        tom = f"{r['tom']:.2f}" if r["played_toms"] else f"-/{r['toms']}"
        mark = " (held out)" if piece["held_out"] else ""
        print(f"{piece['kit']:<19} {piece['style']:<8} {r['kick']:.2f}  {r['snare']:.2f}  "
              f"{r['hat']:.2f}  {ratio(r['hat_right'], r['hat_matched']):<7} "
              f"{ratio(r['cymbal_right'], r['cymbal_matched']):<7} "
              f"{ratio(r['together_both'], r['together']):<5} {tom:<12} "
              f"{'yes' if passes(r) else 'no'}{mark}")
    styles = list(dict.fromkeys(p["style"] for p in pieces))
    for held in (False, True):
        group = [p for p in pieces if p["held_out"] == held]
        if not group:
            continue
        print(f"\n{'held-out' if held else 'tuning'} kits: pieces passing, and over all pieces "
              "hat articulation right and kick+snare both written")
        for style in styles:
            rs = [results[(p["kit"], p["style"], "44.1k")] for p in group if p["style"] == style]
            ok = sum(1 for r in rs if passes(r))
            hr, hm = sum(r["hat_right"] for r in rs), sum(r["hat_matched"] for r in rs)
            tb, tt = sum(r["together_both"] for r in rs), sum(r["together"] for r in rs)
            print(f"  {style:<8} {ok:>3} of {len(rs):<3} hat-art {ratio(hr, hm):<5} "
                  f"k+s {tb}/{tt}")


def level_table(pieces, results, names):
    """Per variant in `names`: the largest difference of any family F1 of any piece
    from the same piece at REFERENCE_LEVEL, and how many piece-families move more
    than 0.02."""
    fams = ("kick", "snare", "hat", "tom", "any")
    print(f"\nlevels, rates and delays (samples) against {REFERENCE_LEVEL} at 44.1 kHz: "
          "largest |difference|, piece-families moving more than 0.02")
    for name in names:
        diffs = []
        for p in pieces:
            a, b = results[(p["kit"], p["style"], name)], results[(p["kit"], p["style"],
                                                                   REFERENCE_LEVEL)]
            for fam in fams:
                if fam == "tom" and not b["played_toms"]:
                    continue
                diffs.append((abs(a[fam] - b[fam]), p["kit"], p["style"], fam))
        worst = max(diffs) if diffs else (0, "-", "-", "-")
        over = sum(1 for d in diffs if d[0] > 0.02)
        print(f"  {name:<8} {worst[0]:.2f} ({worst[1]} {worst[2]} {worst[3]})  {over} of {len(diffs)}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("corpus")
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    ap.add_argument("--variants", choices=("base", "all"), default="all")
    ap.add_argument("--strength", type=float, default=0.0)
    ap.add_argument("--json")
    ap.add_argument("--jobs", type=int, default=6)
    args = ap.parse_args()
    tool = os.path.join(args.build, "bench", "transcription_eval", "drum_transcription_eval")
    if not os.path.exists(tool):
        sys.exit(f"{tool} is missing: build the drum_transcription_eval target")
    with open(os.path.join(args.corpus, "corpus.json")) as f:
        pieces = json.load(f)["pieces"]
    variants = VARIANTS if args.variants == "all" else VARIANTS[:1]
    peaks = PEAK_VARIANTS if args.variants == "all" else []
    shifts = SHIFT_VARIANTS if args.variants == "all" else []

    jobs = []
    for piece in pieces:
        with open(os.path.join(args.corpus, piece["truth"])) as f:
            truth = json.load(f)["hits"]
        for name, rate, gain in variants:
            jobs.append((piece, truth, name, variant_file(args.corpus, piece["wav"], name, rate,
                                                          gain)))
        for name, peak in peaks:
            jobs.append((piece, truth, name, variant_file(args.corpus, piece["wav"], name, 44100,
                                                          0, peak)))
        for name, delay in shifts:
            late = [{**h, "ms": h["ms"] + delay * 1000.0 / 44100} for h in truth]
            jobs.append((piece, late, name, variant_file(args.corpus, piece["wav"], name, 44100,
                                                         0, REFERENCE_PEAK, delay)))
    results = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(transcribe, tool, path, args.strength): (piece, truth, name)
                   for piece, truth, name, path in jobs}
        for fut in concurrent.futures.as_completed(futures):
            piece, truth, name = futures[fut]
            hits, error = fut.result()
            key = (piece["kit"], piece["style"], name)
            if error is not None:
                print(f"{key}: {error}", file=sys.stderr)
                hits = []
            results[key] = score(truth, hits)
            results[key].update(drummer_score(truth, hits))

    # The triplet pieces once more, as the job quantizes them by default.
    downbeats = {}
    for piece in pieces:
        if piece["style"] != "triplet":
            continue
        with open(os.path.join(args.corpus, piece["truth"])) as f:
            truth_file = json.load(f)
        path = os.path.join(args.corpus, piece["wav"])
        hits, error = transcribe(tool, path, DEFAULT_STRENGTH)
        if error is not None:
            print(f"{piece['kit']} triplet, default quantization: {error}", file=sys.stderr)
            continue
        detected, _ = transcribe(tool, path, 0.0)
        downbeats[piece["kit"]] = (tempo_read(tool, path, DEFAULT_STRENGTH),
                                   downbeat_error(truth_file["hits"], truth_file["bpm"], hits,
                                                  detected or []))

    print("kit                 piece    kick  snare hat   tom   any   phantom-toms 2nd-kicks")
    for piece in pieces:
        r = results[(piece["kit"], piece["style"], "44.1k")]
        mark = " (held out)" if piece["held_out"] else ""
        tom = f"{r['tom']:.2f}" if r["played_toms"] else "-   "
        print(f"{piece['kit']:<19} {piece['style']:<8} {r['kick']:.2f}  {r['snare']:.2f}  "
              f"{r['hat']:.2f}  {tom}  {r['any']:.2f}  {r['toms']:<12} {r['second_kicks']}{mark}")
    # The grooves are the acceptance material; the guard styles check that nothing
    # the grooves do not play (double kicks, toms, the ride) is lost on the way.
    grooves = ("rock", "funk", "triplet")
    for held in (False, True):
        for styles, label in ((grooves, "grooves"), (None, "guard styles")):
            group = [p for p in pieces if p["held_out"] == held and
                     ((p["style"] in grooves) == (styles is not None))]
            if not group:
                continue
            print(f"\n{'held-out' if held else 'tuning'} kits, {label} ({len(group)} pieces): "
                  "mean / smallest F1 / largest |difference| from 44.1 kHz full level")
            print("variant  kick              snare             hat               any"
                  "               tom          phantom-toms 2nd-kicks")
            for name, _, _ in variants:
                cells = []
                for fam in ("kick", "snare", "hat", "any"):
                    vals = [results[(p["kit"], p["style"], name)][fam] for p in group]
                    diffs = [abs(results[(p["kit"], p["style"], name)][fam] -
                                 results[(p["kit"], p["style"], "44.1k")][fam]) for p in group]
                    cells.append(f"{sum(vals) / len(vals):.3f}/{min(vals):.2f}/{max(diffs):.2f}")
                tom_pieces = [p for p in group
                              if results[(p["kit"], p["style"], name)]["played_toms"]]
                tom_f1 = [results[(p["kit"], p["style"], name)]["tom"] for p in tom_pieces]
                cells.append(f"{sum(tom_f1) / len(tom_f1):.3f}/{min(tom_f1):.2f}" if tom_f1 else "-")
                toms = sum(results[(p["kit"], p["style"], name)]["toms"] for p in group)
                seconds = sum(results[(p["kit"], p["style"], name)]["second_kicks"] for p in group)
                print(f"{name:<8} " + "  ".join(f"{c:<16}" for c in cells[:4]) +
                      f"  {cells[4]:<12} {toms:<12} {seconds}")
    tempo_table(args.corpus, tool, pieces, args.jobs)
    if downbeats:
        print("\ntriplet pieces with the default quantization (1/16, strength 0.85): "
              "tempo read, largest move of a detected downbeat kick (ms)")
        for kit, (tempo, error) in downbeats.items():
            tempo_text = "-" if tempo is None else f"{tempo:.1f}"
            error_text = "-" if error is None else f"{error:.0f}"
            print(f"{kit:<19} {tempo_text:>6}  {error_text}")
    drummer_table(pieces, results)
    if peaks:
        level_table(pieces, results,
                    [n for n, _ in peaks] + ["48k", "96k"] + [n for n, _ in shifts])
    if args.json:
        out = [{"kit": k, "style": s, "variant": v, **r} for (k, s, v), r in sorted(results.items())]
        with open(args.json + ".tmp", "w") as f:
            json.dump(out, f, indent=1)
        os.replace(args.json + ".tmp", args.json)


if __name__ == "__main__":
    main()
