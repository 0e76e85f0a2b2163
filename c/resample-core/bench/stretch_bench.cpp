/*
 * Times three stages of the WSOLA time stretch separately: rendering a finished plan, planning the
 * windows, and finding attacks through a peak profile. Inputs are synthetic and built before the
 * timed loop, so their cost stays out of the results. Fixed seeds and formulas give the same input
 * on every run, which keeps timings comparable.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "resample/peak_profile.h"
#include "resample/stretch_plan.h"
#include "resample/wsola_render.h"
#include "testing/signals.h"

namespace {

using namespace resample;

constexpr std::uint32_t kRate = 48000;

// Notes of a few harmonics with a short noise onset every 250 ms.
std::vector<float> notes(std::size_t frames, std::uint64_t seed) {
  auto tone = testing_support::sine(220.0, kRate, frames, 0.3);
  auto overtone = testing_support::sine(440.0, kRate, frames, 0.15);
  auto hiss = testing_support::noise(frames, seed, 0.5);
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    // Position within the current note; a note lasts 48000 / 4 = 12000 frames.
    const std::size_t in_note = i % (kRate / 4);
    const float onset =
        in_note < 2000 ? hiss[i] * (1.0f - static_cast<float>(in_note) / 2000.0f) : 0.0f;
    // Each note opens with 1500 silent frames, so the tone starts with a sudden jump in level. The
    // hiss is heard from there to frame 2000, its factor falling from 0.25 to 0.
    out[i] = in_note < 1500 ? 0.0f : tone[i] + overtone[i] + onset;
  }
  return out;
}

void render_stretched(benchmark::State& state, bool stereo) {
  const std::size_t frames = kRate * 10;
  const auto left = notes(frames, 1);
  pcm::AudioBuffer src =
      stereo ? pcm::AudioBuffer(pcm::ChannelLayout::stereo(),
                                testing_support::interleave({left, notes(frames, 2)}), kRate)
             : pcm::AudioBuffer(pcm::ChannelLayout::mono(), left, kRate);
  const WsolaProfile profile = *WsolaProfile::create(kRate);
  const AttackList attacks = *profile.prepare(src);
  // Stretches to one and a half times the length: 480000 source frames become 720000 rendered
  // ones. Profile, attacks and plan are made once, so the loop measures rendering alone.
  const TimeMap map = *TimeMap::from_points({{0, 0}, {frames, frames * 3 / 2}});
  const StretchPlan plan = *plan_wsola_windows(profile, attacks, map, 0, map.render_end());
  const StretchSourceView view = *StretchSourceView::create(src, kRate);
  for (auto _ : state) {
    auto out = render_stretch_plan(profile, plan, 0, map.render_end(), view);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(map.render_end()));
}

void BM_RenderMono10s(benchmark::State& state) {
  render_stretched(state, false);
}
void BM_RenderStereo10s(benchmark::State& state) {
  render_stretched(state, true);
}
BENCHMARK(BM_RenderMono10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderStereo10s)->Unit(benchmark::kMillisecond);

void BM_Plan1000Markers(benchmark::State& state) {
  const WsolaProfile profile = *WsolaProfile::create(kRate);
  std::vector<WarpMarker> markers{{0, 0}};
  for (std::uint64_t i = 1; i < 1000; ++i) {
    const WarpMarker& last = markers.back();
    const std::uint64_t s = 4800 + (i * 7919) % 4800;
    // Render steps cycle through 1, 4/3 and 2/3 of the source step, mixing unchanged, stretched
    // and compressed spans. The first step is 7919 to 7919, the second 6238 to 8317 (rounded
    // down). The new marker is complete before push_back can reallocate and invalidate the
    // reference to the last one.
    markers.push_back({last.source + s, last.render + s * (i % 3 + 2) / 3});
  }
  const TimeMap map = *TimeMap::from_points(markers);
  // The attacks are made up, one every 12000 frames in ascending order, so planning is timed
  // without any audio.
  AttackList attacks{{}, map.source_end(), kRate};
  for (std::uint64_t a = 1000; a < map.source_end(); a += kRate / 4) attacks.attacks.push_back(a);
  for (auto _ : state) {
    auto plan = plan_wsola_windows(profile, attacks, map, 0, map.render_end());
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_Plan1000Markers)->Unit(benchmark::kMicrosecond);

void BM_PeakProfile10Minutes(benchmark::State& state) {
  const pcm::AudioBuffer src(pcm::ChannelLayout::mono(), notes(kRate * 600, 3), kRate);
  const StretchSourceView view = *StretchSourceView::create(src, kRate);
  const pcm::CancelToken token;
  for (auto _ : state) {
    auto profile = PeakProfile::build(view);
    auto attacks = profile->attacks(token);
    benchmark::DoNotOptimize(attacks);
  }
  // Counts source frames, 28.8 million per iteration; building the profile and detecting the
  // attacks are timed together.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(src.frames()));
}
BENCHMARK(BM_PeakProfile10Minutes)->Unit(benchmark::kMillisecond);

}  // namespace
