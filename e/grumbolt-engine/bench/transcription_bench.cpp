/*
 * Times the stages of bass transcription, alone and together, on generated input. Enhancement,
 * grid fusion and note cleanup need no model files. The remaining benchmarks are built only when a
 * model directory is defined, and skip with an error when the runtime or a model can't be opened.
 * They share one set of measured model identities, made on first use, and a one-minute take cut
 * from the three-minute one.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "grumbolt/service/separation/dsp/enhancement_chain.h"
#include "grumbolt/service/transcribe/bass_models.h"
#include "grumbolt/service/transcribe/bass_transcription.h"
#include "grumbolt/service/transcribe/postprocess/activation_fusion.h"
#include "grumbolt/service/transcribe/postprocess/note_cleanup.h"
#include "onnx/runtime_identity.h"

namespace {

constexpr std::size_t kThreeMinutes = 180 * 44100;
// Basic Pitch frames of three minutes: 180 s x 22050 / 256.
constexpr std::size_t kGridFrames = 15504;

// A bass line of plucked notes, four a second, over three minutes at 44.1 kHz.
pcm::AudioBuffer bass_take() {
  std::vector<float> samples(kThreeMinutes);
  const double pitches[] = {41.2, 55.0, 73.4, 49.0, 61.7};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // A note lasts 11025 samples, a quarter of a second. Time restarts at 0 with each note, so
    // every pluck begins at full strength and has decayed to exp(-1), about 37 percent, by its
    // end.
    const std::size_t note = i / 11025;
    const double t = static_cast<double>(i % 11025) / 44100.0;
    const double f = pitches[note % 5];
    samples[i] =
        static_cast<float>(0.6 * std::exp(-4.0 * t) * std::sin(2.0 * std::numbers::pi * f * t));
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(samples), 44100);
}

std::vector<float> grid(std::uint32_t seed) {
  std::vector<float> v(kGridFrames * 88);
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same grid on every run. The upper
    // 24 bits divided by 2^24 give values from 0 up to but not including 1, and a float holds them
    // exactly.
    seed = seed * 1664525u + 1013904223u;
    v[i] = static_cast<float>(seed >> 8) / 16777216.0f;
  }
  return v;
}

void BM_EnhanceBassThreeMinutes(benchmark::State& state) {
  const auto take = bass_take();
  for (auto _ : state) benchmark::DoNotOptimize(grumbolt::enhance_bass_audio(take));
}
BENCHMARK(BM_EnhanceBassThreeMinutes)->Unit(benchmark::kMillisecond);

void BM_FuseThreeMinuteGrids(benchmark::State& state) {
  const pitch::BasicPitchOutput raw{grid(1), grid(2)};
  const pitch::BasicPitchOutput enhanced{grid(3), grid(4)};
  for (auto _ : state) {
    // The fusion takes its grids by move and uses them up, so each round needs fresh copies. The
    // clock is stopped while they are made.
    state.PauseTiming();
    auto a = raw;
    auto b = enhanced;
    state.ResumeTiming();
    benchmark::DoNotOptimize(grumbolt::fuse_activations(std::move(a), std::move(b)));
  }
}
BENCHMARK(BM_FuseThreeMinuteGrids)->Unit(benchmark::kMillisecond);

// Three minutes of decoded notes: eight a second, each with two weaker
// neighbours at the same onset and overlapping tails.
void BM_CleanUpThreeMinutesOfNotes(benchmark::State& state) {
  std::vector<grumbolt::DetectedNote> notes;
  for (std::uint64_t i = 0; i < 180 * 8; ++i)
    for (std::uint8_t k = 0; k < 3; ++k) {
      grumbolt::DetectedNote n;
      // The three notes of a group start 7 ms apart and last 300 ms, well past the next group at
      // 125 ms. In all there are 1,440 groups, or 4,320 notes.
      n.start_ms = i * 125 + k * 7;
      n.end_ms = n.start_ms + 300;
      // The remainder keeps pitches within 28 to 60, the range given to the cleanup below. The
      // first group is 28, 40 and 52.
      n.pitch = static_cast<std::uint8_t>(28 + (i * 5 + k * 12) % 33);
      n.confidence = 0.9f - 0.2f * k;
      notes.push_back(n);
    }
  for (auto _ : state) benchmark::DoNotOptimize(grumbolt::clean_up_notes(notes, 28, 60));
}
BENCHMARK(BM_CleanUpThreeMinutesOfNotes)->Unit(benchmark::kMicrosecond);

#ifdef GRUMBOLT_PITCH_MODELS_DIR
// The pitch-following stand-ins on the runtime ORT_DYLIB_PATH names (scripts/test-env).
struct StandIns {
  // The paths and the expected identities are filled in together; neither may be used until ready
  // is true.
  grumbolt::TranscriptionModels models;
  grumbolt::TrustedModels trusted;
  bool ready = false;
};

pitch::ModelFileIdentity identity_of(const std::filesystem::path& path) {
  // A failed hash becomes an empty digest, while a missing file makes file_size throw.
  auto digest = onnx::hash_file_sha256(path);
  return {std::filesystem::file_size(path), digest ? *digest : std::string()};
}

const StandIns& stand_ins() {
  // A static local runs this once, so the runtime and the models are hashed a single time for all
  // the benchmarks. An unset variable or a runtime that can't be measured returns early with ready
  // still false.
  static const StandIns s = [] {
    StandIns out;
    const char* library = std::getenv("ORT_DYLIB_PATH");
    if (!library) return out;
    auto runtime = onnx::RuntimeIdentity::measure(library);
    if (!runtime) return out;
    const std::filesystem::path dir(GRUMBOLT_PITCH_MODELS_DIR);
    out.models = {dir / "basic_pitch_pitched.onnx", *runtime, dir / "crepe_pitched.onnx"};
    out.trusted = {identity_of(dir / "basic_pitch_pitched.onnx"),
                   identity_of(dir / "crepe_pitched.onnx")};
    out.ready = true;
    return out;
  }();
  return s;
}

// One minute of the plucked line at 22050 Hz.
pcm::AudioBuffer minute_take() {
  auto take = bass_take();
  take.samples.resize(60 * 44100);
  std::vector<float> half(take.samples.size() / 2);
  // Halves the rate by keeping every second sample. The tones lie below 75 Hz, far under the new
  // limit of 11025 Hz, so no filter is applied first.
  for (std::size_t i = 0; i < half.size(); ++i) half[i] = take.samples[2 * i];
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(half), 22050);
}

void BM_BasicPitchPassOneMinute(benchmark::State& state) {
  const StandIns& s = stand_ins();
  if (!s.ready) return state.SkipWithError("set ORT_DYLIB_PATH (scripts/test-env)");
  // Opened before the loop, so loading the model isn't part of the measured time.
  auto session =
      grumbolt::open_basic_pitch(s.models.basic_pitch, s.models.runtime, s.trusted.basic_pitch);
  if (!session) return state.SkipWithError("Basic Pitch stand-in did not load");
  const auto take = minute_take();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        grumbolt::run_basic_pitch_pass(*session, take, pcm::CancelToken(), {}));
}
BENCHMARK(BM_BasicPitchPassOneMinute)->Unit(benchmark::kMillisecond);

void BM_CrepePassOneMinute(benchmark::State& state) {
  const StandIns& s = stand_ins();
  if (!s.ready) return state.SkipWithError("set ORT_DYLIB_PATH (scripts/test-env)");
  // The optional CREPE path can be dereferenced here because it is always set when ready is true.
  auto runner = grumbolt::create_crepe_runner(*s.models.crepe, s.models.runtime, s.trusted.crepe);
  if (!runner) return state.SkipWithError("CREPE stand-in did not load");
  const auto strided = grumbolt::with_stride(std::move(*runner), 2);
  const auto take = minute_take();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        grumbolt::run_crepe_pass(strided, take, std::nullopt, 0.001f, pcm::CancelToken(), {}));
}
BENCHMARK(BM_CrepePassOneMinute)->Unit(benchmark::kMillisecond);

// The whole transcription of one minute; argument 1 takes the CREPE path.
void BM_TranscribeBassOneMinute(benchmark::State& state) {
  const StandIns& s = stand_ins();
  if (!s.ready) return state.SkipWithError("set ORT_DYLIB_PATH (scripts/test-env)");
  auto models = s.models;
  // Works on a copy, since the shared set is const and must keep its CREPE path for the other
  // runs. Argument 0 therefore measures the transcription without that model.
  if (state.range(0) == 0) models.crepe.reset();
  const auto take = minute_take();
  for (auto _ : state) {
    auto notes = grumbolt::transcribe_bass(take, grumbolt::Tuning::Standard4, models, s.trusted,
                                           pcm::CancelToken(), {});
    // A failure ends the benchmark at once with the error text, instead of timing a run that gave
    // no notes.
    if (!notes) return state.SkipWithError(notes.error().c_str());
    benchmark::DoNotOptimize(notes);
  }
}
BENCHMARK(BM_TranscribeBassOneMinute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
