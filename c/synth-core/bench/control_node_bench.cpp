/*
 * Measures three small per-call costs: one tick of a looping envelope engine in two variants, one
 * frame of a ladder filter node, and parameter lookups by key. Setup stays outside the timed
 * loops, and engine or filter state carries over from one iteration to the next.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "synth/ladder_node.h"
#include "synth/mseg.h"
#include "synth/node_kind.h"

namespace {

// T is the type of the segment's target field, so one body builds matching segments for both
// engines.
template <typename Engine>
void tick_per_sample(benchmark::State& state) {
  using T = decltype(Engine::Segment::target);
  // A looping curved shape long enough that the per-sample step dominates.
  const std::vector<typename Engine::Segment> segments = {{T(50), T(1), T(3)},
                                                          {T(80), T(-0.5), T(-2)}};
  typename Engine::Controls controls;
  controls.loop_last = 1;
  controls.loop_mode = 2;
  Engine engine(48000.0f, false, segments, controls);
  for (auto _ : state)
    benchmark::DoNotOptimize(engine.tick(synth::MsegFlags{synth::MsegFlags::kGate}));
}
BENCHMARK(tick_per_sample<synth::MsegEngine>)->Name("MsegEngine::tick");
BENCHMARK(tick_per_sample<synth::MsegEngine64>)->Name("MsegEngine64::tick");

void ladder_node_frame(benchmark::State& state) {
  synth::LadderNodeState node(48000.0f);
  const std::array<float, 8> params = {1200.0f, 0.6f, 0.5f, 6.0f, 1.0f, 0.0f, 15.0f, -3.0f};
  std::array<float, 4> inputs = {0.0f, 0.0f, 0.0f, 0.0f};
  std::array<float, 8> out{};
  float x = 0.25f;
  for (auto _ : state) {
    // The input alternates between -0.25 and 0.25, so the filter never works on a constant signal.
    x = -x;
    inputs[0] = x;
    synth::LadderFilterNode::process_frame(node, params, inputs, 64.0f, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(ladder_node_frame)->Name("LadderFilterNode::process_frame");

}  // namespace

namespace {

// The keys of the last partial of the largest spectral morph: the lookup is arithmetic,
// not a scan of its 907 rows.
void spectral_morph_last_partial_lookup(benchmark::State& state) {
  const synth::NodeKind morph{synth::NodeKindCode::SpectralMorph, 64};
  const auto rows = morph.parameter_specs();
  std::vector<synth::ParameterKey> keys;
  // With 907 rows this collects the keys at 893 to 906. The unsigned subtraction needs at least 14
  // rows, or the start index would wrap.
  for (std::size_t i = rows.size() - 14; i < rows.size(); ++i) keys.push_back(rows[i].key);
  for (auto _ : state) {
    for (const synth::ParameterKey& key : keys) benchmark::DoNotOptimize(morph.parameter_spec(key));
  }
  // Each iteration looks up every key, so the item rate counts single lookups.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}
BENCHMARK(spectral_morph_last_partial_lookup)
    ->Name("NodeKind::parameter_spec/SpectralMorph64/last partial");

}  // namespace
