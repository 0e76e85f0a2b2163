#include <benchmark/benchmark.h>

#include "tamblin/harmony_guide.h"
#include "tamblin/waveform_overview.h"
#include "testing/signals.h"

namespace {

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
