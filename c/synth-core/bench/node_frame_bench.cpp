// One node frame through the binary32 evaluation against the binary64 one, for an
// oscillator (accurate phase; binary64 tuning in the binary64 graph), a filter (which the
// binary64 graph runs through its binary32 fallback) and a mixer (binary64 natively).

#include <benchmark/benchmark.h>

#include <vector>

#include "synth/node_state.h"

namespace {

using namespace synth;

// Assembles a node by hand, without compiling a patch. Parameters take their defaults from the
// specs of the kind, each input takes the unconnected setting of its port, and the output count
// comes from the port list.
ExecutableNode node(NodeKindCode code, std::uint8_t size, bool wide,
                    ClockLaw clock_law = ClockLaw::Ordinary) {
  ExecutableNode n;
  n.kind = NodeKind{code, size};
  std::vector<float> values;
  for (const ParameterSpec& spec : n.kind.parameter_specs()) values.push_back(spec.default_value);
  n.parameters.values = values;
  n.binary64_signals = wide;
  n.clock_law = clock_law;
  for (const PortSpec& port : n.kind.input_ports()) {
    ExecutableInput input;
    input.unconnected = static_cast<std::uint8_t>(port.unconnected);
    n.inputs.push_back(input);
  }
  n.output_count = n.kind.output_ports().size();
  return n;
}

// The storage plan is made from the same node and sample rate as the state, so the two describe
// the same layout.
NodeState build(const ExecutableNode& n) {
  return NodeState::build(n, 48000.0f, 1u, n.parameters, {},
                          *plan_node_storage(n, 48000.0f, false));
}

// Runs one state through consecutive frames. No item count is set, so the time per iteration is
// the time per frame.
void narrow_frames(benchmark::State& state, const ExecutableNode& n) {
  NodeState s = build(n);
  std::vector<float> in(n.inputs.size(), 0.0f), out(n.output_count);
  // Only the first input is driven, whatever the kind, so the node must have at least one input
  // port; the others stay at zero.
  in[0] = 220.0f;
  const PerformanceFrame<float> performance{nullptr, {220.0f, 57.0f, 1.0f}};
  for (auto _ : state) {
    s.process_frame(in, false, performance, false, 48000.0f, out);
    benchmark::DoNotOptimize(out.data());
  }
}

void wide_frames(benchmark::State& state, const ExecutableNode& n) {
  NodeState s = build(n);
  std::vector<double> in(n.inputs.size(), 0.0), out(n.output_count);
  in[0] = 220.0;
  // The float scratch buffers and the tally are created once outside the loop, which keeps
  // allocation out of the frame time.
  std::vector<float> in_scratch(32), out_scratch(32);
  dsp::PhaseMixtureWorkTotals tally{};
  const PerformanceFrame<double> performance{nullptr, {220.0, 57.0, 1.0}};
  for (auto _ : state) {
    s.process_wide_frame(in, false, performance, false, 48000.0f, out, in_scratch, out_scratch,
                         false, tally);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_OscillatorFrame(benchmark::State& state) {
  narrow_frames(state, node(NodeKindCode::Oscillator, 1, false, ClockLaw::AccuratePhase));
}
// Differs from the narrow oscillator in clock law as well as signal width, so the gap between the
// two includes the wide tuning. The filter and mixer pairs change the width alone.
void BM_OscillatorWideFrame(benchmark::State& state) {
  wide_frames(state, node(NodeKindCode::Oscillator, 1, true, ClockLaw::AccuratePhaseWideTuning));
}
void BM_FilterFrame(benchmark::State& state) {
  narrow_frames(state, node(NodeKindCode::Filter, 0, false));
}
void BM_FilterWideFrame(benchmark::State& state) {
  wide_frames(state, node(NodeKindCode::Filter, 0, true));
}
void BM_MixerFrame(benchmark::State& state) {
  narrow_frames(state, node(NodeKindCode::Mixer, 0, false));
}
void BM_MixerWideFrame(benchmark::State& state) {
  wide_frames(state, node(NodeKindCode::Mixer, 0, true));
}

BENCHMARK(BM_OscillatorFrame);
BENCHMARK(BM_OscillatorWideFrame);
BENCHMARK(BM_FilterFrame);
BENCHMARK(BM_FilterWideFrame);
BENCHMARK(BM_MixerFrame);
BENCHMARK(BM_MixerWideFrame);

}  // namespace
