// The fixed-size phase-reconstruction kernels: one halfband output per stage size, one
// interval convolution row; and one comb loop design.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "synth/comb_resonator.h"
#include "synth/phase_reconstruction/decimator/plain.h"
#include "synth/phase_reconstruction/integration/reader_powers.h"

namespace {

// An item is one output, so each iteration counts N of them and the reported rates of the 2 and 16
// stages compare directly.
template <std::size_t N>
void BM_HalfbandOutput(benchmark::State& state) {
  std::vector<double> x(N + 31);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.1 * double(i));
  synth::HalfbandKernel<N> kernel;
  for (std::size_t k = 0; k < 16; ++k) kernel.h[k] = 0.01 * double(k + 1);
  kernel.x = x;
  for (std::size_t a = 0; a < N; ++a) kernel.centre[a] = x[a];
  for (auto _ : state) {
    // Adding the N outputs gives one value that depends on each call, so the compiler cannot drop
    // any of them.
    double sum = 0.0;
    for (std::size_t a = 0; a < N; ++a) sum += kernel.output(a);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(N));
}
BENCHMARK(BM_HalfbandOutput<2>)->Name("HalfbandKernel<2>/output_all");
BENCHMARK(BM_HalfbandOutput<16>)->Name("HalfbandKernel<16>/output_all");

void BM_IntervalConvolutionRow(benchmark::State& state) {
  std::array<std::array<dsp::Enclosure, 8>, 8> m{};
  // Entry k is an interval 0.2 wide ending at 0.1 * k: [-0.2, 0] at k = 0, [-0.1, 0.1] at k = 1,
  // [0, 0.2] at k = 2. The row therefore mixes negative, zero-straddling and positive factors.
  for (std::size_t r = 0; r < 8; ++r)
    for (std::size_t k = 0; k < 8; ++k) m[r][k] = {0.1 * double(k) - 0.2, 0.1 * double(k)};
  std::vector<dsp::Enclosure> q(31);
  for (std::size_t i = 0; i < q.size(); ++i) q[i] = {double(i), double(i) + 0.5};
  std::size_t row = 0;
  for (auto _ : state) {
    auto out = synth::interval_convolution_row(m, row, {0.0, 0.0}, q);
    benchmark::DoNotOptimize(out);
    // The mask wraps 8 to 0, which keeps the index inside the eight rows.
    row = (row + 1) & 7;
  }
}
BENCHMARK(BM_IntervalConvolutionRow)->Name("interval_convolution_row");

void BM_CombLoopDesign(benchmark::State& state) {
  const auto layout = synth::plan_comb_layout(48000.0, 20);
  synth::CombControls controls;
  double f = 100.0;
  for (auto _ : state) {
    controls.frequency = f;
    auto design = synth::CombLoop::design(*layout, synth::CombMode::DecayPositive, controls);
    benchmark::DoNotOptimize(design);
    // Sweeps upward by 1% so that successive designs differ. The first value above 5000, about
    // 5042, is still designed once before the restart at 100, giving a cycle of 395 designs.
    f = f > 5000.0 ? 100.0 : f * 1.01;
  }
}
BENCHMARK(BM_CombLoopDesign)->Name("CombLoop/design");

}  // namespace
