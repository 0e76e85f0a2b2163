// Resynthesis speed: preparing a minute of 48 kHz vocal (epoch tracking), and
// rendering ten seconds of it raised by 3 semitones in each mode from the
// prepared source.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "pitch/synthesis/render.h"
#include "testing/signals.h"

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kFrames = 60 * kRate;

// One point per 16 ms analysis frame, voiced at `hz` (times 2^(semitones/12)
// from 10 s to 20 s).
pitch::SourcePitchCurve curve(float hz, double semitones) {
  std::vector<pitch::PitchPoint> points;
  for (std::uint64_t p = 0; p < kFrames; p += 768) {
    // Half-open range from frame 480,000 to 960,000. Both are multiples of 768, so exactly 625
    // points are raised and the step falls on the grid.
    const bool raised = p >= 10 * kRate && p < 20 * kRate;
    // With 150 Hz and 3 semitones the raised part is at 150 * 2^(3/12), about 178.4 Hz.
    const double f = raised ? hz * std::exp2(semitones / 12.0) : hz;
    points.push_back({p, pitch::PitchHz::from_hz(static_cast<float>(f))});
  }
  return *pitch::SourcePitchCurve::create(std::move(points), kRate, kFrames);
}

// The 150 Hz given to the vowel must agree with the 150 Hz curves below, which stand in for a
// detected pitch.
std::shared_ptr<const pcm::AudioBuffer> vocal() {
  return std::make_shared<const pcm::AudioBuffer>(
      pcm::ChannelLayout::mono(), testing_support::vowel(kRate, kFrames, 150.0), kRate);
}

void BM_PrepareMinuteOfVocal48k(benchmark::State& state) {
  const auto audio = vocal();
  // Zero semitones make the raised part equal to the rest, so the source curve is flat.
  const auto source = std::make_shared<const pitch::SourcePitchCurve>(curve(150.0f, 0.0));
  for (auto _ : state) {
    auto prepared = pitch::PreparedSource::prepare(audio, source, pcm::CancelToken());
    if (!prepared) state.SkipWithError(pitch::error_text(prepared.error()).c_str());
    benchmark::DoNotOptimize(prepared);
  }
}
BENCHMARK(BM_PrepareMinuteOfVocal48k)->Unit(benchmark::kMillisecond);

// Common body of the two render benchmarks. The audio, both curves and the prepared source are
// made before the loop, so that only rendering is timed and the modes differ in nothing but the
// mode argument.
void render_ten_seconds(benchmark::State& state, pitch::RenderMode mode) {
  const auto audio = vocal();
  const auto source = std::make_shared<const pitch::SourcePitchCurve>(curve(150.0f, 0.0));
  const pitch::SourcePitchCurve target = curve(150.0f, 3.0);
  const auto prepared = *pitch::PreparedSource::prepare(audio, source, pcm::CancelToken());
  // The selection is the same 10 s to 20 s that the target curve raises, so the whole rendered
  // span is shifted and none of it keeps its source pitch.
  const pitch::FrameSpan selection{10 * kRate, 20 * kRate};
  for (auto _ : state) {
    auto r = pitch::render_prepared(mode, prepared, target, selection, 0, pcm::CancelToken());
    if (!r) state.SkipWithError(pitch::error_text(r.error()).c_str());
    benchmark::DoNotOptimize(r);
  }
}

void BM_RenderNaturalTenSeconds48k(benchmark::State& state) {
  render_ten_seconds(state, pitch::RenderMode::Natural);
}
BENCHMARK(BM_RenderNaturalTenSeconds48k)->Unit(benchmark::kMillisecond);

void BM_RenderClassicTenSeconds48k(benchmark::State& state) {
  render_ten_seconds(state, pitch::RenderMode::Classic);
}
BENCHMARK(BM_RenderClassicTenSeconds48k)->Unit(benchmark::kMillisecond);

}  // namespace
