// Phase-mixture building blocks on the render path: classifying a read and bounding its
// admission, the certified read of a two-level mixture, and re-expanding a degree-19
// control channel per column and packed.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "synth/phase_reconstruction/integration/channel_products.h"
#include "synth/wavetable/classify.h"
#include "synth/wavetable/rate_plan.h"
#include "synth/wavetable/reads.h"

namespace {

// Each frame is a sine plus 0.3 of its third harmonic, scaled from 1.0 down to 0.2 across the
// five. Preparation runs in a fixed chain, with each step consuming the result of the one before:
// shape, reconstruction, bound, mixture.
std::shared_ptr<const synth::WavetableMixture> five_frame_mixture() {
  synth::WavetableBank bank;
  bank.id = 1;
  for (int i = 0; i < 5; ++i) {
    std::vector<float> frame(256);
    for (int j = 0; j < 256; ++j) {
      const double x = 2 * M_PI * j / 256.0;
      frame[j] = static_cast<float>((std::sin(x) + 0.3 * std::sin(3 * x)) * (1.0 - 0.2 * i));
    }
    bank.frames.push_back(std::move(frame));
  }
  auto bound = synth::ReconstructionBound::compute(
      synth::PreparedReconstruction::build(*synth::ReconstructionShape::plan(bank), std::nullopt));
  return *synth::WavetableMixture::prepare(*bound);
}

// The local static is built on the first call and shared by the benchmarks. Both call this before
// their loops, so the costly preparation is not timed.
const synth::MixtureRatePlan& plan() {
  static const synth::MixtureRatePlan p =
      *synth::MixtureRatePlan::bind(five_frame_mixture(), 48000.0, 7, 7 * 32, std::nullopt);
  return p;
}

void BM_ClassifyAndAdmit(benchmark::State& state) {
  const synth::MixtureRatePlan& p = plan();
  const synth::MixtureBand& band = p.bands()[1];
  const dsp::Enclosure f{band.lower + 10.0, band.lower + 20.0};
  for (auto _ : state) {
    const auto c =
        synth::MixtureClassification::classify(p, 0.30, 0.32, f, f, false, 0.0, false, 0.0);
    benchmark::DoNotOptimize(synth::admission_bound(p, c, 0.01, 0.02, 10.0));
  }
}
BENCHMARK(BM_ClassifyAndAdmit);

void BM_TwoLevelMixtureRead(benchmark::State& state) {
  const synth::FrameRangeTable& table = plan().mixture()->ranges();
  // The rate at which the top harmonic of level 0 reaches 0.45 of the sample rate, 21600 Hz. With
  // 100 harmonics it would be 216, and the read below at 0.6 to 0.7 of it would put that harmonic
  // between 12960 and 15120 Hz.
  const double g0 = 0.45 * 48000.0 / static_cast<double>(table.prepared->levels()[0].harmonics);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        synth::read_mixture_enclosure(table, 0.1, 0.1005, 0.3, 0.4, 0.6 * g0, 0.7 * g0, 48000.0));
  }
}
BENCHMARK(BM_TwoLevelMixtureRead);

void BM_ReExpansion(benchmark::State& state) {
  const bool packed = state.range(0) != 0;
  synth::ControlCoefficients q{};
  for (int n = 0; n < 20; ++n) q[n] = dsp::Enclosure::point(1.0 / (n + 1));
  for (auto _ : state) {
    // The 210 cells are 20 * 21 / 2, a triangle over the 20 coefficients. Clearing them is part of
    // the measured time.
    std::array<synth::TermCell, 210> cells{};  // a fresh view per block
    const synth::ChannelView view{&q, &cells, 19};
    benchmark::DoNotOptimize(synth::ChannelProducts::scaled_coefficients(
        view, {0.25, 0.25}, {0.03125, 0.03125}, packed));
  }
}
BENCHMARK(BM_ReExpansion)->Arg(0)->Arg(1)->ArgName("packed");

}  // namespace
