#!/usr/bin/env node
// The reference transcription of the evaluation: the npm package
// @spotify/basic-pitch's own JavaScript road (its BasicPitch.evaluateModel on
// the package's TensorFlow.js graph, then outputToNotesPoly, addPitchBendsToNoteEvents
// and noteFramesToTime) over a 22,050 Hz mono WAV file (16-bit PCM or 32-bit
// float). Decoding with onset threshold 0.5, frame threshold 0.3 and notes of
// more than 11 frames, the settings of the melody transcription.
//
// Usage: basic_pitch_anchor.js AUDIO.wav OUT.tsv   (NODE_PATH holding
// @spotify/basic-pitch and @tensorflow/tfjs). OUT.tsv: one note a line,
// "start_ms<TAB>end_ms<TAB>pitch".
'use strict';
const fs = require('fs');
const tf = require('@tensorflow/tfjs');
const graph = require('./basic_pitch_graph');
const bp = require('@spotify/basic-pitch');

function readWav(file) {
  const b = fs.readFileSync(file);
  if (b.toString('ascii', 0, 4) !== 'RIFF' || b.toString('ascii', 8, 12) !== 'WAVE') {
    throw new Error(`${file}: not a WAV file`);
  }
  let format = null;
  for (let at = 12; at + 8 <= b.length;) {
    const id = b.toString('ascii', at, at + 4);
    const size = b.readUInt32LE(at + 4);
    const body = at + 8;
    if (id === 'fmt ') {
      format = {
        tag: b.readUInt16LE(body),
        channels: b.readUInt16LE(body + 2),
        rate: b.readUInt32LE(body + 4),
        bits: b.readUInt16LE(body + 14),
      };
      if (format.tag === 0xfffe) format.tag = b.readUInt16LE(body + 24);
    } else if (id === 'data') {
      if (!format || format.channels !== 1 || format.rate !== 22050) {
        throw new Error(`${file}: needs mono 22,050 Hz audio`);
      }
      const n = Math.floor(Math.min(size, b.length - body) / (format.bits / 8));
      const x = new Float32Array(n);
      for (let i = 0; i < n; ++i) {
        if (format.tag === 1 && format.bits === 16) x[i] = b.readInt16LE(body + 2 * i) / 32768;
        else if (format.tag === 3 && format.bits === 32) x[i] = b.readFloatLE(body + 4 * i);
        else throw new Error(`${file}: needs 16-bit PCM or 32-bit float samples`);
      }
      return x;
    }
    at = body + size + (size % 2);
  }
  throw new Error(`${file}: no audio data`);
}

async function main() {
  if (process.argv.length !== 4) {
    process.stderr.write('usage: basic_pitch_anchor.js AUDIO.wav OUT.tsv\n');
    process.exit(2);
  }
  const [audioFile, output] = process.argv.slice(2);
  await tf.setBackend('cpu');
  const model = tf.loadGraphModel(tf.io.fromMemory(graph.loadArtifacts(graph.packageModelDir())));
  const basicPitch = new bp.BasicPitch(model);
  const frames = [];
  const onsets = [];
  const contours = [];
  await basicPitch.evaluateModel(
    readWav(audioFile),
    (f, o, c) => {
      frames.push(...f);
      onsets.push(...o);
      contours.push(...c);
    },
    () => {},
  );
  const notes = bp.noteFramesToTime(
    bp.addPitchBendsToNoteEvents(contours, bp.outputToNotesPoly(frames, onsets, 0.5, 0.3, 11)),
  );
  const lines = notes.map((n) => {
    const start = Math.round(n.startTimeSeconds * 1000);
    const end = Math.round((n.startTimeSeconds + n.durationSeconds) * 1000);
    return `${start}\t${end}\t${n.pitchMidi}\n`;
  });
  fs.writeFileSync(`${output}.tmp`, lines.join(''));
  fs.renameSync(`${output}.tmp`, output);
}

main().catch((error) => {
  process.stderr.write(`${error.stack || error}\n`);
  process.exit(1);
});
