// The sample loop and the grain cloud over the stereo sample generated in code, so that
// no sample file is needed.
#include "builder.h"
#include "synth/factory_generators.h"

namespace synth {

using namespace presets;
using K = ParameterKeyCode;
using C = NodeKindCode;

// Reduces the base patch to a reader and an output. The Brightness macro still targets node 4,
// which is gone after this, so both callers assign their own macros.
ModularPatch factory_sample_patch(NodeKind source) {
  ModularPatch p = warm_poly_patch();
  ModularPatchNode reader = node(1, source);
  // Must equal sample.id below, whatever asset the caller put in the kind.
  reader.kind.asset = 1;
  p.nodes = {std::move(reader), node(2, kind(C::Output))};
  // Left and right are cabled separately, matching the two channels of the sample.
  p.cables = {cable(p, 1, "left", 2, "left"), cable(p, 1, "right", 2, "right")};
  SampleAsset sample;
  sample.id = 1;
  sample.source_rate = 48000;
  sample.root_frequency = 220.0f;
  sample.balanced_reads = false;
  sample.channels = 2;
  sample.points = builtin_sample_frames(0, 24000);
  p.sample_banks = {std::move(sample)};
  p.voice = voice(5.0f, 100.0f, 0.8f, 200.0f);
  // Node 2 is the output here, not the second oscillator, so the base patch's output id of 6 has
  // to change.
  p.output_node = NodeId{2};
  return p;
}

ModularPatch stereo_sample_loop_patch() {
  ModularPatch p = factory_sample_patch(kind(C::SamplePlayer, 0, 0, 1));
  p.name = "Modular stereo sample loop";
  // Forward loop with a 12 ms overlap.
  ModularPatchNode& player = node_of(p, 1);
  // Both values are written to a copy, which then replaces the node's parameters as a whole.
  PatchParameters values = player.parameters;
  values.write_binary32(K::LoopMode, 0, 1.0f);
  values.write_binary32(K::Crossfade, 0, 12.0f);
  player.parameters = std::move(values);
  // Starts at 0 and adds up to 0.2 to the read position.
  p.macros = {macro(0, "Read position", {route(1, K::Position, 0.2f)})};
  return p;
}

// Shares its sample and cables with the loop patch; the reader's kind and values differ.
ModularPatch stereo_grain_cloud_patch() {
  ModularPatch p = factory_sample_patch(kind(C::Granular, 16, 0, 1));
  p.name = "Modular stereo grain cloud";
  // The reference stays valid because no node is added or removed after this line.
  ModularPatchNode& cloud = node_of(p, 1);
  // Rate is the grain density; boundary mode 1 wraps.
  for (Value v : std::initializer_list<Value>{{K::Level, 0.25f},
                                              {K::Rate, 32.0f},
                                              {K::GrainSize, 100.0f},
                                              {K::GrainPositionSpread, 0.08f},
                                              {K::GrainPitchSpread, 35.0f},
                                              {K::GrainPanSpread, 0.5f},
                                              {K::GrainSizeSpread, 0.15f},
                                              {K::GrainTimingSpread, 0.2f},
                                              {K::GrainBoundaryMode, 1.0f},
                                              {K::RandomSeed, 314159.0f},
                                              {K::ScanRate, 0.07f}})
    write(cloud, v.key, v.value, v.lane);
  // Replaces the base macro and moves the same key as the loop patch, with twice the depth.
  p.macros = {macro(0, "Scan", {route(1, K::Position, 0.4f)})};
  return p;
}

}  // namespace synth
