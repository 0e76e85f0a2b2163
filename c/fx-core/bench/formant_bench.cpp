// The formant shifter on a minute of 48 kHz stereo vocal, shifted by +3 semitones
// in one call (the engine's single-piece road).

#include <benchmark/benchmark.h>

#include "fx/formant/plan.h"
#include "testing/signals.h"

namespace {

void BM_FormantApplyMinuteOfStereo48k(benchmark::State& state) {
  constexpr std::uint32_t kRate = 48000;
  constexpr std::size_t kFrames = 60 * kRate;
  const auto left = testing_support::vowel(kRate, kFrames, 150.0);
  // The channels get different vowels, so the right is no copy of the left.
  const auto right = testing_support::vowel(kRate, kFrames, 190.0, 650.0, 1500.0);
  const pcm::AudioBuffer source(pcm::ChannelLayout::stereo(),
                                testing_support::interleave({left, right}), kRate);
  // Plan, source and settings are built once, ahead of the loop, so the timing covers `apply` and
  // the release of its result.
  const fx::FormantPlan plan = *fx::FormantPlan::create(kRate);
  const auto settings = fx::FormantSettingsSource::constant({3.0f, 0.0f, 0.0f});
  for (auto _ : state) {
    auto out = plan.apply(source, 0, kFrames, 0, kFrames, settings, pcm::CancelToken());
    if (!out) state.SkipWithError(fx::error_text(out.error()).c_str());
    benchmark::DoNotOptimize(out);
  }
  // An item is one stereo frame, 2,880,000 per iteration; dividing the reported rate by 48000
  // gives the speed relative to real time.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}
BENCHMARK(BM_FormantApplyMinuteOfStereo48k)->Unit(benchmark::kMillisecond);

}  // namespace
