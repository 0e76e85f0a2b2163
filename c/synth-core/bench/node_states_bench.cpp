// Per-frame cost of the per-voice node states: the comb resonator with and without a loop
// redesign each frame, the sync oscillator, the utility nodes in binary64, the binary64 FM
// source and the envelope.

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "synth/comb_resonator.h"
#include "synth/envelope_node.h"
#include "synth/fm64_source.h"
#include "synth/sync_oscillator_adapter.h"
#include "synth/utility_node.h"

namespace {

using namespace synth;

// Used both to build the comb and on every frame, so the parameters never change during a run and
// the inputs alone differ.
constexpr std::array<float, 8> kCombParams = {1.0f, 0.0f, 0.0f, 0.9f, 0.25f, 1.0f, 1.0f, 1.0f};

// `modulated`: the frequency input changes every frame, so the loop is designed again.
void comb_frames(benchmark::State& state, bool modulated) {
  CombNode comb = CombNode::build(comb_memory::layout(48000.0f, 40), 0, kCombParams);
  std::array<float, kCombInputs> in{};
  std::array<float, kCombOutputs> out{};
  in[1] = 220.0f;
  int n = 0;
  for (auto _ : state) {
    // A single-frame pulse every 64 frames keeps feeding the loop; the frames between have zero
    // input.
    in[0] = (n & 63) == 0 ? 1.0f : 0.0f;
    // Rises by 0.01 per frame from 220 to 222.55, then falls back after 256 frames. Neighbouring
    // frames always differ, even across that wrap, so no frame can keep the design of the last.
    if (modulated) in[1] = 220.0f + static_cast<float>(n & 255) * 0.01f;
    comb.process_frame(in, kCombParams, out);
    benchmark::DoNotOptimize(out.data());
    ++n;
  }
}
void BM_CombFrameSteady(benchmark::State& state) {
  comb_frames(state, false);
}
void BM_CombFramePitchModulated(benchmark::State& state) {
  comb_frames(state, true);
}

void BM_SyncAdapterFrame(benchmark::State& state) {
  const std::array<float, kSyncParameters> p = {1, 0, 0, 1, 0.5f, 0, 1, 2.5f, 0, 0, 0, 1, 0, 1, 0};
  std::array<bool, kSyncInputs> bound{};
  const bool direct = state.range(0) != 0;
  SyncAdapter sync(48000.0f, p, direct, 1, bound);
  std::array<float, kSyncInputs> in{};
  std::array<float, kSyncOutputs> out{};
  in[0] = 220.0f;
  int n = 0;
  for (auto _ : state) {
    // A ramp from 0 to 1.5 in steps of 0.1 that drops back to 0 every 16 frames.
    in[4] = static_cast<float>(n & 15) * 0.1f;
    sync.process_frame(in, p, out);
    benchmark::DoNotOptimize(out.data());
    ++n;
  }
}

// One frame of each of the six utility kinds in binary64 with binary64 parameters.
void BM_UtilityNodesWideFrame(benchmark::State& state) {
  const std::vector<double> params = {1.0, 0.1, 3.0, 1.0};
  // Only the Vca receives parameters at creation; the others get an empty set. In the loop all six
  // are handed the same four binary64 parameters.
  std::array<UtilityNode, 6> nodes = {
      UtilityNode::create(NodeKind{NodeKindCode::Performance}, {}),
      UtilityNode::create(NodeKind{NodeKindCode::Mixer}, {}),
      UtilityNode::create(NodeKind{NodeKindCode::Vca}, std::vector<float>{1, 0.1f, 3}),
      UtilityNode::create(NodeKind{NodeKindCode::Math, 6}, {}),
      UtilityNode::create(NodeKind{NodeKindCode::Constant}, {}),
      UtilityNode::create(NodeKind{NodeKindCode::Output}, {}),
  };
  std::array<double, 8> perf = {440, 69, 1, 0.5, 0, 0, 0, 0};
  std::array<double, 4> in = {0.3, 0.4, 0.5, 0.6};
  std::array<double, 8> out{};
  for (auto _ : state) {
    in[1] += 1e-6;
    // The nodes overwrite one shared output buffer in turn. An iteration is therefore six node
    // frames, and its time is the sum over the kinds.
    for (UtilityNode& n : nodes) n.process_frame_binary64_params(in, params, perf, out);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_Fm64PlainFrame(benchmark::State& state) {
  Fm64Source fm(48000.0f, 0.0, 0, nullptr);
  std::array<double, 4> in = {220.0, 0.0, 0.0, 0.2};
  const std::array<double, 7> p = {1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0};
  for (auto _ : state) {
    // The fourth input grows without limit from 0.2, reaching about 1.2 after 10000 frames, so
    // successive calls do not see identical inputs.
    in[3] += 1e-4;
    benchmark::DoNotOptimize(fm.process_frame(in, p));
  }
}

void BM_EnvelopeFrame(benchmark::State& state) {
  const std::array<float, 5> p = {5.0f, 150.0f, 0.7f, 250.0f, 1.0f};
  EnvelopeAdapter env(48000.0f, p, state.range(0) != 0);
  int n = 0;
  for (auto _ : state) {
    // Bit 12 of the counter switches the gate: 4096 frames at 1, then 4096 at 0, about 85 ms each
    // at 48 kHz. The average thus covers both held and released stretches.
    benchmark::DoNotOptimize(env.process_frame((n >> 12) & 1 ? 0.0f : 1.0f, p, true));
    ++n;
  }
}

}  // namespace

BENCHMARK(BM_CombFrameSteady);
BENCHMARK(BM_CombFramePitchModulated);
// The argument becomes the direct flag of the adapter, so the two runs compare its two settings on
// the same input.
BENCHMARK(BM_SyncAdapterFrame)->Arg(0)->Arg(1);
BENCHMARK(BM_UtilityNodesWideFrame);
BENCHMARK(BM_Fm64PlainFrame);
BENCHMARK(BM_EnvelopeFrame)->Arg(0)->Arg(1);
