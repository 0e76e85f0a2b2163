// Wavetable preparation of the largest bank a patch admits (32 frames of 2048 samples):
// the resynthesised ladder alone, the whole mixture under one lease, and the reuse check
// of an unchanged bank at the next admission.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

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

}  // namespace
