#!/usr/bin/python3
"""Builds the small deterministic ONNX models (and packed containers) that the
model-loading, separation, chord and pitch tests run.
Usage: make_test_models.py OUTPUT_DIR [--chord | --pitch]
(--pitch also builds the note-model, pitch-salience, piano and sound-class
stand-ins.)

Run with Debian's /usr/bin/python3 (python3-onnx). Every output is a pure
function of this script, so repeated runs write identical bytes.
"""
import hashlib
import math
import os
import struct
import subprocess
import sys
import tempfile

import onnx
from onnx import TensorProto, helper

OPSET = 13
IR_VERSION = 8


def save(model, path):
    onnx.checker.check_model(model)
    data = model.SerializeToString()
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)
    return data


def make_model(graph):
    return helper.make_model(graph, producer_name="orvath-test-models", producer_version="1",
                             opset_imports=[helper.make_opsetid("", OPSET)], ir_version=IR_VERSION)


def identity_model():
    # y = x and y_double = (double) x, for any number of samples.
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, "samples"])
    y = helper.make_tensor_value_info("y", TensorProto.FLOAT, [1, "samples"])
    yd = helper.make_tensor_value_info("y_double", TensorProto.DOUBLE, [1, "samples"])
    nodes = [helper.make_node("Identity", ["x"], ["y"]),
             helper.make_node("Cast", ["x"], ["y_double"], to=TensorProto.DOUBLE)]
    return make_model(helper.make_graph(nodes, "identity", [x], [y, yd]))


def slow_model(steps=400):
    # A long chain of square matrix products: many seconds of work per run, so a
    # test can interrupt a run that is certainly still in progress.
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, ["n", "n"])
    y = helper.make_tensor_value_info("y", TensorProto.FLOAT, ["n", "n"])
    nodes = []
    previous = "x"
    for i in range(steps):
        out = "y" if i == steps - 1 else f"h{i}"
        nodes.append(helper.make_node("MatMul", [previous, "x"], [out]))
        previous = out
    return make_model(helper.make_graph(nodes, "slow_matmul", [x], [y]))


# Six-stem separation stand-ins: "mix" [1, 2, T] in, "stems" [1, S, 2, T] out,
# every stem the input times its own gain. The six gains sum to 1, so the stems
# add back up to the input.
STEM_GAINS = [0.05, 0.1, 0.15, 0.2, 0.22, 0.28]


def const(name, array_values, dims, dtype=TensorProto.FLOAT):
    return helper.make_tensor(name, dtype, dims, array_values)


def zero_from_work(nodes, matrix, steps, zero, prefix):
    """Appends `steps` products of `matrix` with itself, summed and times `zero`:
    work a run cannot skip (it depends on the input) that adds nothing. Returns
    the name of the zero it gives."""
    previous = matrix
    for i in range(steps):
        nodes.append(helper.make_node("MatMul", [previous, matrix], [f"{prefix}{i}"]))
        previous = f"{prefix}{i}"
    nodes += [helper.make_node("ReduceSum", [previous], [f"{prefix}_sum"], keepdims=0),
              helper.make_node("Mul", [f"{prefix}_sum", zero], [f"{prefix}_zero"])]
    return f"{prefix}_zero"


def stem_gain_model(name, gains=STEM_GAINS, input_name="mix", extra_output=False,
                    flat=False, integer=False, fails=False, slow_steps=0):
    s = len(gains)
    x = helper.make_tensor_value_info(input_name, TensorProto.FLOAT, [1, 2, "T"])
    out_type = TensorProto.INT32 if integer else TensorProto.FLOAT
    out_shape = [s, 2, "T"] if flat else [1, s, 2, "T"]
    inits = [const("gains", gains, [1, s, 1, 1]), const("axis1", [1], [1], TensorProto.INT64)]
    nodes = [helper.make_node("Unsqueeze", [input_name, "axis1"], ["mix4"]),
             helper.make_node("Mul", ["mix4", "gains"], ["scaled"])]
    last = "scaled"
    if slow_steps:
        # Work that cannot be skipped (graph optimisation is off) and adds
        # nothing: a chain of identity matrix products whose sum, times zero,
        # is added to the stems.
        n = 384
        eye = [1.0 if i == j else 0.0 for i in range(n) for j in range(n)]
        inits += [const("eye", eye, [n, n]), const("zero", [0.0], [1])]
        nothing = zero_from_work(nodes, "eye", slow_steps, "zero", "p")
        nodes.append(helper.make_node("Add", [last, nothing], ["slowed"]))
        last = "slowed"
    if fails:
        # 2T values never fill an odd-sized shape: the run fails whatever T is.
        inits.append(const("odd_shape", [7, 11, 13], [3], TensorProto.INT64))
        nodes.append(helper.make_node("Reshape", [input_name, "odd_shape"], ["odd"]))
        nodes.append(helper.make_node("ReduceSum", ["odd"], ["odd_sum"], keepdims=0))
        nodes.append(helper.make_node("Add", [last, "odd_sum"], ["failing"]))
        last = "failing"
    if flat:
        inits.append(const("axis0", [0], [1], TensorProto.INT64))
        nodes.append(helper.make_node("Squeeze", [last, "axis0"], ["flat"]))
        last = "flat"
    if integer:
        nodes.append(helper.make_node("Cast", [last], ["as_int"], to=TensorProto.INT32))
        last = "as_int"
    nodes.append(helper.make_node("Identity", [last], ["stems"]))
    outputs = [helper.make_tensor_value_info("stems", out_type, out_shape)]
    if extra_output:
        nodes.append(helper.make_node("Identity", [input_name], ["a"]))
        outputs.insert(0, helper.make_tensor_value_info("a", TensorProto.FLOAT, [1, 2, "T"]))
    return make_model(helper.make_graph(nodes, name, [x], outputs, initializer=inits))


STEM_MODELS = {
    "stem_gain.onnx": {},
    "stem_gain_named.onnx": {"input_name": "audio", "extra_output": True},
    "stem_flat.onnx": {"flat": True},
    "stem_four.onnx": {"gains": [0.1, 0.2, 0.3, 0.4]},
    "stem_int.onnx": {"integer": True},
    "stem_fails.onnx": {"fails": True},
    "stem_slow.onnx": {"slow_steps": 600},
}


def shuffle(data, stride):
    k, t = divmod(len(data), stride)
    planes = [bytes(data[i * stride + p] for i in range(k)) for p in range(stride)]
    return b"".join(planes) + data[stride * k:]


def zstd_frame(data):
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        return subprocess.run(["zstd", "-q", "-c", "-19", "--no-check", f.name],
                              check=True, stdout=subprocess.PIPE).stdout


def packed(data, stride):
    # Container made with the zstd command-line tool and a plain Python shuffle:
    # two concatenated frames, so a reader that stops after the first one fails.
    shuffled = shuffle(data, stride)
    half = len(shuffled) // 2
    body = zstd_frame(shuffled[:half]) + zstd_frame(shuffled[half:])
    header = b"OPAK" + bytes([1, stride]) + struct.pack("<Q", len(data)) + hashlib.sha256(data).digest()
    return header + body


# The chord model pair: the sizes the loader pins, reached exactly by padding the
# model's doc string (the runtime ignores it).
BTC_FRONT_END_BYTES = 1_894_355
BTC_CLASSIFIER_BYTES = 13_039_757
BTC_CHUNK = 220_500
BTC_FRAMES = 108
BTC_BINS = 144
BTC_CLASSES = 170


def padded_to(model, size):
    model.doc_string = ""
    base = len(model.SerializeToString())
    pad = size - base - 4
    for _ in range(8):
        model.doc_string = "#" * max(pad, 0)
        got = len(model.SerializeToString())
        if got == size:
            return model
        pad += size - got
    raise SystemExit(f"cannot pad model to {size} bytes")


def btc_front_end():
    # log_cqt = the first 108 x 144 samples of the chunk, plus 0 x valid_samples so
    # that the integer input is read.
    audio = helper.make_tensor_value_info("audio", TensorProto.FLOAT, [1, BTC_CHUNK])
    valid = helper.make_tensor_value_info("valid_samples", TensorProto.INT64, [1])
    out = helper.make_tensor_value_info("log_cqt", TensorProto.FLOAT, [1, BTC_FRAMES, BTC_BINS])
    inits = [helper.make_tensor("starts", TensorProto.INT64, [1], [0]),
             helper.make_tensor("ends", TensorProto.INT64, [1], [BTC_FRAMES * BTC_BINS]),
             helper.make_tensor("axes", TensorProto.INT64, [1], [1]),
             helper.make_tensor("shape", TensorProto.INT64, [3], [1, BTC_FRAMES, BTC_BINS]),
             helper.make_tensor("zero", TensorProto.FLOAT, [], [0.0])]
    nodes = [helper.make_node("Slice", ["audio", "starts", "ends", "axes"], ["head"]),
             helper.make_node("Reshape", ["head", "shape"], ["frames"]),
             helper.make_node("Cast", ["valid_samples"], ["valid_f"], to=TensorProto.FLOAT),
             helper.make_node("Mul", ["valid_f", "zero"], ["nothing"]),
             helper.make_node("Add", ["frames", "nothing"], ["log_cqt"])]
    graph = helper.make_graph(nodes, "btc_front_end", [audio, valid], [out], inits)
    return padded_to(make_model(graph), BTC_FRONT_END_BYTES)


def btc_classifier(classes=BTC_CLASSES, output="logits", non_finite=False, favourite=1):
    # logits = log_cqt x 0 + bias: every frame strongly prefers one class (1, C major).
    x = helper.make_tensor_value_info("log_cqt", TensorProto.FLOAT, [1, BTC_FRAMES, BTC_BINS])
    y = helper.make_tensor_value_info(output, TensorProto.FLOAT, [1, BTC_FRAMES, classes])
    bias = [0.0] * classes
    bias[favourite] = 6.0
    if non_finite:
        bias[0] = float("nan")
    inits = [helper.make_tensor("weights", TensorProto.FLOAT, [BTC_BINS, classes],
                                [0.0] * (BTC_BINS * classes)),
             helper.make_tensor("bias", TensorProto.FLOAT, [classes], bias)]
    nodes = [helper.make_node("MatMul", ["log_cqt", "weights"], ["scores"]),
             helper.make_node("Add", ["scores", "bias"], [output])]
    graph = helper.make_graph(nodes, "btc_classifier", [x], [y], inits)
    return padded_to(make_model(graph), BTC_CLASSIFIER_BYTES)


def write_btc_models(out):
    # One folder per pair, each as the loader finds it: the classifier and
    # "btc-170-cqt.onnx" beside it.
    variants = {
        "btc": {},
        "btc-169": {"classes": 169},
        "btc-no-logits": {"output": "scores_out"},
        "btc-non-finite": {"non_finite": True},
    }
    front = btc_front_end()
    for folder, options in variants.items():
        d = os.path.join(out, folder)
        os.makedirs(d, exist_ok=True)
        save(front, os.path.join(d, "btc-170-cqt.onnx"))
        data = save(btc_classifier(**options), os.path.join(d, "btc-170-log-cqt.onnx"))
        assert len(data) == BTC_CLASSIFIER_BYTES
    with open(os.path.join(out, "btc.sha256.tmp"), "w") as f:
        for folder in variants:
            for name in ("btc-170-cqt.onnx", "btc-170-log-cqt.onnx"):
                path = os.path.join(out, folder, name)
                with open(path, "rb") as m:
                    f.write(f"{hashlib.sha256(m.read()).hexdigest()}  {folder}/{name}\n")
    os.replace(os.path.join(out, "btc.sha256.tmp"), os.path.join(out, "btc.sha256"))


# SwiftF0 stand-ins: the contract's names, order, types and shapes ("audio"
# [1, N], "fmin" and "fmax" scalars in; "pitch" f64 and "confidence" f32, both
# [1, max(floor(N / 256), 1)], out), padded to the model's exact length. A frame's
# pitch is 10000 x the mean |x| of its 256 samples (zeros past the end), so a test
# places any estimate by the level it writes; the confidence of every frame is
# fmin / 4096 + fmax / 2^26 (exact divisions, below 1 for every bound the
# detector passes), so a test reads back the bounds the model was given.
SWIFT_F0_BYTES = 135_090
SWIFT_F0_HOP = 256
SWIFT_F0_PITCH_SCALE = 10000.0


def swift_f0_model(name, audio="audio", swapped_outputs=False, extra_pitch_frame=False,
                   float_pitch=False, slow_steps=0):
    inputs = [helper.make_tensor_value_info(audio, TensorProto.FLOAT, [1, "samples"]),
              helper.make_tensor_value_info("fmin", TensorProto.FLOAT, []),
              helper.make_tensor_value_info("fmax", TensorProto.FLOAT, [])]
    inits = [helper.make_tensor("hop", TensorProto.INT64, [], [SWIFT_F0_HOP]),
             helper.make_tensor("one", TensorProto.INT64, [], [1]),
             helper.make_tensor("sample_axis", TensorProto.INT64, [], [1]),
             helper.make_tensor("axis0", TensorProto.INT64, [1], [0]),
             helper.make_tensor("axis1", TensorProto.INT64, [1], [1]),
             helper.make_tensor("pads", TensorProto.INT64, [4], [0, 0, 0, SWIFT_F0_HOP]),
             helper.make_tensor("hop_shape", TensorProto.INT64, [3], [1, -1, SWIFT_F0_HOP]),
             helper.make_tensor("pitch_scale", TensorProto.FLOAT, [], [SWIFT_F0_PITCH_SCALE]),
             helper.make_tensor("fmin_scale", TensorProto.FLOAT, [], [4096.0]),
             helper.make_tensor("fmax_scale", TensorProto.FLOAT, [], [2.0 ** 26]),
             helper.make_tensor("zero", TensorProto.FLOAT, [], [0.0])]
    nodes = [helper.make_node("Shape", [audio], ["shape"]),
             helper.make_node("Gather", ["shape", "sample_axis"], ["n"], axis=0),
             helper.make_node("Div", ["n", "hop"], ["whole_hops"]),
             helper.make_node("Max", ["whole_hops", "one"], ["frames"]),
             helper.make_node("Mul", ["frames", "hop"], ["used"]),
             helper.make_node("Unsqueeze", ["used", "axis0"], ["used1"]),
             helper.make_node("Pad", [audio, "pads"], ["padded"]),
             helper.make_node("Slice", ["padded", "axis0", "used1", "axis1"], ["used_audio"]),
             helper.make_node("Reshape", ["used_audio", "hop_shape"], ["hops"]),
             helper.make_node("Abs", ["hops"], ["magnitudes"]),
             helper.make_node("ReduceMean", ["magnitudes"], ["mean"], axes=[2], keepdims=0),
             helper.make_node("Mul", ["mean", "pitch_scale"], ["pitch_f32"]),
             helper.make_node("Div", ["fmin", "fmin_scale"], ["fmin_part"]),
             helper.make_node("Div", ["fmax", "fmax_scale"], ["fmax_part"]),
             helper.make_node("Add", ["fmin_part", "fmax_part"], ["bounds"]),
             helper.make_node("Mul", ["mean", "zero"], ["no_mean"]),
             helper.make_node("Add", ["no_mean", "bounds"], ["confidence_raw"])]
    confidence = "confidence_raw"
    if slow_steps:
        # Work that grows with the first sample: k = floor(|x[0]| x 2048), then a
        # chain of k x k matrix products whose sum, times zero, joins the
        # confidence. A first sample of 0 costs nothing; 0.5 costs minutes, so a
        # test can cancel a run that is certainly still going.
        inits += [helper.make_tensor("side_scale", TensorProto.FLOAT, [], [2048.0]),
                  helper.make_tensor("cell", TensorProto.FLOAT, [], [1.0 / 1024.0])]
        nodes += [helper.make_node("Reshape", [audio, "one_shape"], ["flat_audio"]),
                  helper.make_node("Slice", ["flat_audio", "axis0", "axis1", "axis0"], ["x0"]),
                  helper.make_node("Abs", ["x0"], ["x0_abs"]),
                  helper.make_node("Mul", ["x0_abs", "side_scale"], ["side_f"]),
                  helper.make_node("Floor", ["side_f"], ["side_floor"]),
                  helper.make_node("Cast", ["side_floor"], ["side"], to=TensorProto.INT64),
                  helper.make_node("Concat", ["side", "side"], ["square"], axis=0),
                  helper.make_node("Expand", ["cell", "square"], ["m0"])]
        inits.append(helper.make_tensor("one_shape", TensorProto.INT64, [1], [-1]))
        # (J / 1024)^2 = J x side / 1024^2 stays bounded for side <= 1024.
        no_work = zero_from_work(nodes, "m0", slow_steps, "zero", "work")
        nodes.append(helper.make_node("Add", ["confidence_raw", no_work], ["confidence_slow"]))
        confidence = "confidence_slow"
    pitch = "pitch_f32"
    if extra_pitch_frame:
        nodes.append(helper.make_node("Concat", ["pitch_f32", "pitch_f32"], ["pitch_twice"], axis=1))
        nodes.append(helper.make_node("Add", ["frames", "one"], ["frames_plus"]))
        nodes.append(helper.make_node("Unsqueeze", ["frames_plus", "axis0"], ["frames_plus1"]))
        nodes.append(helper.make_node("Slice", ["pitch_twice", "axis0", "frames_plus1", "axis1"],
                                      ["pitch_long"]))
        pitch = "pitch_long"
    nodes.append(helper.make_node("Identity", [confidence], ["confidence"]))
    if float_pitch:
        nodes.append(helper.make_node("Identity", [pitch], ["pitch"]))
        pitch_type = TensorProto.FLOAT
    else:
        nodes.append(helper.make_node("Cast", [pitch], ["pitch"], to=TensorProto.DOUBLE))
        pitch_type = TensorProto.DOUBLE
    outputs = [helper.make_tensor_value_info("pitch", pitch_type, [1, "frames"]),
               helper.make_tensor_value_info("confidence", TensorProto.FLOAT, [1, "frames"])]
    if swapped_outputs:
        outputs.reverse()
    graph = helper.make_graph(nodes, name, inputs, outputs, initializer=inits)
    model = helper.make_model(graph, producer_name="orvath-test-models", producer_version="1",
                              opset_imports=[helper.make_opsetid("", 17)], ir_version=IR_VERSION)
    return padded_to(model, SWIFT_F0_BYTES)


SWIFT_F0_MODELS = {
    "swift_f0_stand_in.onnx": {},
    "swift_f0_renamed_input.onnx": {"audio": "signal"},
    "swift_f0_swapped_outputs.onnx": {"swapped_outputs": True},
    "swift_f0_extra_frame.onnx": {"extra_pitch_frame": True},
    "swift_f0_float_pitch.onnx": {"float_pitch": True},
    "swift_f0_slow.onnx": {"slow_steps": 64},
}


def write_swift_f0_models(out):
    for file_name, options in SWIFT_F0_MODELS.items():
        data = save(swift_f0_model(file_name.removesuffix(".onnx"), **options),
                    os.path.join(out, file_name))
        assert len(data) == SWIFT_F0_BYTES


# Note-model stand-ins: "serving_default_input_2:0" [1, 43844, 1] in, note
# (":1") and onset (":2") activations [1, 172, 88] out, plus ":0" that readers
# ignore. The note grid is the window's first 172 x 88 samples and the onset grid
# the next 172 x 88, so a test writes the activations it wants into the audio.
BP_WINDOW = 43_844
BP_FRAMES = 172
BP_KEYS = 88


def basic_pitch_model(name, note_frames=BP_FRAMES, note_keys=BP_KEYS, onsets=True,
                      melody=False, slow_steps=0):
    x = helper.make_tensor_value_info("serving_default_input_2:0", TensorProto.FLOAT,
                                      [1, BP_WINDOW, 1])
    inits = [helper.make_tensor("flat_shape", TensorProto.INT64, [1], [-1]),
             helper.make_tensor("axis0", TensorProto.INT64, [1], [0]),
             helper.make_tensor("zero", TensorProto.FLOAT, [], [0.0])]
    nodes = [helper.make_node("Reshape", ["serving_default_input_2:0", "flat_shape"], ["flat"]),
             helper.make_node("ReduceSum", ["flat"], ["total"], keepdims=0),
             helper.make_node("Mul", ["total", "zero"], ["nothing"]),
             helper.make_node("Identity", ["nothing"], ["input_zero"])]
    if slow_steps:
        # The matrix depends on the input, so no constant folding can do the
        # work when the session is made.
        n = 384
        eye = [1.0 if i == j else 0.0 for i in range(n) for j in range(n)]
        inits.append(const("eye", eye, [n, n]))
        nodes.append(helper.make_node("Add", ["eye", "input_zero"], ["eye_live"]))
        work = zero_from_work(nodes, "eye_live", slow_steps, "zero", "w")
        nodes.append(helper.make_node("Add", ["nothing", work], ["nothing_slow"]))
        nothing = "nothing_slow"
    else:
        nothing = "nothing"

    def grid(out, start, frames, keys, constant=None):
        count = frames * keys
        if constant is not None:
            inits.append(const(f"{out}_values", constant, [1, frames, keys]))
            nodes.append(helper.make_node("Add", [f"{out}_values", nothing], [out]))
            return
        inits.extend([helper.make_tensor(f"{out}_start", TensorProto.INT64, [1], [start]),
                      helper.make_tensor(f"{out}_end", TensorProto.INT64, [1], [start + count]),
                      helper.make_tensor(f"{out}_shape", TensorProto.INT64, [3], [1, frames, keys])])
        nodes.extend([helper.make_node("Slice", ["flat", f"{out}_start", f"{out}_end", "axis0"],
                                   [f"{out}_flat"]),
                  helper.make_node("Reshape", [f"{out}_flat", f"{out}_shape"], [f"{out}_raw"]),
                  helper.make_node("Add", [f"{out}_raw", nothing], [out])])

    if melody:
        # Every window: MIDI 69 sounding from frame 20 to 99 with an onset at 20.
        notes = [0.0] * (BP_FRAMES * BP_KEYS)
        onset_values = [0.0] * (BP_FRAMES * BP_KEYS)
        for f in range(20, 100):
            notes[f * BP_KEYS + 48] = 0.8
        onset_values[20 * BP_KEYS + 48] = 0.9
        grid("StatefulPartitionedCall:1", 0, BP_FRAMES, BP_KEYS, notes)
        grid("StatefulPartitionedCall:2", 0, BP_FRAMES, BP_KEYS, onset_values)
    else:
        grid("StatefulPartitionedCall:1", 0, note_frames, note_keys)
        if onsets:
            grid("StatefulPartitionedCall:2", BP_FRAMES * BP_KEYS, BP_FRAMES, BP_KEYS)
    nodes.append(helper.make_node("Identity", ["serving_default_input_2:0"],
                                  ["StatefulPartitionedCall:0"]))
    outputs = [helper.make_tensor_value_info("StatefulPartitionedCall:0", TensorProto.FLOAT,
                                             [1, BP_WINDOW, 1]),
               helper.make_tensor_value_info("StatefulPartitionedCall:1", TensorProto.FLOAT,
                                             [1, note_frames, note_keys])]
    if onsets or melody:
        outputs.append(helper.make_tensor_value_info("StatefulPartitionedCall:2",
                                                     TensorProto.FLOAT, [1, BP_FRAMES, BP_KEYS]))
    return make_model(helper.make_graph(nodes, name, [x], outputs, initializer=inits))


BASIC_PITCH_MODELS = {
    "basic_pitch_stand_in.onnx": {},
    "basic_pitch_melody.onnx": {"melody": True},
    "basic_pitch_87_keys.onnx": {"note_keys": 87},
    "basic_pitch_30_frames.onnx": {"note_frames": 30},
    "basic_pitch_no_onsets.onnx": {"onsets": False},
    "basic_pitch_slow.onnx": {"slow_steps": 600},
}


# Pitch-salience stand-ins: "frames" [B, 1024] in, "probabilities" [B, 360] out,
# each row the first 360 samples of its frame (361 in the wrong-shaped one).
def crepe_model(name, bins=360):
    x = helper.make_tensor_value_info("frames", TensorProto.FLOAT, ["batch", 1024])
    y = helper.make_tensor_value_info("probabilities", TensorProto.FLOAT, ["batch", bins])
    inits = [helper.make_tensor("starts", TensorProto.INT64, [1], [0]),
             helper.make_tensor("ends", TensorProto.INT64, [1], [bins]),
             helper.make_tensor("axes", TensorProto.INT64, [1], [1])]
    nodes = [helper.make_node("Slice", ["frames", "starts", "ends", "axes"], ["probabilities"])]
    return make_model(helper.make_graph(nodes, name, [x], [y], initializer=inits))


CREPE_MODELS = {"crepe_stand_in.onnx": {}, "crepe_361_bins.onnx": {"bins": 361}}


# Pitch-following stand-ins: fixed matched filters (a Hann-windowed cosine and sine
# per pitch) whose magnitude peaks at the pitch of a sine, so a generated bass line
# yields its pitches. The filter bank is computed inside the graph from a few
# constants (folded when the session is made), which keeps the files small.
def hann(n):
    return [0.5 - 0.5 * math.cos(2.0 * math.pi * i / (n - 1)) for i in range(n)]


def filter_bank(nodes, inits, prefix, freqs, rate, length):
    """Appends nodes computing [2 x len(freqs), length]: cosine rows, then sine rows,
    each windowed and scaled so that a unit sine at the filter's pitch gives 1."""
    omega = [2.0 * math.pi * f / rate for f in freqs] * 2
    phase = [0.0] * len(freqs) + [-math.pi / 2.0] * len(freqs)
    scale = 4.0 / (length - 1)
    inits.extend([const(f"{prefix}_omega", omega, [len(omega), 1]),
                  const(f"{prefix}_phase", phase, [len(phase), 1]),
                  const(f"{prefix}_n", [float(i) for i in range(length)], [1, length]),
                  const(f"{prefix}_window", [w * scale for w in hann(length)], [1, length])])
    nodes.extend([helper.make_node("Mul", [f"{prefix}_omega", f"{prefix}_n"], [f"{prefix}_arg0"]),
                  helper.make_node("Add", [f"{prefix}_arg0", f"{prefix}_phase"], [f"{prefix}_arg"]),
                  helper.make_node("Cos", [f"{prefix}_arg"], [f"{prefix}_carrier"]),
                  helper.make_node("Mul", [f"{prefix}_carrier", f"{prefix}_window"],
                                   [f"{prefix}_bank"])])
    return f"{prefix}_bank"


def magnitude(nodes, inits, prefix, pairs, axis, count):
    """sqrt(cos^2 + sin^2) of `pairs`, whose `axis` holds the cosine then the sine rows."""
    inits.extend([helper.make_tensor(f"{prefix}_lo", TensorProto.INT64, [1], [0]),
                  helper.make_tensor(f"{prefix}_mid", TensorProto.INT64, [1], [count]),
                  helper.make_tensor(f"{prefix}_hi", TensorProto.INT64, [1], [2 * count]),
                  helper.make_tensor(f"{prefix}_axis", TensorProto.INT64, [1], [axis])])
    nodes.extend([helper.make_node("Mul", [pairs, pairs], [f"{prefix}_sq"]),
                  helper.make_node("Slice", [f"{prefix}_sq", f"{prefix}_lo", f"{prefix}_mid",
                                             f"{prefix}_axis"], [f"{prefix}_c"]),
                  helper.make_node("Slice", [f"{prefix}_sq", f"{prefix}_mid", f"{prefix}_hi",
                                             f"{prefix}_axis"], [f"{prefix}_s"]),
                  helper.make_node("Add", [f"{prefix}_c", f"{prefix}_s"], [f"{prefix}_power"]),
                  helper.make_node("Sqrt", [f"{prefix}_power"], [f"{prefix}_magnitude"])])
    return f"{prefix}_magnitude"


BP_RATE = 22050
BP_HOP = 256
BP_FILTER = 8192  # 0.37 s: long enough to tell neighbouring bass semitones apart


def basic_pitch_pitched_model(name):
    """Note grid: the filters' magnitude m at the 88 key frequencies, one frame every
    256 samples, squashed to m / (m + 0.05); onset grid: its rise from the previous
    frame, rectified, times 20 (the filters ramp up over many frames) within 0..1."""
    x = helper.make_tensor_value_info("serving_default_input_2:0", TensorProto.FLOAT,
                                      [1, BP_WINDOW, 1])
    freqs = [440.0 * 2.0 ** ((21 + k - 69) / 12.0) for k in range(BP_KEYS)]
    nodes, inits = [], []
    bank = filter_bank(nodes, inits, "bp", freqs, BP_RATE, BP_FILTER)
    inits.extend([helper.make_tensor("bp_kernel_shape", TensorProto.INT64, [3],
                                     [2 * BP_KEYS, 1, BP_FILTER]),
                  const("bp_soft", [0.05], []),
                  const("bp_rise_gain", [20.0], []),
                  const("bp_zero", [0.0], []),
                  const("bp_one", [1.0], []),
                  helper.make_tensor("bp_pads", TensorProto.INT64, [6], [0, 1, 0, 0, 0, 0]),
                  helper.make_tensor("bp_first", TensorProto.INT64, [1], [0]),
                  helper.make_tensor("bp_frames", TensorProto.INT64, [1], [BP_FRAMES]),
                  helper.make_tensor("bp_frame_axis", TensorProto.INT64, [1], [1])])
    # Output length (43844 + 2 x 4062 - 8192) / 256 + 1 = 172 frames.
    pad = 4062
    nodes.extend([helper.make_node("Reshape", [bank, "bp_kernel_shape"], ["bp_kernel"]),
                  helper.make_node("Transpose", ["serving_default_input_2:0"], ["bp_signal"],
                                   perm=[0, 2, 1]),
                  helper.make_node("Conv", ["bp_signal", "bp_kernel"], ["bp_pairs"],
                                   strides=[BP_HOP], pads=[pad, pad])])
    m = magnitude(nodes, inits, "bp_m", "bp_pairs", 1, BP_KEYS)
    nodes.extend([helper.make_node("Add", [m, "bp_soft"], ["bp_m_soft"]),
                  helper.make_node("Div", [m, "bp_m_soft"], ["bp_squashed"]),
                  helper.make_node("Transpose", ["bp_squashed"], ["StatefulPartitionedCall:1"],
                                   perm=[0, 2, 1]),
                  helper.make_node("Pad", ["StatefulPartitionedCall:1", "bp_pads"], ["bp_later"]),
                  helper.make_node("Slice", ["bp_later", "bp_first", "bp_frames", "bp_frame_axis"],
                                   ["bp_previous"]),
                  helper.make_node("Sub", ["StatefulPartitionedCall:1", "bp_previous"], ["bp_rise"]),
                  helper.make_node("Mul", ["bp_rise", "bp_rise_gain"], ["bp_rise_scaled"]),
                  helper.make_node("Clip", ["bp_rise_scaled", "bp_zero", "bp_one"],
                                   ["StatefulPartitionedCall:2"])])
    outputs = [helper.make_tensor_value_info(f"StatefulPartitionedCall:{i}", TensorProto.FLOAT,
                                             [1, BP_FRAMES, BP_KEYS]) for i in (1, 2)]
    return make_model(helper.make_graph(nodes, name, [x], outputs, initializer=inits))


def crepe_pitched_model(name):
    """Per frame the filters' magnitude at the 360 bin frequencies (bin b at 20 b +
    1997.379408437619 cents above 10 Hz), divided by the frame's largest."""
    x = helper.make_tensor_value_info("frames", TensorProto.FLOAT, ["batch", 1024])
    y = helper.make_tensor_value_info("probabilities", TensorProto.FLOAT, ["batch", 360])
    freqs = [10.0 * 2.0 ** ((20.0 * b + 1997.379408437619) / 1200.0) for b in range(360)]
    nodes, inits = [], []
    bank = filter_bank(nodes, inits, "cr", freqs, 16000, 1024)
    inits.append(const("cr_tiny", [1e-6], []))
    nodes.extend([helper.make_node("Transpose", [bank], ["cr_columns"], perm=[1, 0]),
                  helper.make_node("MatMul", ["frames", "cr_columns"], ["cr_pairs"])])
    m = magnitude(nodes, inits, "cr_m", "cr_pairs", 1, 360)
    nodes.extend([helper.make_node("ReduceMax", [m], ["cr_peak"], axes=[1], keepdims=1),
                  helper.make_node("Add", ["cr_peak", "cr_tiny"], ["cr_peak_soft"]),
                  helper.make_node("Div", [m, "cr_peak_soft"], ["probabilities"])])
    return make_model(helper.make_graph(nodes, name, [x], [y], initializer=inits))


# Piano stand-ins: "waveform" [1, 160000] in; "reg_onset_output",
# "reg_offset_output", "frame_output" and "velocity_output" [1, 1001, 88] out.
# Only key 60 (column 39) is ever non-zero: frame t's value is the mean |x| of
# samples 160t .. 160t + 159 (zeros past the end) times the output's scale, so a
# test writes the activations it wants as levels of the audio.
PIANO_SAMPLES = 160_000
PIANO_FRAMES = 1001
PIANO_OUTPUTS = [("reg_onset_output", 1.0), ("reg_offset_output", 0.5),
                 ("frame_output", 2.0), ("velocity_output", 0.25)]


def piano_model(name, frames=PIANO_FRAMES, slow_steps=0):
    x = helper.make_tensor_value_info("waveform", TensorProto.FLOAT, [1, PIANO_SAMPLES])
    pad_total = frames * 160 - PIANO_SAMPLES
    inits = [helper.make_tensor("pads", TensorProto.INT64, [4], [0, 0, 0, max(pad_total, 0)]),
             helper.make_tensor("starts", TensorProto.INT64, [1], [0]),
             helper.make_tensor("ends", TensorProto.INT64, [1], [frames * 160]),
             helper.make_tensor("axis1", TensorProto.INT64, [1], [1]),
             helper.make_tensor("hop_shape", TensorProto.INT64, [3], [1, frames, 160]),
             helper.make_tensor("key_pads", TensorProto.INT64, [6], [0, 0, 39, 0, 0, 48]),
             helper.make_tensor("zero", TensorProto.FLOAT, [], [0.0])]
    nodes = [helper.make_node("Pad", ["waveform", "pads"], ["padded"]),
             helper.make_node("Slice", ["padded", "starts", "ends", "axis1"], ["used"]),
             helper.make_node("Reshape", ["used", "hop_shape"], ["hops"]),
             helper.make_node("Abs", ["hops"], ["magnitudes"]),
             helper.make_node("ReduceMean", ["magnitudes"], ["energy"], axes=[2], keepdims=1),
             helper.make_node("Pad", ["energy", "key_pads"], ["keyed"])]
    source = "keyed"
    if slow_steps:
        nodes += [helper.make_node("ReduceSum", ["waveform"], ["total"], keepdims=0),
                  helper.make_node("Mul", ["total", "zero"], ["input_zero"])]
        # The matrix depends on the input, so no constant folding can do the
        # work when the session is made.
        n = 384
        eye = [1.0 if i == j else 0.0 for i in range(n) for j in range(n)]
        inits.append(const("eye", eye, [n, n]))
        nodes.append(helper.make_node("Add", ["eye", "input_zero"], ["eye_live"]))
        work = zero_from_work(nodes, "eye_live", slow_steps, "zero", "w")
        nodes.append(helper.make_node("Add", ["keyed", work], ["keyed_slow"]))
        source = "keyed_slow"
    outputs = []
    for out, scale in PIANO_OUTPUTS:
        inits.append(helper.make_tensor(f"{out}_scale", TensorProto.FLOAT, [], [scale]))
        nodes.append(helper.make_node("Mul", [source, f"{out}_scale"], [out]))
        outputs.append(helper.make_tensor_value_info(out, TensorProto.FLOAT, [1, frames, 88]))
    return make_model(helper.make_graph(nodes, name, [x], outputs, initializer=inits))


PIANO_MODELS = {"piano_stand_in.onnx": {}, "piano_1000_frames.onnx": {"frames": 1000},
                "piano_slow.onnx": {"slow_steps": 600}}


# Sound-class stand-in: "waveform" [N] in, "output_0" [floor(N / 7680), 521] out;
# column 148 of row r is the mean |x| of samples 7680r .. 7680r + 7679, every
# other column 0.
def sound_class_model(name):
    x = helper.make_tensor_value_info("waveform", TensorProto.FLOAT, ["samples"])
    y = helper.make_tensor_value_info("output_0", TensorProto.FLOAT, ["rows", 521])
    inits = [helper.make_tensor("hop", TensorProto.INT64, [], [7680]),
             helper.make_tensor("axis0", TensorProto.INT64, [1], [0]),
             helper.make_tensor("index0", TensorProto.INT64, [], [0]),
             helper.make_tensor("hop_shape", TensorProto.INT64, [2], [-1, 7680]),
             helper.make_tensor("column_pads", TensorProto.INT64, [4], [0, 148, 0, 372])]
    nodes = [helper.make_node("Shape", ["waveform"], ["shape"]),
             helper.make_node("Gather", ["shape", "index0"], ["n"], axis=0),
             helper.make_node("Div", ["n", "hop"], ["rows"]),
             helper.make_node("Mul", ["rows", "hop"], ["used_n"]),
             helper.make_node("Unsqueeze", ["used_n", "axis0"], ["used_end"]),
             helper.make_node("Slice", ["waveform", "axis0", "used_end", "axis0"], ["used"]),
             helper.make_node("Reshape", ["used", "hop_shape"], ["hops"]),
             helper.make_node("Abs", ["hops"], ["magnitudes"]),
             helper.make_node("ReduceMean", ["magnitudes"], ["energy"], axes=[1], keepdims=1),
             helper.make_node("Pad", ["energy", "column_pads"], ["output_0"])]
    return make_model(helper.make_graph(nodes, name, [x], [y], initializer=inits))


def write_packed(data, path, stride):
    with open(path + ".tmp", "wb") as f:
        f.write(packed(data, stride))
    os.replace(path + ".tmp", path)


def write_transcription_models(out):
    for file_name, options in BASIC_PITCH_MODELS.items():
        data = save(basic_pitch_model(file_name.removesuffix(".onnx"), **options),
                    os.path.join(out, file_name))
        if file_name == "basic_pitch_stand_in.onnx":
            write_packed(data, os.path.join(out, file_name + ".opak"), 4)
    for file_name, options in CREPE_MODELS.items():
        data = save(crepe_model(file_name.removesuffix(".onnx"), **options), os.path.join(out, file_name))
        if file_name == "crepe_stand_in.onnx":
            write_packed(data, os.path.join(out, file_name + ".opak"), 4)
    save(basic_pitch_pitched_model("basic_pitch_pitched"),
         os.path.join(out, "basic_pitch_pitched.onnx"))
    save(crepe_pitched_model("crepe_pitched"), os.path.join(out, "crepe_pitched.onnx"))
    for file_name, options in PIANO_MODELS.items():
        data = save(piano_model(file_name.removesuffix(".onnx"), **options),
                    os.path.join(out, file_name))
        write_packed(data, os.path.join(out, file_name + ".opak"), 4)
    save(sound_class_model("sound_class_stand_in"), os.path.join(out, "sound_class_stand_in.onnx"))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    if len(sys.argv) > 2 and sys.argv[2] == "--pitch":
        write_swift_f0_models(out)
        write_transcription_models(out)
        return
    identity = save(identity_model(), os.path.join(out, "identity.onnx"))
    save(slow_model(), os.path.join(out, "slow_matmul.onnx"))
    for file_name, options in STEM_MODELS.items():
        save(stem_gain_model(file_name.removesuffix(".onnx"), **options), os.path.join(out, file_name))
    for stride in (1, 2, 4):
        path = os.path.join(out, f"identity_stride{stride}.onnx.opak")
        with open(path + ".tmp", "wb") as f:
            f.write(packed(identity, stride))
        os.replace(path + ".tmp", path)
    if len(sys.argv) > 2 and sys.argv[2] == "--chord":
        write_btc_models(out)


if __name__ == "__main__":
    main()
