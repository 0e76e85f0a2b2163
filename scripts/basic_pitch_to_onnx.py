#!/usr/bin/python3
"""Converts the Basic Pitch note model of the npm package @spotify/basic-pitch
(a TensorFlow.js graph model: model.json and its weight shards) into the ONNX
file the transcriptions load.

Usage: basic_pitch_to_onnx.py MODEL_DIR OUTPUT.onnx [--ops]

The ONNX graph keeps the tensor names of the model's own ONNX export: input
"serving_default_input_2:0" [batch, 43844, 1] at 22,050 Hz, outputs
"StatefulPartitionedCall:0" (contour, [batch, 172, 264]), ":1" (notes) and
":2" (onsets, both [batch, 172, 88]). TensorFlow's NHWC convolutions become
ONNX NCHW convolutions between two transposes; everything else maps one to one
or to a short fixed chain. Only the operations this graph uses are known: any
other one stops the conversion with its name. --ops prints the TensorFlow
operations met, one per line, instead of writing.

Run with Debian's /usr/bin/python3 (python3-onnx, numpy). The output is a pure
function of the input files: repeated runs write identical bytes.
"""
import base64
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 17
IR_VERSION = 8
INPUT_NAME = "serving_default_input_2:0"
# The graph's Identity nodes in the order of the exported model's outputs:
# contour, notes, onsets.
OUTPUTS = {"Identity": "StatefulPartitionedCall:0",
           "Identity_1": "StatefulPartitionedCall:1",
           "Identity_2": "StatefulPartitionedCall:2"}
INT64_MAX = np.iinfo(np.int64).max
INT64_MIN = np.iinfo(np.int64).min


class ConversionError(Exception):
    pass


def attr_int(node, key, default=None):
    value = node.get("attr", {}).get(key)
    if value is None:
        if default is None:
            raise ConversionError(f"{node['name']}: attribute {key} missing")
        return default
    return int(value["i"])


def attr_ints(node, key):
    value = node.get("attr", {}).get(key)
    if value is None:
        return []
    return [int(v) for v in value.get("list", {}).get("i", [])]


def attr_text(node, key, default=None):
    value = node.get("attr", {}).get(key)
    if value is None:
        if default is None:
            raise ConversionError(f"{node['name']}: attribute {key} missing")
        return default
    return base64.b64decode(value["s"]).decode("ascii")


def attr_texts(node, key):
    value = node.get("attr", {}).get(key, {})
    return [base64.b64decode(s).decode("ascii") for s in value.get("list", {}).get("s", [])]


def attr_bool(node, key):
    return bool(node.get("attr", {}).get(key, {}).get("b", False))


def read_weights(model_dir, manifest):
    """Maps every weight name to its array, read from the shards in manifest order."""
    values = {}
    for group in manifest:
        data = b"".join(open(os.path.join(model_dir, p), "rb").read() for p in group["paths"])
        offset = 0
        for weight in group["weights"]:
            if "quantization" in weight:
                raise ConversionError(f"{weight['name']}: quantized weights are not supported")
            dtype = {"float32": np.float32, "int32": np.int32}.get(weight["dtype"])
            if dtype is None:
                raise ConversionError(f"{weight['name']}: weight type {weight['dtype']} is not supported")
            shape = [int(d) for d in weight["shape"]]
            count = int(np.prod(shape)) if shape else 1
            size = count * np.dtype(dtype).itemsize
            if offset + size > len(data):
                raise ConversionError(f"{weight['name']}: weight data ends early")
            values[weight["name"]] = np.frombuffer(data, dtype, count, offset).reshape(shape).copy()
            offset += size
        if offset != len(data):
            raise ConversionError("weight shards hold more bytes than the manifest names")
    return values


def topological_order(nodes):
    """The nodes with every producer before its users; ties keep the file's order."""
    by_name = {n["name"]: n for n in nodes}
    done, order = set(), []
    for root in nodes:
        stack = [(root, False)]
        while stack:
            node, expanded = stack.pop()
            if node["name"] in done:
                continue
            if expanded:
                done.add(node["name"])
                order.append(node)
                continue
            stack.append((node, True))
            for ref in reversed(node.get("input", [])):
                producer = by_name.get(ref.lstrip("^").split(":")[0])
                if producer is None:
                    raise ConversionError(f"{node['name']}: input {ref} has no producer")
                if producer["name"] not in done:
                    stack.append((producer, False))
    return order


class Converter:
    def __init__(self, graph_nodes, weights):
        self.nodes = topological_order(graph_nodes)
        self.weights = weights
        self.constants = {}  # TF name -> numpy array, for Const nodes
        self.tensors = {}  # TF name -> ONNX tensor name
        self.onnx_nodes = []
        self.initializers = []
        self.initialized = set()
        self.inputs = []
        self.ops = []

    # Helpers -------------------------------------------------------------
    def initializer(self, name, array):
        if name not in self.initialized:
            if array.dtype == np.int32:
                array = array.astype(np.int64)  # ONNX takes indices and shapes as int64
            self.initializers.append(numpy_helper.from_array(np.array(array, order="C"), name))
            self.initialized.add(name)
        return name

    def emit(self, op, inputs, output, **attrs):
        self.onnx_nodes.append(helper.make_node(op, inputs, [output], name=output, **attrs))
        return output

    def constant(self, ref, node):
        name = ref.split(":")[0]
        if name not in self.constants:
            raise ConversionError(f"{node['name']}: input {ref} must be a constant")
        return self.constants[name]

    def data(self, ref):
        name = ref.split(":")[0]
        if ref.count(":") and not ref.endswith(":0"):
            raise ConversionError(f"input {ref}: only first outputs are supported")
        if name in self.constants:
            return self.initializer(name, self.constants[name])
        return self.tensors[name]

    def int64s(self, name, values):
        return self.initializer(name, np.asarray(values, dtype=np.int64))

    # Operations ----------------------------------------------------------
    def convert(self):
        for node in self.nodes:
            op = node["op"]
            if op not in self.ops:
                self.ops.append(op)
            handler = getattr(self, "op_" + op.lstrip("_"), None)
            if handler is None:
                raise ConversionError(f"{node['name']}: operation {op} is not supported")
            inputs = [ref for ref in node.get("input", []) if not ref.startswith("^")]
            result = handler(node, inputs)
            if result is not None:
                self.tensors[node["name"]] = result

    def op_Const(self, node, inputs):
        if node["name"] not in self.weights:
            raise ConversionError(f"{node['name']}: constant without weight data")
        self.constants[node["name"]] = self.weights[node["name"]]
        return None

    def op_Placeholder(self, node, inputs):
        dims = [int(d.get("size", -1)) for d in node["attr"]["shape"]["shape"]["dim"]]
        if dims != [-1, 43844, 1] or node["attr"]["dtype"]["type"] != "DT_FLOAT":
            raise ConversionError(f"{node['name']}: unexpected model input {dims}")
        self.inputs.append(helper.make_tensor_value_info(INPUT_NAME, TensorProto.FLOAT,
                                                         ["batch", 43844, 1]))
        return INPUT_NAME

    def op_Identity(self, node, inputs):
        out = OUTPUTS.get(node["name"], node["name"])
        return self.emit("Identity", [self.data(inputs[0])], out)

    def op_Shape(self, node, inputs):
        return self.emit("Shape", [self.data(inputs[0])], node["name"])

    def op_Reshape(self, node, inputs):
        return self.emit("Reshape", [self.data(inputs[0]), self.data(inputs[1])], node["name"])

    def op_Transpose(self, node, inputs):
        perm = self.constant(inputs[1], node).astype(np.int64).tolist()
        return self.emit("Transpose", [self.data(inputs[0])], node["name"], perm=perm)

    def op_ExpandDims(self, node, inputs):
        axis = self.constant(inputs[1], node).reshape(-1).astype(np.int64)
        return self.emit("Unsqueeze", [self.data(inputs[0]), self.int64s(node["name"] + "/axes", axis)],
                         node["name"])

    def op_Squeeze(self, node, inputs):
        dims = attr_ints(node, "squeeze_dims")
        if not dims:
            raise ConversionError(f"{node['name']}: a squeeze of every unit axis is not supported")
        return self.emit("Squeeze", [self.data(inputs[0]), self.int64s(node["name"] + "/axes", dims)],
                         node["name"])

    def op_Pack(self, node, inputs):
        axis = attr_int(node, "axis", 0)
        axes = self.int64s(node["name"] + "/axes", [axis])
        parts = [self.emit("Unsqueeze", [self.data(ref), axes], f"{node['name']}/unsqueeze_{i}")
                 for i, ref in enumerate(inputs)]
        return self.emit("Concat", parts, node["name"], axis=axis)

    def op_ConcatV2(self, node, inputs):
        axis = int(self.constant(inputs[-1], node))
        return self.emit("Concat", [self.data(ref) for ref in inputs[:-1]], node["name"], axis=axis)

    def op_StridedSlice(self, node, inputs):
        begin = self.constant(inputs[1], node).astype(np.int64).tolist()
        end = self.constant(inputs[2], node).astype(np.int64).tolist()
        strides = self.constant(inputs[3], node).astype(np.int64).tolist()
        begin_mask, end_mask = attr_int(node, "begin_mask", 0), attr_int(node, "end_mask", 0)
        new_axis_mask = attr_int(node, "new_axis_mask", 0)
        shrink_mask = attr_int(node, "shrink_axis_mask", 0)
        if attr_int(node, "ellipsis_mask", 0):
            raise ConversionError(f"{node['name']}: ellipsis slices are not supported")
        starts, ends, axes, steps, shrink_axes, new_axes = [], [], [], [], [], []
        axis, out_axis = 0, 0
        for i, (b, e, s) in enumerate(zip(begin, end, strides)):
            bit = 1 << i
            if new_axis_mask & bit:
                new_axes.append(out_axis)
                out_axis += 1
                continue
            if s == 0:
                raise ConversionError(f"{node['name']}: zero slice stride")
            if shrink_mask & bit:
                # One element; -1 ends at the axis' end, not before its start.
                starts.append(b), ends.append(INT64_MAX if b == -1 else b + 1), steps.append(1)
                shrink_axes.append(axis)
            else:
                starts.append((0 if s > 0 else INT64_MAX) if begin_mask & bit else b)
                ends.append((INT64_MAX if s > 0 else INT64_MIN) if end_mask & bit else e)
                steps.append(s)
                out_axis += 1
            axes.append(axis)
            axis += 1
        name = node["name"]
        value = self.emit("Slice", [self.data(inputs[0]), self.int64s(name + "/starts", starts),
                                    self.int64s(name + "/ends", ends), self.int64s(name + "/axes", axes),
                                    self.int64s(name + "/steps", steps)],
                          name if not shrink_axes and not new_axes else name + "/slice")
        if shrink_axes:
            value = self.emit("Squeeze", [value, self.int64s(name + "/shrink_axes", shrink_axes)],
                              name if not new_axes else name + "/squeeze")
        if new_axes:
            value = self.emit("Unsqueeze", [value, self.int64s(name + "/new_axes", new_axes)], name)
        return value

    def pads(self, node, ref):
        paddings = self.constant(ref, node).astype(np.int64)
        return self.int64s(node["name"] + "/pads", np.concatenate([paddings[:, 0], paddings[:, 1]]))

    def op_Pad(self, node, inputs):
        return self.emit("Pad", [self.data(inputs[0]), self.pads(node, inputs[1])], node["name"],
                         mode="constant")

    def op_MirrorPad(self, node, inputs):
        if attr_text(node, "mode") != "REFLECT":
            raise ConversionError(f"{node['name']}: only reflecting mirror pads are supported")
        return self.emit("Pad", [self.data(inputs[0]), self.pads(node, inputs[1])], node["name"],
                         mode="reflect")

    def conv(self, node, inputs, bias, relu):
        name = node["name"]
        if attr_text(node, "data_format", "NHWC") != "NHWC":
            raise ConversionError(f"{name}: only NHWC convolutions are supported")
        strides, dilations = attr_ints(node, "strides"), attr_ints(node, "dilations") or [1, 1, 1, 1]
        if len(strides) != 4 or strides[0] != 1 or strides[3] != 1 or dilations[0] != 1 or dilations[3] != 1:
            raise ConversionError(f"{name}: strides or dilations across batch or channels")
        padding = attr_text(node, "padding")
        filters = self.constant(inputs[1], node)  # [height, width, in, out]
        weights = self.initializer(name + "/weights", np.transpose(filters, (3, 2, 0, 1)))
        attrs = {"kernel_shape": list(filters.shape[:2]), "strides": strides[1:3],
                 "dilations": dilations[1:3]}
        if padding == "SAME":
            attrs["auto_pad"] = "SAME_UPPER"  # TensorFlow puts an odd extra pad after
        elif padding == "VALID":
            attrs["pads"] = [0, 0, 0, 0]
        else:
            raise ConversionError(f"{name}: padding {padding} is not supported")
        conv_inputs = [self.emit("Transpose", [self.data(inputs[0])], name + "/to_nchw", perm=[0, 3, 1, 2]),
                       weights]
        if bias is not None:
            conv_inputs.append(self.data(bias))
        value = self.emit("Conv", conv_inputs, name + "/conv", **attrs)
        if relu:
            value = self.emit("Relu", [value], name + "/relu")
        return self.emit("Transpose", [value], name, perm=[0, 2, 3, 1])

    def op_Conv2D(self, node, inputs):
        return self.conv(node, inputs, None, False)

    def op_FusedConv2D(self, node, inputs):
        fused = attr_texts(node, "fused_ops")
        if fused not in (["BiasAdd"], ["BiasAdd", "Relu"]) or attr_int(node, "num_args") != 1:
            raise ConversionError(f"{node['name']}: fused operations {fused} are not supported")
        return self.conv(node, inputs[:2], inputs[2], fused[-1] == "Relu")

    def unary(onnx_op):
        def handler(self, node, inputs):
            return self.emit(onnx_op, [self.data(inputs[0])], node["name"])
        return handler

    def binary(onnx_op):
        def handler(self, node, inputs):
            return self.emit(onnx_op, [self.data(inputs[0]), self.data(inputs[1])], node["name"])
        return handler

    op_Neg = unary("Neg")
    op_Sigmoid = unary("Sigmoid")
    op_Sqrt = unary("Sqrt")
    op_Log = unary("Log")
    op_Relu = unary("Relu")
    op_Add = binary("Add")
    op_AddV2 = binary("Add")
    op_Sub = binary("Sub")
    op_Mul = binary("Mul")
    del unary, binary

    def op_Square(self, node, inputs):
        x = self.data(inputs[0])
        return self.emit("Mul", [x, x], node["name"])

    def op_DivNoNan(self, node, inputs):
        # x / y, and 0 wherever y is 0.
        name = node["name"]
        x, y = self.data(inputs[0]), self.data(inputs[1])
        zero = self.initializer(name + "/zero", np.zeros([], np.float32))
        is_zero = self.emit("Equal", [y, zero], name + "/is_zero")
        quotient = self.emit("Div", [x, y], name + "/div")
        return self.emit("Where", [is_zero, zero, quotient], name)

    def reduce(self, node, inputs, onnx_op):
        axes = self.constant(inputs[1], node).reshape(-1).astype(np.int64).tolist()
        keep = 1 if attr_bool(node, "keep_dims") else 0
        if onnx_op == "ReduceSum":  # takes its axes as an input from opset 13 on
            return self.emit(onnx_op, [self.data(inputs[0]), self.int64s(node["name"] + "/axes", axes)],
                             node["name"], keepdims=keep)
        return self.emit(onnx_op, [self.data(inputs[0])], node["name"], axes=axes, keepdims=keep)

    def op_Sum(self, node, inputs):
        return self.reduce(node, inputs, "ReduceSum")

    def op_Min(self, node, inputs):
        return self.reduce(node, inputs, "ReduceMin")

    def op_Max(self, node, inputs):
        return self.reduce(node, inputs, "ReduceMax")

    # Model -----------------------------------------------------------------
    def model(self, signature):
        outputs = []
        for tf_name, onnx_name in OUTPUTS.items():
            if self.tensors.get(tf_name) != onnx_name:
                raise ConversionError(f"model output {tf_name} missing")
        declared = {v["name"].split(":")[0]: v for v in signature["outputs"].values()}
        for tf_name, onnx_name in OUTPUTS.items():
            dims = [int(d["size"]) for d in declared[tf_name]["tensorShape"]["dim"]]
            outputs.append(helper.make_tensor_value_info(onnx_name, TensorProto.FLOAT, ["batch"] + dims[1:]))
        graph = helper.make_graph(self.onnx_nodes, "basic_pitch", self.inputs, outputs,
                                  initializer=self.initializers)
        return helper.make_model(graph, producer_name="basic_pitch_to_onnx", producer_version="1",
                                 opset_imports=[helper.make_opsetid("", OPSET)], ir_version=IR_VERSION,
                                 doc_string="Basic Pitch note model of @spotify/basic-pitch 1.0.1")


def convert(model_dir):
    with open(os.path.join(model_dir, "model.json"), encoding="utf-8") as f:
        spec = json.load(f)
    if spec.get("format") != "graph-model":
        raise ConversionError("model.json is not a TensorFlow.js graph model")
    converter = Converter(spec["modelTopology"]["node"], read_weights(model_dir, spec["weightsManifest"]))
    converter.convert()
    return converter.model(spec["signature"]), converter.ops


def main(argv):
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] != "--ops"):
        print("usage: basic_pitch_to_onnx.py MODEL_DIR OUTPUT.onnx [--ops]", file=sys.stderr)
        return 2
    try:
        model, ops = convert(argv[1])
    except (ConversionError, OSError, KeyError, ValueError) as error:
        print(f"basic_pitch_to_onnx: {error}", file=sys.stderr)
        return 1
    if len(argv) == 4:
        print("\n".join(ops))
        return 0
    onnx.checker.check_model(model)
    data = model.SerializeToString()
    tmp = argv[2] + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
