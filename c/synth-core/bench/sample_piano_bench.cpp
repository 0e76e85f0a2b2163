/*
 * Times preparing a stereo sample's levels and reading them, a looping sampler, and a piano with
 * or without a sample bank. The inputs are sines, built before the timed loops so that making them
 * does not count. Both instruments get all their notes before timing and none during it, so the
 * cost per frame depends on how many voices stay active through the run.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "synth/piano.h"
#include "synth/prepared_sample.h"
#include "synth/sampler.h"

namespace {

using namespace synth;

SampleAsset stereo_asset(std::size_t frames) {
  SampleAsset a;
  a.channels = 2;
  a.points.resize(frames * 2);
  for (std::size_t i = 0; i < a.points.size(); ++i)
    a.points[i] = static_cast<float>(std::sin(0.001 * i));
  return a;
}

// Levels of a 2,097,152-frame stereo sample, with the bytes the result holds.
void BM_PreparedLevelsBuild2M(benchmark::State& state) {
  const SampleAsset a = stereo_asset(kMaxSamplePoints);
  double held = 0.0;
  for (auto _ : state) {
    // The result dies at the end of each pass, so freeing it and adding up its bytes are timed
    // along with the build.
    auto p = PreparedLevels::build(a);
    benchmark::DoNotOptimize(p);
    const PreparedLevels& l = *p->levels;
    // Capacity is counted rather than size, so room reserved but not filled shows up too. This sum
    // takes the source buffers and the array of level records; the loop below adds the buffers
    // each record owns.
    held = static_cast<double>((l.source->left.capacity() + l.source->right.capacity()) * 4 +
                               l.levels.capacity() * sizeof(SampleLevel));
    for (const SampleLevel& level : l.levels)
      held += static_cast<double>((level.left.capacity() + level.right.capacity()) * 4);
  }
  state.counters["bytes_held"] = held;
}
BENCHMARK(BM_PreparedLevelsBuild2M)->Unit(benchmark::kMillisecond)->Iterations(1);

// One read at ratio range(0) / 10.
void BM_PreparedRead(benchmark::State& state) {
  const auto p = PreparedLevels::build(stereo_asset(1 << 16));
  const double ratio = static_cast<double>(state.range(0)) / 10.0;
  double pos = 100.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p->levels->read(pos, ratio));
    pos += ratio;
    // No read starts beyond 60000, which leaves over 5500 of the 65536 frames as margin. At ratio
    // 3.0 the position goes back to 100 after 19967 reads.
    if (pos > 60000.0) pos = 100.0;
  }
}
BENCHMARK(BM_PreparedRead)->Arg(10)->Arg(15)->Arg(30);

std::shared_ptr<const SampleData> sample_data(std::size_t frames) {
  std::vector<float> l(frames), r(frames);
  for (std::size_t i = 0; i < frames; ++i) l[i] = r[i] = static_cast<float>(std::sin(0.01 * i));
  return *SampleData::create(std::move(l), std::move(r), 48000);
}

// The sampler with 16 looping voices, per frame.
void BM_Sampler16Voices(benchmark::State& state) {
  SamplerSettings s;
  // The sample is only 48000 frames long, so the voices have to loop to keep sounding over an
  // open-ended number of iterations.
  s.looped = 1;
  SamplerInstrument sampler(48000.0f, 16, sample_data(48000), s);
  for (std::uint8_t n = 0; n < 16; ++n)
    sampler.note_on(static_cast<std::uint8_t>(48 + n), 0.0f, 0.8f);
  std::vector<float> left(256), right(256);
  for (auto _ : state) {
    sampler.render(left, right);
    benchmark::DoNotOptimize(left.data());
  }
  state.SetItemsProcessed(state.iterations() * 256);  // frames
}
BENCHMARK(BM_Sampler16Voices);

std::shared_ptr<const PianoBank> bank() {
  auto b = std::make_shared<PianoBank>();
  b->layers = std::make_shared<const std::vector<PianoLayer>>(
      std::vector<PianoLayer>{PianoLayer{sample_data(48000 * 20), 0.0f, 1.0f, 60}});
  // Parentheses make this a vector of kZoneEntries zeros, not a two-element list; 0 is the index
  // of the single layer above.
  b->zone_map = std::make_shared<const std::vector<std::uint16_t>>(PianoBank::kZoneEntries, 0);
  return b;
}

// The piano with 32 sounding voices, sampled (range 1) or modal (range 0), per frame.
void BM_Piano32Voices(benchmark::State& state) {
  PianoInstrument piano(48000.0f, 32, state.range(0) ? bank() : nullptr, {});
  for (std::uint8_t n = 0; n < 32; ++n)
    piano.note_on(static_cast<std::uint8_t>(40 + n), 0.0f, 0.8f);
  std::vector<float> left(256), right(256);
  for (auto _ : state) {
    piano.render(left, right);
    benchmark::DoNotOptimize(left.data());
  }
  // Read after the loop, so a value below 32 tells that some voices ended and the time per frame
  // covers fewer of them.
  state.counters["voices"] = piano.active_voice_count();
  state.SetItemsProcessed(state.iterations() * 256);  // frames
}
BENCHMARK(BM_Piano32Voices)->Arg(1)->Arg(0);

}  // namespace
