// One block of 32 intervals through the general mixture method: a sine and a rich table,
// constant and gliding pitch, one frame or a morph between frames (more components).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "synth/phase_reconstruction/integration/affine/reader_cells.h"
#include "synth/phase_reconstruction/integration/mixture_completion.h"
#include "synth/wavetable/mixture.h"
#include "synth/wavetable/rate_plan.h"

namespace {

using dsp::Enclosure;
constexpr double kRate = 48000.0;

// Builds frames of 256 samples holding one cycle each, then takes the bank through shape plan,
// prepared reconstruction and bound to the finished mixture. Each stage consumes the result of the
// one before.
std::shared_ptr<const synth::WavetableMixture> mixture(int harmonics, int frames) {
  synth::WavetableBank bank;
  bank.id = 5;
  for (int i = 0; i < frames; ++i) {
    std::vector<float> f(256);
    for (int j = 0; j < 256; ++j) {
      double v = 0.0;
      // Harmonic h has amplitude 1/h, so one harmonic is a plain sine and 24 approach a sawtooth.
      for (int h = 1; h <= harmonics; ++h) v += std::sin(2 * M_PI * h * j / 256.0) / h;
      // Frames share one waveform and differ only in level: five frames scale by 1.0, 0.85, 0.7,
      // 0.55 and 0.4.
      f[j] = static_cast<float>(v * (1.0 - 0.15 * i));
    }
    bank.frames.push_back(std::move(f));
  }
  auto bound = synth::ReconstructionBound::compute(
      synth::PreparedReconstruction::build(*synth::ReconstructionShape::plan(bank), std::nullopt));
  return *synth::WavetableMixture::prepare(*bound);
}

// Arguments: harmonics, frames, glide (0 or 1), morph position x 100. The components'
// derivative anchors sit at phase 0 (`centre_anchor` false) or, as the block steps place
// them, at the phase of the block centre.
void run_block(benchmark::State& state, bool centre_anchor) {
  const int harmonics = static_cast<int>(state.range(0));
  const int frames = static_cast<int>(state.range(1));
  const bool glide = state.range(2) != 0;
  const double position = static_cast<double>(state.range(3)) / 100.0;
  const synth::MixtureRatePlan plan =
      *synth::MixtureRatePlan::bind(mixture(harmonics, frames), kRate, 7, 7 * 32, std::nullopt);
  const double f = 440.0;
  synth::MixtureIntegrationRequest r;
  // The request holds only the plan's address, so the plan must outlive every run that uses the
  // request.
  r.geometry = &plan;
  r.controls.phase.has_samples = true;
  r.controls.phase.coefficients[0] = {0.3, 0.3};
  // Phase is in cycles and this term is the advance over the whole block: 32 x 440 / 48000 =
  // 0.2933. Starting at 0.3, a steady block ends near 0.5933.
  r.controls.phase.coefficients[1] = Enclosure::point(32.0 * f / kRate);
  synth::ControlCurve frequency = synth::ControlCurve::constant_of(Enclosure::point(f));
  if (glide) {
    // The pitch rises by about a semitone over the block.
    const double c2 = 0.5 * 32.0 * (0.06 * f) / kRate;
    // The quadratic term is the integral of the linear pitch rise: 0.5 x 32 x 26.4 / 48000 =
    // 0.0088 cycles. Phase and frequency curves must describe the same motion, so a change to the
    // 0.06 has to be made in both.
    r.controls.phase.coefficients[2] = Enclosure::point(c2);
    frequency.has_samples = true;
    frequency.coefficients[0] = Enclosure::point(f);
    frequency.coefficients[1] = Enclosure::point(0.06 * f);
  }
  // Copies the phase curve, so it must come after the glide has added its quadratic term.
  r.controls.curves[0] =
      centre_anchor ? r.controls.phase : synth::ControlCurve::constant_of({0.0, 0.0});
  r.controls.curves[1] = synth::ControlCurve::constant_of({1.0, 1.0});
  r.controls.curves[2] = frequency;
  r.controls.curves[3] = synth::ControlCurve::constant_of(Enclosure::point(position));
  r.controls.scale = {1.0, 1.0};
  r.limits = {1e-6, 0.5, 4000000, 4000000, 256, 52};
  r.vector_kernels = true;
  synth::PhaseMixtureWork work;
  bool ok = true;
  for (auto _ : state) {
    // Cleared before each run, so the counters published after the loop describe the last block
    // rather than a sum that grows with the iteration count.
    work = {};
    const auto block = synth::run_mixture_integration(r, work);
    // One failed block is enough to make the integrated counter 0; the loop still runs on.
    ok = ok && block.has_value();
    benchmark::DoNotOptimize(block);
  }
  state.counters["integrated"] = ok ? 1 : 0;
  state.counters["panels_per_interval"] = static_cast<double>(work.candidate_panels) / 32.0;
  state.counters["reader_admitted"] = static_cast<double>(work.reader_polynomial_admitted_panels);
  // The lower limit of 1 avoids a division by zero when no stable panel was counted.
  state.counters["components"] =
      static_cast<double>(work.component_attempts) / std::max(1.0, double(work.stable_panels));
  state.counters["anchor_completed"] =
      static_cast<double>(work.reader_polynomial_fallbacks - work.derivative_anchor_fallbacks);
}
void BM_MixtureBlock(benchmark::State& state) {
  run_block(state, false);
}
void BM_MixtureBlockCentreAnchor(benchmark::State& state) {
  run_block(state, true);
}
// Arguments follow the order read in run_block: {24, 5, 1, 30} means 24 harmonics, five frames,
// gliding pitch and morph position 0.30.
BENCHMARK(BM_MixtureBlock)
    ->Args({1, 1, 0, 0})
    ->Args({1, 1, 1, 0})
    ->Args({24, 1, 0, 0})
    ->Args({24, 1, 1, 0})
    ->Args({24, 5, 0, 30})
    ->Args({24, 5, 1, 30})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixtureBlockCentreAnchor)
    ->Args({1, 1, 0, 0})
    ->Args({24, 5, 1, 30})
    ->Unit(benchmark::kMillisecond);

// The same straight block through the affine carrier's reader cells (harmonics, frames,
// morph position x 100).
void BM_AffineReaderBlock(benchmark::State& state) {
  const int harmonics = static_cast<int>(state.range(0));
  const int frames = static_cast<int>(state.range(1));
  const double position = static_cast<double>(state.range(2)) / 100.0;
  const synth::MixtureRatePlan plan =
      *synth::MixtureRatePlan::bind(mixture(harmonics, frames), kRate, 7, 7 * 32, std::nullopt);
  const double f = 440.0;
  // Position and pitch are constant in this block, so the same value fills each argument that
  // takes one of them.
  const auto read = synth::MixtureClassification::classify(
      plan, position, position, Enclosure::point(f), Enclosure::point(f), true, position, true, f);
  synth::AffineCarrier carrier;
  carrier.phase = {0.3, 0.3};
  // Start phase 0.3 and slope 0.2933 match the steady case of run_block, which keeps the two
  // methods comparable.
  carrier.slope = 32.0 * f / kRate;
  carrier.level = 1.0;
  synth::AffineReaderCells reader(plan, 1e-6, true);
  // Done once before the loop, so the preparation is not part of the measured time.
  reader.prepare();
  synth::PhaseMixtureWork work;
  bool ok = true;
  for (auto _ : state) {
    work = {};
    const auto out = reader(carrier, read, 0, 32, 0.0, work);
    // The reader returns a variant, and only the block result alternative counts as admitted. Any
    // other outcome in any iteration turns the counter to 0.
    ok = ok && std::holds_alternative<synth::MixtureBlockResult>(out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["admitted"] = ok ? 1 : 0;
  state.counters["components"] = read.count;
  state.counters["cell_pieces"] = work.reader_cell_pieces;
}
// The three cases mirror the non-gliding cases of BM_MixtureBlock, without the glide argument.
BENCHMARK(BM_AffineReaderBlock)->Args({1, 1, 0})->Args({24, 1, 0})->Args({24, 5, 30});

}  // namespace
