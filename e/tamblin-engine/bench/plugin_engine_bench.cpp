#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "base/poison_mutex.h"
#include "tamblin/host_parameters.h"
#include "tamblin/plugin_engine_state.h"
#include "testing/signals.h"

namespace {

using namespace tamblin;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 512;

// Six stems of 20 s of stereo at the host rate, as a separation leaves them.
PlaybackSource six_stems() {
  std::vector<StemEntry> stems;
  std::vector<SourceEntry> entries;
  for (StemKind kind : kAllStemKinds) {
    const auto tone = testing_support::sine(110.0 * (1 + stem_index(kind)), kRate, 20 * kRate, 0.1);
    auto audio = std::make_shared<const pcm::AudioBuffer>(
        pcm::ChannelLayout::stereo(), testing_support::interleave({tone, tone}), kRate);
    stems.emplace_back(kind, std::string("/stems/") + std::string(stem_kind_name(kind)) + ".wav");
    entries.push_back({static_cast<std::uint8_t>(stem_index(kind)), std::move(audio)});
  }
  PlaybackSource source;
  source.key = StemsKey{stems};
  source.entries = std::move(entries);
  source.durationMs = 20'000;
  return source;
}

// A playing engine whose restore handed over a six-stem engine; its restore
// "decodes" the stems above.
std::unique_ptr<PluginEngineState> playing_engine() {
  PluginEngineServices services;
  services.start_worker = false;
  services.load_sources = [source = six_stems()](const PracticeSession&) {
    return std::expected<SessionSources, std::string>(SessionSources{source, false, std::nullopt});
  };
  auto engine = std::make_unique<PluginEngineState>(kRate, std::move(services));
  PracticeSession session;
  session.currentAudioPath = "/song.wav";
  session.audioMetadata = AudioMetadata{"/song.wav", 20'000, kRate, 2, "wav", 0};
  for (StemKind kind : kAllStemKinds)
    session.stemPaths.set(kind,
                          std::string("/stems/") + std::string(stem_kind_name(kind)) + ".wav");
  session.loopRegion = LoopRegion{0, 20'000, true};  // plays on for any number of blocks
  engine->install_session(session);
  while (!engine->has_prepared_engine()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::vector<float> left(kBlock), right(kBlock);
  engine->engine_process({}, {}, left, right);
  while (engine->phase() == EnginePhase::Restoring) {
    engine->poll_restore_result();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  engine->apply_host_change(static_cast<std::uint16_t>(HostParameter::TransportPlay), 1.0f);
  engine->apply_host_change(static_cast<std::uint16_t>(HostParameter::InputMonitor), 0.5f);
  return engine;
}

// One host block of 512 stereo frames with input monitoring: six stems mixed,
// pitch-shifted by the renderer's pitch stage, plus the input.
void BM_EngineProcessSixStems(benchmark::State& state) {
  auto engine = playing_engine();
  const auto input = testing_support::sine(440, kRate, kBlock, 0.2);
  std::vector<float> left(kBlock), right(kBlock);
  for (auto _ : state) {
    engine->engine_process(input, input, left, right);
    benchmark::DoNotOptimize(left.data());
  }
}
BENCHMARK(BM_EngineProcessSixStems)->Unit(benchmark::kMicrosecond);

// The same block, each time with a freshly prepared engine waiting to be
// swapped in (the preparation itself is not timed).
void BM_EngineProcessSixStemsWithSwap(benchmark::State& state) {
  auto engine = playing_engine();
  const auto input = testing_support::sine(440, kRate, kBlock, 0.2);
  std::vector<float> left(kBlock), right(kBlock);
  for (auto _ : state) {
    state.PauseTiming();
    engine->poll_restore_result();  // frees the engines retired so far
    engine->start_prepare(*engine->prepared_sources(), kRate);
    while (!engine->has_prepared_engine())
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    state.ResumeTiming();
    engine->engine_process(input, input, left, right);
    benchmark::DoNotOptimize(left.data());
  }
}
BENCHMARK(BM_EngineProcessSixStemsWithSwap)->Unit(benchmark::kMicrosecond)->Iterations(200);

// A session whose saved state is about 2 MiB: a long chord timeline.
PracticeSession two_mib_session() {
  PracticeSession session;
  session.currentAudioPath = "/songs/a long song.wav";
  session.audioMetadata = AudioMetadata{*session.currentAudioPath, 3'600'000, 44100, 2, "wav", 0};
  std::vector<ChordTimelineEvent> chords;
  for (int i = 0; i < 9000; ++i) {
    ChordTimelineEvent e;
    e.timestamp = 0.4f * static_cast<float>(i);
    e.endTimestamp = e.timestamp + 0.4f;
    e.chordName = "Cmaj7/G";
    e.confidence = 0.73f;
    e.alternatives = {
        ChordAlternative{
            .chordName = "Em7", .root = "E", .quality = "m7", .bass = {}, .confidence = 0.2f},
        ChordAlternative{
            .chordName = "G6", .root = "G", .quality = "6", .bass = {}, .confidence = 0.1f}};
    chords.push_back(std::move(e));
  }
  session.chordTimeline =
      std::make_shared<const std::vector<ChordTimelineEvent>>(std::move(chords));
  return session;
}

// How long getState holds the engine lock (and so silences the audio thread)
// for a 2 MiB session: encoding under the lock, as a plain save would, against
// the copy that is all the lock now covers.
void BM_SaveLockHoldEncodingUnderTheLock(benchmark::State& state) {
  base::PoisonMutex lock;
  const PracticeSession live = two_mib_session();
  std::size_t bytes = 0;
  for (auto _ : state) {
    lock.with_lock([&] {
      auto blob = encode_state_blob(saved_state_session(live));
      bytes = blob->size();
      benchmark::DoNotOptimize(blob);
    });
  }
  state.counters["blob_MiB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_SaveLockHoldEncodingUnderTheLock)->Unit(benchmark::kMillisecond);

void BM_SaveLockHoldCopyUnderTheLock(benchmark::State& state) {
  base::PoisonMutex lock;
  const PracticeSession live = two_mib_session();
  for (auto _ : state) {
    PracticeSession saved;  // encoded after the unlock
    lock.with_lock([&] { saved = saved_state_session(live); });
    benchmark::DoNotOptimize(saved);
  }
}
BENCHMARK(BM_SaveLockHoldCopyUnderTheLock)->Unit(benchmark::kMicrosecond);

}  // namespace
