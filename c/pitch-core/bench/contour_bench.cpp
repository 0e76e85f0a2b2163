// Contour analysis speed: YIN and SwiftF0 (the generated stand-in on the real ONNX
// Runtime) over a minute of 44.1 kHz stereo, and the preparation of ten minutes of
// 48 kHz stereo. Run with scripts/test-env sourced so that ORT_DYLIB_PATH is set.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <vector>

#include "contour/swift_f0/swift_f0_model.h"
#include "onnx/exact_runtime.h"
#include "pitch/contour/analysis_pcm.h"
#include "pitch/contour/swift_f0_detector.h"
#include "pitch/contour/yin_detector.h"
#include "testing/signals.h"

// Declared outside the anonymous namespace, because inside it the name would have internal linkage
// and could not refer to a definition in another source file.
std::span<const std::byte> pitch_swift_f0_stand_in() noexcept;

namespace {

// A sung-like line: 220 Hz with a 5.5 Hz vibrato of a quarter tone, plus a little
// noise, the same in both channels.
pcm::AudioBuffer vocal_stereo(std::uint32_t rate, double seconds) {
  const auto frames = static_cast<std::size_t>(rate * seconds);
  const auto noise = testing_support::noise(frames, 3, 0.01);
  std::vector<float> samples(2 * frames);
  double phase = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The exponent swings by 1/24 of an octave, which is 50 cents, so the pitch moves between
    // about 213.7 and 226.4 Hz.
    const double hz = 220.0 * std::exp2(std::sin(2.0 * std::numbers::pi * 5.5 * t) / 24.0);
    // The phase is summed step by step because the frequency changes. Computing sin(2 pi hz t)
    // directly would add a pitch error that grows with t.
    phase += 2.0 * std::numbers::pi * hz / rate;
    const float x = static_cast<float>(0.3 * std::sin(phase)) + noise[i];
    samples[2 * i] = x;
    samples[2 * i + 1] = x;
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::move(samples), rate);
}

// Both detectors get the same thresholds, so their times can be compared.
const pitch::ContourThresholds kCapturedVocal{46.875f, 2093.75f, 0.5f, -65.0f, true};

void BM_YinMinuteOfStereo44k(benchmark::State& state) {
  // The signal is built before the loop, which keeps its synthesis out of the measured time.
  const pcm::AudioBuffer source = vocal_stereo(44100, 60.0);
  const pitch::YinDetector detector;
  for (auto _ : state) {
    auto track = detector.detect(source, kCapturedVocal, pcm::CancelToken(), {});
    // A failed analysis is reported as an error, so that an early return does not pass for a fast
    // run.
    if (!track) state.SkipWithError(pitch::error_text(track.error()).c_str());
    benchmark::DoNotOptimize(track);
  }
}
BENCHMARK(BM_YinMinuteOfStereo44k)->Unit(benchmark::kMillisecond);

void BM_SwiftF0StandInMinuteOfStereo44k(benchmark::State& state) {
  const char* library = std::getenv("ORT_DYLIB_PATH");
  // The null test has to come first, since a path cannot be built from a null pointer.
  if (library == nullptr || !std::filesystem::is_regular_file(library)) {
    state.SkipWithError("ORT_DYLIB_PATH does not name the ONNX Runtime (source scripts/test-env)");
    return;
  }
  // The order matters: the library is measured, then bound, and bound_runtime() is dereferenced
  // below only once binding has succeeded.
  auto identity = onnx::ExactRuntime::measure(library);
  if (!identity || !onnx::bind_exact_runtime(*identity)) {
    state.SkipWithError("cannot bind the ONNX Runtime");
    return;
  }
  // Creating the detector stays outside the loop too, so the result shows detection alone and not
  // the loading of the model.
  auto detector = pitch::detail::create_swift_f0_detector(
      *onnx::bound_runtime(), std::nullopt, 1, {pitch_swift_f0_stand_in(), PITCH_STAND_IN_SHA256});
  if (!detector) {
    state.SkipWithError(pitch::error_text(detector.error()).c_str());
    return;
  }
  const pcm::AudioBuffer source = vocal_stereo(44100, 60.0);
  for (auto _ : state) {
    auto track = (*detector)->detect(source, kCapturedVocal, pcm::CancelToken(), {});
    if (!track) state.SkipWithError(pitch::error_text(track.error()).c_str());
    benchmark::DoNotOptimize(track);
  }
}
BENCHMARK(BM_SwiftF0StandInMinuteOfStereo44k)->Unit(benchmark::kMillisecond);

void BM_PrepareTenMinutesOfStereo48k(benchmark::State& state) {
  // Ten minutes are 28.8 million frames, or 57.6 million floats: about 230 MB for the source
  // alone, before the preparation allocates anything.
  const pcm::AudioBuffer source = vocal_stereo(48000, 600.0);
  for (auto _ : state) {
    auto pcm = pitch::prepare_analysis_pcm(source);
    if (!pcm) state.SkipWithError(pitch::error_text(pcm.error()).c_str());
    benchmark::DoNotOptimize(pcm);
  }
}
BENCHMARK(BM_PrepareTenMinutesOfStereo48k)->Unit(benchmark::kMillisecond);

}  // namespace
