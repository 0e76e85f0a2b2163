// Wavetable preparation of the largest bank a patch admits (32 frames of 2048 samples):
// the resynthesised ladder alone, the whole mixture under one lease, and the reuse check
// of an unchanged bank at the next admission; and one point-law frame of a wavetable
// source, the per-sample cost of a wavetable oscillator.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "synth/asset_plan.h"
#include "synth/phase_source_nodes.h"
#include "synth/wavetable/bank_reuse.h"
#include "synth/wavetable/mixture.h"

namespace {

synth::WavetableBank large_bank() {
  synth::WavetableBank bank;
  bank.id = 1;
  for (int i = 0; i < 32; ++i) {
    std::vector<float> frame(2048);
    for (int j = 0; j < 2048; ++j) {
      const double x = j / 2048.0;
      frame[j] = static_cast<float>(0.6 * std::sin(2 * M_PI * x) +
                                    0.3 * std::sin(2 * M_PI * (3 + i) * x) / (1 + i * 0.1));
    }
    bank.frames.push_back(std::move(frame));
  }
  return bank;
}

void BM_PrepareReconstruction(benchmark::State& state) {
  const synth::WavetableBank bank = large_bank();
  for (auto _ : state) {
    auto prepared =
        synth::PreparedReconstruction::build(*synth::ReconstructionShape::plan(bank), std::nullopt);
    benchmark::DoNotOptimize(prepared);
  }
}
BENCHMARK(BM_PrepareReconstruction)->Unit(benchmark::kMillisecond);

void BM_PrepareMixtureUnderLease(benchmark::State& state) {
  const synth::WavetableBank bank = large_bank();
  dsp::ResourcePool pool({std::uint64_t{1} << 32, 100000});
  for (auto _ : state) {
    auto plan = synth::ReconstructionStoragePlan::plan(bank);
    auto lease = pool.reserve(plan->total.bytes, plan->total.allocations);
    auto mixture = synth::prepare_wavetable_mixture(std::move(*plan), std::move(*lease));
    if (!mixture) state.SkipWithError("preparation failed");
    benchmark::DoNotOptimize(mixture);
  }
}
BENCHMARK(BM_PrepareMixtureUnderLease)->Unit(benchmark::kMillisecond);

struct Prepared {
  synth::WavetableBankId id = 0;
};

void BM_ReuseUnchangedBank(benchmark::State& state) {
  const std::vector<synth::WavetableBank> earlier_definitions = {large_bank()};
  const std::vector<std::shared_ptr<const Prepared>> earlier_prepared = {
      std::make_shared<const Prepared>(Prepared{1})};
  const synth::EarlierBanks<synth::WavetableBank, Prepared> earlier{earlier_definitions,
                                                                    earlier_prepared};
  const std::vector<synth::WavetableBank> next = {large_bank()};
  for (auto _ : state) {
    auto banks = synth::reuse_or_prepare_banks<synth::WavetableBank, Prepared>(
        next, &earlier, [](const synth::WavetableBank& d) {
          return std::make_shared<const Prepared>(Prepared{d.id});
        });
    benchmark::DoNotOptimize(banks);
  }
}
BENCHMARK(BM_ReuseUnchangedBank)->Unit(benchmark::kMicrosecond);

// The ten levels of three 2048-sample frames a pad's bank prepares (cutoffs 1023, 511,
// ..., 1). The position moves every frame (a slow LFO). 220 Hz fades between two levels,
// as held notes do; 15 kHz reads the last level alone.
void BM_WavetablePointFrame(benchmark::State& state) {
  auto bank = std::make_shared<synth::PreparedWavetableBank>();
  for (std::uint64_t cutoff = 1023; cutoff > 0; cutoff /= 2) {
    synth::MipLevel level{cutoff, {}};
    for (int f = 0; f < 3; ++f) {
      std::vector<float> frame(2048);
      for (int j = 0; j < 2048; ++j) frame[j] = std::sin(0.003f * j * (f + 1) + cutoff);
      level.tables.push_back(std::move(frame));
    }
    bank->levels.push_back(std::move(level));
  }
  synth::WavetablePhaseSource source(bank, 0.0f, synth::PhaseSourceLaw::LegacyPoint, 48000.0f,
                                     nullptr, nullptr, nullptr);
  const std::vector<float> p = {1.0f, 0.0f, -8.0f, 0.5f, 0.2f, 0.0f, 1.0f, 0.0f};
  float in[5] = {static_cast<float>(state.range(0)), 0.0f, 0.0f, 0.0f, 0.0f};
  int n = 0;
  for (auto _ : state) {
    in[4] = 0.0001f * static_cast<float>(++n & 4095);
    benchmark::DoNotOptimize(source.render_frame(in, p, 48000.0f));
  }
}
BENCHMARK(BM_WavetablePointFrame)->ArgName("hz")->Arg(220)->Arg(15000);

}  // namespace
