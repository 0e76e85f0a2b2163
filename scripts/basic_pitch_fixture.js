#!/usr/bin/env node
// Makes the conversion check's fixture: one model window (43,844 samples at
// 22,050 Hz, just under two seconds) of a synthesized melody, and the three
// output matrices that the npm package's own TensorFlow.js graph gives for it.
// The ONNX file made by basic_pitch_to_onnx.py must give the same matrices.
//
// Usage (once; the output is committed):
//   npm install --no-save @tensorflow/tfjs@3.21.0
//   scripts/basic_pitch_fixture.js PACKAGE_MODEL_DIR OUTPUT.bin
// where PACKAGE_MODEL_DIR is the model/ folder of @spotify/basic-pitch@1.0.1.
//
// Output, little-endian: the magic "BPFX", then u32 samples (43844), u32 frames
// (172), u32 contour bins (264), u32 note bins (88); the samples as i16 (the
// model input is sample / 32768); then contour, notes and onsets, each frames x
// bins values, row-major, as u16 fixed point (value x 65535, rounded). Every
// output is a sigmoid, so [0, 1] covers it and the rounding error stays below
// 8e-6, far under the check's 1e-4.
'use strict';
const fs = require('fs');
const tf = require('@tensorflow/tfjs');
const graph = require('./basic_pitch_graph');

const RATE = 22050;
const WINDOW = 43844;

// A one-voice melody: eight notes of 0.24 s with a short attack, an
// exponential decay and four harmonics, so that onsets, sustains and the
// contour all carry signal. Integer arithmetic decides every sample index.
function melody() {
  const pitches = [60, 62, 64, 65, 67, 69, 71, 72];
  const noteSamples = Math.round(0.24 * RATE);
  const out = new Int16Array(WINDOW);
  for (let i = 0; i < WINDOW; ++i) {
    const note = Math.floor(i / noteSamples);
    if (note >= pitches.length) break;
    const t = (i - note * noteSamples) / RATE;
    const f = 440 * Math.pow(2, (pitches[note] - 69) / 12);
    const envelope = Math.min(t / 0.01, 1) * Math.exp(-3 * t) * Math.min((0.24 - t) / 0.02, 1);
    let v = 0;
    for (let h = 1; h <= 4; ++h) v += Math.sin(2 * Math.PI * f * h * t) / h;
    out[i] = Math.round(Math.max(-1, Math.min(1, 0.3 * envelope * v)) * 32767);
  }
  return out;
}

async function main() {
  if (process.argv.length !== 4) {
    process.stderr.write('usage: basic_pitch_fixture.js PACKAGE_MODEL_DIR OUTPUT.bin\n');
    process.exit(2);
  }
  const [modelDir, output] = process.argv.slice(2);
  await tf.setBackend('cpu');
  const model = await tf.loadGraphModel(tf.io.fromMemory(graph.loadArtifacts(modelDir)));
  const samples = melody();
  const input = tf.tensor3d(Float32Array.from(samples, (s) => s / 32768), [1, WINDOW, 1]);
  const [contour, notes, onsets] = model.execute(input, ['Identity', 'Identity_1', 'Identity_2']);
  const frames = contour.shape[1];
  const parts = [Buffer.from('BPFX', 'ascii')];
  const header = Buffer.alloc(16);
  header.writeUInt32LE(WINDOW, 0);
  header.writeUInt32LE(frames, 4);
  header.writeUInt32LE(contour.shape[2], 8);
  header.writeUInt32LE(notes.shape[2], 12);
  parts.push(header, Buffer.from(samples.buffer));
  for (const tensor of [contour, notes, onsets]) {
    const values = await tensor.data();
    const fixed = new Uint16Array(values.length);
    for (let i = 0; i < values.length; ++i) {
      fixed[i] = Math.round(Math.max(0, Math.min(1, values[i])) * 65535);
    }
    parts.push(Buffer.from(fixed.buffer));
  }
  const tmp = output + '.tmp';
  fs.writeFileSync(tmp, Buffer.concat(parts));
  fs.renameSync(tmp, output);
}

main().catch((error) => {
  process.stderr.write(`${error.stack || error}\n`);
  process.exit(1);
});
