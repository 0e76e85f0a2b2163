// One 512-frame host block of the pitch plug-in's output at 48 kHz: the input
// passed through, and the corrected render played at speed 1 (a copy) and at
// 1.5 (interpolated), the last two with the companion chain on.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ludmark/api/pluginoutput/block_output.h"

namespace {

constexpr std::size_t kFrames = 512;

void run_blocks(benchmark::State& state, bool render, double speed) {
  ludmark::PluginShared shared(48000);
  auto queues = ludmark::PlaybackQueues::create();
  auto handoff = std::make_shared<ludmark::RenderHandoff>();
  ludmark::BlockOutput output(48000, queues.commands, handoff, queues.retire);
  vst3::AudioCapture capture;
  std::vector<float> in_left(kFrames, 0.25f), in_right(kFrames, 0.25f);
  std::vector<float> left(kFrames), right(kFrames);
  const std::size_t render_frames = 48000 * 600;  // ten minutes: never runs out
  std::vector<float> samples(render_frames * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 97) / 97.0f - 0.5f;
  if (render) {
    handoff->publish(nullptr, std::make_shared<const pcm::AudioBuffer>(pcm::ChannelLayout::stereo(),
                                                                       std::move(samples), 48000));
    shared.has_edits = true;
    shared.dsp_selection = 3 * 2 + 3;  // preset 3, on
    shared.locked_tempo = 120.0;
  }
  vst3::TransportSnapshot t;
  t.playing = true;
  t.position_valid = true;
  t.tempo = 120.0 * speed;
  const double beats_per_block = t.tempo / 60.0 * kFrames / 48000.0;
  for (auto _ : state) {
    output.process(shared, capture, std::span<const float>(in_left),
                   std::span<const float>(in_right), left, right, t, std::nullopt);
    benchmark::DoNotOptimize(left.data());
    t.position += beats_per_block;
    if (t.position > 1000.0) t.position = 0.0;
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_BlockOutputPassThrough(benchmark::State& state) {
  run_blocks(state, false, 1.0);
}
BENCHMARK(BM_BlockOutputPassThrough);

void BM_BlockOutputCorrectedSpeed1Chain(benchmark::State& state) {
  run_blocks(state, true, 1.0);
}
BENCHMARK(BM_BlockOutputCorrectedSpeed1Chain);

void BM_BlockOutputCorrectedSpeed1_5Chain(benchmark::State& state) {
  run_blocks(state, true, 1.5);
}
BENCHMARK(BM_BlockOutputCorrectedSpeed1_5Chain);

}  // namespace
