// The Basic Pitch package's TensorFlow.js graph as in-memory artifacts: its model.json
// with every weight shard of the folder joined in manifest order. Shared by the
// fixture maker and the evaluation anchor.

const fs = require('fs');
const path = require('path');

// The graph of the model folder `dir` (the package's `model` folder).
function loadArtifacts(dir) {
  const spec = JSON.parse(fs.readFileSync(path.join(dir, 'model.json'), 'utf8'));
  const weightSpecs = [];
  const buffers = [];
  for (const group of spec.weightsManifest) {
    weightSpecs.push(...group.weights);
    for (const p of group.paths) buffers.push(fs.readFileSync(path.join(dir, p)));
  }
  const all = Buffer.concat(buffers);
  return {
    modelTopology: spec.modelTopology,
    weightSpecs,
    weightData: all.buffer.slice(all.byteOffset, all.byteOffset + all.length),
    format: spec.format,
    generatedBy: spec.generatedBy,
    convertedBy: spec.convertedBy,
    signature: spec.signature,
  };
}

// The model folder of the installed npm package.
function packageModelDir() {
  return path.join(path.dirname(require.resolve('@spotify/basic-pitch/package.json')), 'model');
}

module.exports = {loadArtifacts, packageModelDir};
