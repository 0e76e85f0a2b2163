// What a user plays: every preset of the built-in catalog, built the way the plug-in
// builds it, rendering 512-frame blocks at 48 kHz with 1, 4, 8 or 16 held notes, or a
// line of 16th notes at 120 BPM. Each block's thread CPU time is taken on its own, so the
// median, the 99th percentile and the worst block land beside Google Benchmark's mean (the
// budget of a block is 10.67 ms). The counters cover the blocks of one run: for the worst of
// about 1,000 blocks at 16 notes, give --benchmark_min_time=7 (with the runner's margin over its
// pilot's estimate). Pin the run to one core (taskset) and repeat it: on a shared machine
// another tenant's work slows whole runs of blocks at once.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "brisquel/service/pluginsynth/preset_voices.h"
#include "brisquel/service/presets/builtin_catalog.h"

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 512;
// A 16th note at 120 BPM lasts 6000 frames; the line changes note once that many
// frames have passed, at the start of the block that crosses it.
constexpr std::uint64_t kSixteenthFrames = 6000;
// Blocks rendered before timing starts, so that attacks have settled into sustain.
constexpr int kWarmBlocks = 24;

const brisquel::PresetCatalog& catalog() {
  static const brisquel::PresetCatalog c = brisquel::builtin_catalog();
  return c;
}

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Held notes spread over three octaves from A2, so that chords of any size stay apart.
constexpr std::array<std::uint8_t, 16> kChord = {45, 52, 57, 61, 64, 69, 73, 76,
                                                 81, 48, 55, 60, 67, 72, 79, 84};
constexpr std::array<std::uint8_t, 8> kLine = {57, 60, 64, 69, 72, 69, 64, 60};

// Argument 0: the catalog entry; argument 1: held notes, or 0 for the 16th-note line.
void BM_PresetBlock512(benchmark::State& state) {
  const auto& entries = catalog().entries;
  const auto index = static_cast<std::size_t>(state.range(0));
  if (index >= entries.size()) {
    state.SkipWithError("the catalog has fewer presets");
    return;
  }
  const auto held = static_cast<std::size_t>(state.range(1));
  state.SetLabel(entries[index].name + (held == 0 ? " / 16th line" : ""));
  auto built = brisquel::build_instrument(catalog(), entries[index].id, kRate);
  synth::Instrument& instrument = *built.instrument;
  for (std::size_t k = 0; k < held; ++k) instrument.note_on(kChord[k], 0.0f, 0.8f);

  std::vector<float> left(kBlock), right(kBlock);
  std::uint64_t frames = 0;
  std::size_t line_step = 0;
  if (held == 0) instrument.note_on(kLine[0], 0.0f, 0.8f);
  auto block = [&] {
    if (held == 0 && frames / kSixteenthFrames != (frames + kBlock) / kSixteenthFrames) {
      instrument.note_off(kLine[line_step % kLine.size()]);
      ++line_step;
      instrument.note_on(kLine[line_step % kLine.size()], 0.0f, 0.8f);
    }
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    instrument.render(left, right);
    frames += kBlock;
  };
  for (int i = 0; i < kWarmBlocks; ++i) block();

  std::vector<double> times;
  times.reserve(1 << 16);
  for (auto _ : state) {
    const double start = thread_seconds();
    block();
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
    if (times.size() < times.capacity()) times.push_back(thread_seconds() - start);
  }
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) {
      return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))];
    };
    state.counters["median_ms"] = 1e3 * at(0.5);
    state.counters["p99_ms"] = 1e3 * at(0.99);
    state.counters["p99_budget_pct"] = 100.0 * at(0.99) / (double(kBlock) / kRate);
    state.counters["worst_ms"] = 1e3 * times.back();
  }
}

void preset_arguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"preset", "held"});
  for (std::int64_t p = 0; p < 8; ++p)
    for (std::int64_t held : {1, 4, 8, 16, 0}) b->Args({p, held});
}
BENCHMARK(BM_PresetBlock512)->Apply(preset_arguments)->Unit(benchmark::kMicrosecond);

}  // namespace
