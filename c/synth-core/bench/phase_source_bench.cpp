#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "base/cpu_features.h"
#include "dsp/memory/shared.h"
#include "synth/compensated_oscillator.h"
#include "synth/phase_reconstruction/decimation/substep.h"
#include "synth/phase_reconstruction/decimator/bounds.h"
#include "synth/phase_reconstruction/decimator/plain.h"
#include "synth/phase_reconstruction/integration/affine/carrier.h"
#include "synth/phase_reconstruction/integration/affine/reader_moments.h"
#include "synth/phase_reconstruction/integration/taylor/accumulation.h"
#include "synth/phase_reconstruction/prefilter/prefilter.h"
#include "synth/phase_reconstruction/source/moment_source.h"
#include "synth/phase_reconstruction/source/runtime.h"
#include "synth/sync_filter_law.h"
#include "synth/wavetable/mixture.h"
#include "synth/wavetable/rate_plan.h"

namespace {

using namespace synth;

// One output sample of the plain phase-source runtime, a gliding frequency so the
// interpolated (non-steady) path runs, and a steady one.
void BM_SourceRuntimeRenderSample(benchmark::State& state) {
  const dsp::SharedBacking<SourcePlan> plan(std::nullopt,
                                            SourcePlan::assemble(base::cpu_features()));
  SourceRuntime runtime(48000.0f, 0.0, plan);
  const bool glide = state.range(0) != 0;
  float hz = 440.0f;
  for (auto _ : state) {
    if (glide) hz = hz > 880.0f ? 440.0f : hz + 0.5f;
    benchmark::DoNotOptimize(runtime.render_sample({0.0, hz, 1.0f, 0.0f}));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SourceRuntimeRenderSample)->Arg(0)->Arg(1);

std::array<dsp::Enclosure, 32> noise_enclosures(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::array<dsp::Enclosure, 32> x{};
  for (auto& e : x) {
    const double m = u(rng);
    e = {m, m + 1e-12};
  }
  return x;
}

// One certified output sample from 32 enclosures; argument 1 the AVX2 packed kernel (when
// the processor has it), 0 the baseline.
void BM_BoundsTargetReturnBlock(benchmark::State& state) {
  DecimatorKernel kernel = DecimatorKernel::design();
  if (state.range(0) == 1 && kernel.packed_avx2 == 0) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  kernel.packed_avx2 = static_cast<std::uint8_t>(state.range(0));
  BoundsTarget target;
  const auto x = noise_enclosures(1);
  for (auto _ : state) benchmark::DoNotOptimize(BoundsTarget::return_block(target, kernel, x));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoundsTargetReturnBlock)->Arg(0)->Arg(1);

void BM_PlainReturnBlock(benchmark::State& state) {
  const DecimatorKernel kernel = DecimatorKernel::design();
  PlainReturnState chain;
  std::array<double, 32> x{};
  for (std::size_t i = 0; i < 32; ++i) x[i] = std::sin(0.1 * static_cast<double>(i));
  for (auto _ : state) benchmark::DoNotOptimize(PlainDecimator::return_block(chain, kernel, x));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainReturnBlock);

// Three channels expanded to 32 sub-steps: the general interpolation on all three.
void BM_LagrangeSubstepExpand(benchmark::State& state) {
  const LagrangeSubstepKernel kernel = LagrangeSubstepKernel::build();
  SubstepFrames frames{};
  for (std::size_t k = 0; k < 20; ++k)
    frames[k] = {0.01 * k * k, std::sin(0.3 * k), 1.0 + 0.01 * k};
  SubstepBlocks out{};
  for (auto _ : state) {
    kernel.expand(frames, false, 0.0, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LagrangeSubstepExpand);

void BM_CompensatedOscillatorNextSample(benchmark::State& state) {
  CompensatedOscillator o;
  o.rate = 440.0;
  o.blep_width = 440.0 / 48000.0;
  o.leak = 1.0 / (0.15 * 48000.0);
  o.pulse_width = 0.3;
  o.waveform = static_cast<Waveform>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(o.next_sample());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompensatedOscillatorNextSample)->DenseRange(0, 3);

// One hard-synced frame of all four waveforms; argument 0 Linear, 1 Cubic.
void BM_MultiWaveLawStep(benchmark::State& state) {
  MultiWaveLawState s;
  if (state.range(0) == 1) s.law = CubicLawState{};
  SyncFrameInput in;
  in.settings.mode = SyncMode::Hard;
  in.pulse_width = 0.3;
  SyncStepInput f;
  f.leading_hz = 1100.0;
  f.following_hz = 2900.0;
  for (auto _ : state) benchmark::DoNotOptimize(multi_wave_law_step(s, in, f));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MultiWaveLawStep)->Arg(0)->Arg(1);

}  // namespace

namespace {

// One affine carrier block of 32 intervals through the harmonic series, for a spectrum of
// 1, 31 or 255 harmonics (a saw's 1/k).
void BM_AffineCarrierBlock(benchmark::State& state) {
  std::vector<dsp::HarmonicCoefficient> spectrum(static_cast<std::size_t>(state.range(0)));
  for (std::size_t k = 0; k < spectrum.size(); ++k)
    spectrum[k] = {0.0, -0.3 / static_cast<double>(k + 1)};
  AffineCarrier carrier;
  carrier.phase = {0.1, 0.1};
  carrier.slope = 0.02;
  carrier.level = 1.0;
  const CarrierComponent components[1] = {{spectrum, {1.0, 1.0}}};
  for (auto _ : state) {
    PhaseMixtureWork work;
    benchmark::DoNotOptimize(
        AffineCarrier::harmonic_series(1.0, 1e-6, carrier, components, 0, 32, work));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AffineCarrierBlock)->Arg(1)->Arg(31)->Arg(255);

}  // namespace

namespace {

// The eight moments of one reader over a 40-cell forward step, with tree runs and cell by
// cell.
void BM_ReadAffineMoments40(benchmark::State& state) {
  std::vector<dsp::CellPolynomial> cells(64);
  for (std::size_t j = 0; j < cells.size(); ++j) {
    cells[j].c = {std::sin(0.1 * j), 0.3, -0.1, 0.02, 0.0, 0.0, 0.0, 0.0};
  }
  const dsp::MomentTree tree = *dsp::MomentTree::build(cells);
  std::array<AffineReaderSlot, 4> slots{};
  slots[0] = {cells, &tree, std::nullopt, {1.0, 1.0}};
  AffineMomentTableHolder holder;
  const bool fast = state.range(0) != 0;
  for (auto _ : state) {
    PhaseMixtureWork work;
    benchmark::DoNotOptimize(
        read_affine_moments(holder, slots, {8.0 / 64.0, 40.0 / 64.0}, 0, true, fast, work));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadAffineMoments40)->Arg(0)->Arg(1);

}  // namespace

namespace {

// Both prefilter paths over one output sample's 32 interval rows.
void BM_PrefilterBlock(benchmark::State& state) {
  const PrefilterKernel kernel =
      PrefilterKernel::build_for(state.range(0) == 1 ? base::cpu_features() : 0);
  std::array<PrefilterRow, 32> rows{};
  for (std::size_t r = 0; r < 32; ++r) {
    std::array<double, 8> m{};
    for (std::size_t i = 0; i < 8; ++i) m[i] = std::sin(0.1 * static_cast<double>(8 * r + i)) / 8.0;
    for (std::size_t i = 0; i < 8; ++i) rows[r].moments[i] = {m[i], std::nextafter(m[i], 1.0)};
    rows[r].midpoints = *PrefilterMoments::make(m);
  }
  const PrefilterHistory plain;
  const CertifiedPrefilterHistory certified;
  for (auto _ : state) benchmark::DoNotOptimize(prefilter_block(kernel, plain, rows, certified));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrefilterBlock)->Arg(0)->Arg(1);

}  // namespace

namespace {

Series24 bench_series(double scale) {
  Series24 s{};
  for (std::size_t k = 0; k < 24; ++k) {
    const double v = scale * std::sin(0.7 * static_cast<double>(k + 1));
    s[k] = {v, std::nextafter(v, 2.0)};
  }
  return s;
}

// The truncated product of two 24-term series; argument 1 packed (AVX2 when present).
void BM_MultiplySeries(benchmark::State& state) {
  const bool packed = state.range(0) == 1 && (base::cpu_features() & base::kCpuAvx2) != 0;
  const Series24 a = bench_series(1.0);
  const Series24 b = bench_series(0.5);
  for (auto _ : state) benchmark::DoNotOptimize(multiply_series(packed, a, b));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MultiplySeries)->Arg(0)->Arg(1);

void BM_ProjectSeries(benchmark::State& state) {
  const bool packed = state.range(0) == 1 && (base::cpu_features() & base::kCpuAvx2) != 0;
  const Series24 x = bench_series(1.0);
  ProjectionMatrix m{};
  for (std::size_t r = 0; r < 8; ++r) m[r] = bench_series(0.1 * static_cast<double>(r + 1));
  for (auto _ : state) benchmark::DoNotOptimize(project_series(packed, x, m));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProjectSeries)->Arg(0)->Arg(1);

}  // namespace

namespace {

// One certified sample of a steady sine through prefilter, both return paths and the
// error bound; the interval rows come from a fixed block, so the integrator's own cost
// is not included.
void BM_MomentSourceRenderSample(benchmark::State& state) {
  const dsp::SharedBacking<SourcePlan> plan(std::nullopt,
                                            SourcePlan::assemble(base::cpu_features()));
  const dsp::SharedBacking<PrefilterKernel> kernel(std::nullopt, PrefilterKernel::build());
  MomentSource source(48000.0f, 0.0, plan, kernel, true);
  auto scratch = std::make_unique<MomentSourceState>();
  IntervalRows rows{};
  for (std::size_t r = 0; r < 32; ++r) {
    std::array<double, 8> m{};
    for (std::size_t i = 0; i < 8; ++i)
      m[i] = std::sin(0.01 * static_cast<double>(8 * r + i)) / 8.0;
    for (std::size_t i = 0; i < 8; ++i) rows[r].moments[i] = {m[i] - 1e-15, m[i] + 1e-15};
    rows[r].midpoints = *PrefilterMoments::make(m);
  }
  auto integrate = [&](const TrajectoryWindow&, PhaseMixtureWork&)
      -> std::expected<IntervalRows, PhaseMixtureIntegrationError> { return rows; };
  for (auto _ : state) {
    auto r = source.render_sample({0.0, 1000.0f, 1.0f, 0.0f}, integrate, *scratch);
    if (r) source.commit(*scratch);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MomentSourceRenderSample);

}  // namespace

namespace {

// One certified sample of a sine table read at 1 kHz through the real mixture
// integration (the mixture bound to 32 x 48 kHz), the prefilter, both return paths and the
// error bound: the audio-thread cost of one moment-source sample. Argument 0: a steady
// pitch (the affine carrier's straight case); 1: a 5 Hz vibrato of 20 Hz, which bends every
// window and so runs the general method.
void BM_MomentSourceMixtureSample(benchmark::State& state) {
  const bool vibrato = state.range(0) != 0;
  WavetableBank bank;
  bank.id = 1;
  bank.frames.assign(1, std::vector<float>(256));
  for (int j = 0; j < 256; ++j)
    bank.frames[0][j] = static_cast<float>(std::sin(6.283185307179586 * j / 256.0));
  const auto bound = ReconstructionBound::compute(
      PreparedReconstruction::build(*ReconstructionShape::plan(bank), std::nullopt));
  const auto mixture = *WavetableMixture::prepare(*bound);
  const std::uint64_t levels = mixture->items().levels.size();
  const MixtureRatePlan lookup =
      *MixtureRatePlan::bind(mixture, 32.0 * 48000.0, levels, levels * 32, std::nullopt);
  const dsp::SharedBacking<SourcePlan> plan(std::nullopt,
                                            SourcePlan::assemble(base::cpu_features()));
  const dsp::SharedBacking<PrefilterKernel> kernel(std::nullopt, PrefilterKernel::build());
  MomentSource source(48000.0f, 0.0, plan, kernel, true);
  auto scratch = std::make_unique<MomentSourceState>();
  MomentIntegrationControls controls;
  controls.wide_kernel = (base::cpu_features() & base::kCpuAvx2) != 0 ? 1 : 0;
  bool ok = true;
  PhaseMixtureWork work;
  double error_bound = 0.0;
  std::uint64_t n = 0;
  for (auto _ : state) {
    const double wobble =
        vibrato ? 20.0 * std::sin(6.283185307179586 * 5.0 * double(n++) / 48000.0) : 0.0;
    const float f = static_cast<float>(1000.0 + wobble);
    auto r = source.render_sample({0.0, f, 1.0f, 0.0f}, controls, lookup, *scratch);
    ok = ok && r.has_value();
    if (r) {
      source.commit(*scratch);
      work = r->work;
      error_bound = std::max(error_bound, r->error_bound);
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["rendered"] = ok ? 1 : 0;
  state.counters["candidate_panels"] = work.candidate_panels;
  state.counters["reader_affine_admitted"] = work.reader_affine_admitted_intervals;
  // What a sample reads: cells one at a time, runs of cells through the moment tree (and
  // the cells those runs cover), and the cell borders it locates.
  state.counters["cell_pieces"] = work.reader_cell_pieces;
  state.counters["moment_blocks"] = work.reader_moment_blocks;
  state.counters["moment_block_cells"] = work.reader_moment_cells;
  state.counters["cell_borders"] = work.reader_cell_boundaries;
  state.counters["largest_error_bound"] = error_bound;
}
BENCHMARK(BM_MomentSourceMixtureSample)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
