#!/usr/bin/python3
"""Builds the small deterministic ONNX models (and one packed container) that the
model-loading tests run. Usage: make_test_models.py OUTPUT_DIR

Run with Debian's /usr/bin/python3 (python3-onnx). Every output is a pure
function of this script, so repeated runs write identical bytes.
"""
import hashlib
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


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    identity = save(identity_model(), os.path.join(out, "identity.onnx"))
    save(slow_model(), os.path.join(out, "slow_matmul.onnx"))
    for stride in (1, 2, 4):
        path = os.path.join(out, f"identity_stride{stride}.onnx.opak")
        with open(path + ".tmp", "wb") as f:
            f.write(packed(identity, stride))
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
