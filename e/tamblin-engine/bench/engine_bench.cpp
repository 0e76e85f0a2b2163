#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "base/bounded_channel.h"
#include "tamblin/harmony_guide.h"
#include "tamblin/harmony_job.h"
#include "tamblin/waveform_overview.h"
#include "testing/peak_memory.h"
#include "testing/signals.h"

namespace {

using testing_support::peak_resident_mib;

// The harmony job as a default build runs it (no chord model pair) over 3
// minutes of stereo at 44.1 kHz: triads changing every 2 s over a bass, a little
// noise, the triad louder on the left. Seconds of work per minute of audio and
// the process's peak resident memory.
void BM_HarmonyJobThreeMinutesStereo(benchmark::State& state) {
  constexpr std::uint32_t kRate = 44100;
  constexpr std::size_t kFrames = kRate * 180;
  // Written straight into the interleaved buffer, so that the peak before the job
  // is the song itself.
  std::vector<float> samples(2 * kFrames);
  const std::vector<float> hiss = testing_support::noise(4096, 5, 0.01);
  const double roots[] = {261.63, 392.0, 220.0, 349.23};
  for (std::size_t i = 0; i < kFrames; ++i) {
    const double f = roots[(i / (2 * kRate)) % 4];
    const double t = static_cast<double>(i) / kRate;
    const double triad = 0.15 * std::sin(2 * M_PI * f * t) +
                         0.12 * std::sin(2 * M_PI * f * 1.2599 * t) +
                         0.12 * std::sin(2 * M_PI * f * 1.4983 * t);
    const double bass = 0.2 * std::sin(2 * M_PI * f / 4 * t);
    samples[2 * i] = static_cast<float>(triad + bass) + hiss[i % hiss.size()];
    samples[2 * i + 1] = static_cast<float>(0.6 * triad + bass) + hiss[(i + 1000) % hiss.size()];
  }
  const pcm::AudioBuffer song(pcm::ChannelLayout::stereo(), std::move(samples), kRate);
  const double before = peak_resident_mib();
  auto [events, drain] = base::make_bounded_channel<tamblin::WorkerEvent>(64);
  tamblin::ProgressSink sink(events, {}, tamblin::JobTicket{1, 1});
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto result = tamblin::analyze_harmony(song, std::nullopt, sink);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(result);
  }
  state.counters["s_per_audio_min"] = seconds / static_cast<double>(state.iterations()) / 3.0;
  state.counters["peak_rss_MiB"] = peak_resident_mib();
  state.counters["input_MiB"] = before;
}
BENCHMARK(BM_HarmonyJobThreeMinutesStereo)->Unit(benchmark::kSecond)->Iterations(1);

// The overview (16384 points and its six levels) of a 10-minute stereo song at 44.1 kHz.
void BM_OverviewTenMinuteStereo(benchmark::State& state) {
  constexpr std::size_t kFrames = 600 * 44100;
  const auto left = testing_support::sine(220, 44100, kFrames, 0.8);
  const auto right = testing_support::noise(kFrames, 7, 0.5);
  const pcm::AudioBuffer song(pcm::ChannelLayout::stereo(),
                              testing_support::interleave({left, right}), 44100);
  for (auto _ : state) {
    auto overview = tamblin::build_waveform_overview(song);
    benchmark::DoNotOptimize(overview.levels->size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(song.samples.size() * sizeof(float)));
}
BENCHMARK(BM_OverviewTenMinuteStereo)->Unit(benchmark::kMillisecond);

// One frame's request of an unchanged guide: a binary search, and a copy of the list
// only when the playhead enters another chord (every 50th frame here).
void BM_HarmonyGuideCachedLookup(benchmark::State& state) {
  std::vector<tamblin::ChordTimelineEvent> events;
  const char* names[] = {"C", "Am", "F", "G7", "Em", "Dm7", "Bb", "Gsus4"};
  for (int i = 0; i < 400; ++i) {
    tamblin::ChordTimelineEvent e;
    e.chordName = names[i % 8];
    e.timestamp = static_cast<float>(i) * 1.5f;
    e.endTimestamp = e.timestamp + 1.5f;
    e.confidence = 0.8f;
    events.push_back(e);
  }
  const auto chords = std::make_shared<const std::vector<tamblin::ChordTimelineEvent>>(events);
  const std::optional<tamblin::KeySignature> key = tamblin::KeySignature{"C", "major", 0.9f};
  tamblin::HarmonyGuide guide;
  (void)guide.items(chords, 600000, 0.0f, key, false, 0);
  std::uint64_t playhead = 0;
  for (auto _ : state) {
    playhead = (playhead + 30) % 600000;  // 30 ms per frame
    auto items = guide.items(chords, 600000, 0.0f, key, false, playhead);
    benchmark::DoNotOptimize(items.get());
  }
}
BENCHMARK(BM_HarmonyGuideCachedLookup);

}  // namespace
